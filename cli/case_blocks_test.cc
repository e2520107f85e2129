// The case's block list: finding blocks by name without regard to letter
// case, in the case's order, however the list was grown.
#include "cli/case_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace blockmap_cli {
namespace {

std::vector<std::string> Names(const std::vector<const CaseBlock*>& blocks) {
  std::vector<std::string> names;
  for (const CaseBlock* b : blocks) names.push_back(b->name);
  return names;
}

// Each way of growing the list: one block at a time from nothing, reserved
// for fewer blocks than come, reserved for all of them.
TEST(CaseBlocksTest, FindsEveryBlockInAnyLetterCaseInTheCasesOrder) {
  constexpr int kBlocks = 2000;
  for (const int reserved : {0, 10, kBlocks + 1}) {
    SCOPED_TRACE("reserved " + std::to_string(reserved));
    CaseBlocks blocks;
    if (reserved > 0) blocks.Reserve(reserved);
    for (int i = 0; i < kBlocks; ++i) {
      CaseBlock b;
      b.name = "P-" + std::to_string(i);
      b.model = "PUMP";
      blocks.Add(b);
      if (i == 700) {
        b.name = "p-7";  // the same name as P-7 in another letter case, later in the case
        blocks.Add(b);
      }
    }
    ASSERT_EQ(blocks.all().size(), static_cast<std::size_t>(kBlocks + 1));
    for (int i = 0; i < kBlocks; i += 37) {
      const std::string name = "P-" + std::to_string(i);
      const CaseBlock* found = blocks.Find("p-" + std::to_string(i));
      ASSERT_NE(found, nullptr) << name;
      EXPECT_EQ(found->name, name);
    }
    EXPECT_EQ(Names(blocks.FindAll("P-7")), (std::vector<std::string>{"P-7", "p-7"}));
    EXPECT_EQ(blocks.Find("p-7")->name, "P-7");  // the first in the case's order
    EXPECT_EQ(blocks.Find("P-2000"), nullptr);
    EXPECT_EQ(blocks.Find("P-1 "), nullptr);
    EXPECT_EQ(blocks.Find(""), nullptr);
    EXPECT_TRUE(blocks.FindAll("Q-1").empty());
  }
  EXPECT_EQ(CaseBlocks().Find("P-1"), nullptr);
}

}  // namespace
}  // namespace blockmap_cli
