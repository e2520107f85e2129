// The single-block road: Map_A_Block and MapBlockToTarget on a fixture
// flowsheet.
#include <algorithm>
#include <string>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/components.h"
#include "blockmap/records.h"
#include "blockmap/text.h"
#include "host/project.h"
#include "host/records.h"
#include "testing/fixtures.h"
#include "testing/mapping_helpers.h"

namespace {

using blockmap_testing::Entry;
using blockmap_testing::MappedNames;
using blockmap_testing::SlotText;

// The tests run the block mapping exports on an imported two-block case and read the outcome back
// from the current mapping, the component objects, their text slots and the saved last mapping.
// MapTo hands MapBlockToTarget a ready list of target entries, while Map_A_Block is given just a
// block key and settles the targets itself. P-100 is a plain block with a display name and C-1 is
// a configuration block, so the two take different roads. SetUp must import the case before a
// block can be mapped.
constexpr char kCase[] = R"({"blocks": [
  {"name": "P-100", "model": "PUMP", "flowsheet": "GAS PLANT", "display_name": "Feed pump"},
  {"name": "C-1", "model": "STAGECOL", "flowsheet": "GAS PLANT"}
]})";
constexpr char kArea[] = "GAS PLANT";

// The final 0 opens the component without creating it; component creation passes 1 there. The
// probe therefore cannot bring into being the object it tests for.
bool ComponentExists(CtvProject& project, const std::string& name) {
  CtvProjectObject component(name.c_str(), kTvClassComponent, &project, 0);
  return component.IsValid() != 0;
}

class BlockMappingTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    ImportCase(kCase);
  }

  // MapBlockToTarget with the target list in a buffer of exactly its size.
  int MapTo(const char* block_key, const std::string& targets, CtvProject* project) {
    // The key is copied because data() then gives a writable buffer, which the caller's const text
    // is not.
    std::string block(block_key);
    char model[512] = {};
    GetSimModelName(block_key, model);
    targets_.assign(targets.begin(), targets.end());
    // The buffer holds the list's length plus one byte, so an empty list gives a single NUL and a
    // write past the end leaves the allocation.
    targets_.push_back('\0');
    return MapBlockToTarget("PROJ", kArea, block.data(), model, "", targets_.data(), project,
                            "proj", 1, 1);
  }

  // A member rather than a local, so a test can still compare the list after the call has
  // returned.
  std::vector<char> targets_;
};

TEST_F(BlockMappingTest, CreatesOneComponentPerEntryInListOrder) {
  const std::string first = Entry("DCP CENTRIF", "P-100");
  const std::string second = Entry("EDR MOTOR", "P-100-drive");
  // The empty line between the two entries must yield no component: two names are expected, not
  // three.
  ASSERT_EQ(1, MapTo("P-100", first + "\n\n" + second, &project()));

  EXPECT_EQ((std::vector<std::string>{first, second}), MappedNames("P-100"));
  EXPECT_TRUE(ComponentExists(project(), first));
  EXPECT_TRUE(ComponentExists(project(), second));
  // Each entry's display text comes from its own component name.
  EXPECT_EQ("P-100", SlotText("proj", first, "CpItemDescription"));
  // Creating a component writes the shortened text, here "P-100", back into its display buffer. If
  // that output were passed on as the second entry's input, both components would be described as
  // "P-100".
  EXPECT_EQ("P-100-drive", SlotText("proj", second, "CpItemDescription"));

  char last[2048] = {};
  EXPECT_NE(0, GetLastMappingMappedNames2("P-100", last));
  // The last mapping is the cleaned list: one newline separates the names although the input had
  // two.
  EXPECT_EQ(first + "\n" + second, std::string(last));
}

TEST_F(BlockMappingTest, EmptyListCreatesNothingAndSavesAnEmptyLastMapping) {
  ASSERT_EQ(1, MapTo("P-100", "", &project()));
  EXPECT_EQ(0, IsMapped2("P-100"));
  // The buffer starts non-empty to prove that the call writes the empty text. Its nonzero result
  // means a last mapping was saved, unlike the 0 expected after an invalid project.
  char last[2048] = "unchanged";
  EXPECT_NE(0, GetLastMappingMappedNames2("P-100", last));
  EXPECT_STREQ("", last);
}

TEST_F(BlockMappingTest, LibraryEntryBecomesALibraryItem) {
  const std::string entry = Entry("LIB PIPE", "P-100");
  ASSERT_EQ(1, MapTo("P-100", entry, &project()));
  EXPECT_EQ(std::vector<std::string>{entry}, MappedNames("P-100"));
  // A library item's remark quotes the block key, not the display name "Feed pump" that equipment
  // remarks use.
  EXPECT_EQ("UCL item mapped from 'P-100'.", SlotText("proj", entry, "CpRemarks1"));
  EXPECT_EQ(entry, SlotText("proj", entry, "Display Name"));
}

// A host may pass a list far longer than any fixed working buffer: every
// entry is created, and nothing is written past the caller's buffer (the
// list sits in a heap buffer of exactly its size, under the sanitizers).
TEST_F(BlockMappingTest, LongListLosesNoEntry) {
  std::vector<std::string> entries;
  for (int i = 0; i < 60; ++i) {
    // Each name has 101 or 102 characters, 14 + 6 + 80 plus the digits. That stays below the
    // 127-character cut of component names, which would otherwise drop the digits that tell the
    // entries apart.
    entries.push_back(Entry("DCP CENTRIF", "P-100-" + std::string(80, 's') + std::to_string(i)));
  }
  const std::string list = blockmap::JoinList(entries);
  // Guards the premise: a shorter list could fit a 4096-byte working buffer and the test would
  // prove nothing.
  ASSERT_GT(list.size(), 4096u);
  ASSERT_EQ(1, MapTo("P-100", list, &project()));
  for (const std::string& entry : entries) EXPECT_TRUE(ComponentExists(project(), entry));
  std::vector<char> mapped(16384, '\0');
  _tv_ld_10("projmap", "Mapped Names (Source-TALVEK)", "P-100", mapped.data(), "", mapped.size());
  EXPECT_EQ(list, std::string(mapped.data()));
  // The caller's list must come back unaltered, so the mapping may not split it in place.
  EXPECT_EQ(list, std::string(targets_.data()));
}

TEST_F(BlockMappingTest, InvalidProjectCreatesNothingAndSavesNoLastMapping) {
  CtvProject missing(0, "NO SUCH PROJECT", "NONE", 0, nullptr, nullptr, 0);
  ASSERT_FALSE(missing.IsValid());
  // A project object that is not valid and a null project are separate cases with the same result.
  EXPECT_EQ(0, MapTo("P-100", Entry("DCP CENTRIF", "P-100"), &missing));
  EXPECT_EQ(0, MapTo("P-100", Entry("DCP CENTRIF", "P-100"), nullptr));
  EXPECT_EQ(0, IsMapped2("P-100"));
  char last[2048] = {};
  // A result of 0 means nothing was saved, which a caller can tell from a saved empty list.
  EXPECT_EQ(0, GetLastMappingMappedNames2("P-100", last));

  char block[] = "P-100";
  EXPECT_EQ(0, Map_A_Block(&missing, "PROJ", kArea, block, 1));
  EXPECT_EQ(0, Map_A_Block(nullptr, "PROJ", kArea, block, 1));
  EXPECT_EQ(0, IsMapped2("P-100"));
}

TEST_F(BlockMappingTest, MapsAPlainBlockByItsDefaults) {
  char block[] = "P-100";
  ASSERT_EQ(1, Map_A_Block(&project(), "PROJ", kArea, block, 1));
  const auto names = MappedNames("P-100");
  // Without this check an empty mapping would skip the loop and pass.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ComponentExists(project(), name));
    EXPECT_EQ("P-100", SlotText("proj", name, "Type"));
    // The remark uses the block's registered display name, while the type slot above keeps the
    // key.
    EXPECT_EQ("Equipment mapped from 'Feed pump'.", SlotText("proj", name, "CpRemarks1"));
  }
  char last[2048] = {};
  EXPECT_NE(0, GetLastMappingMappedNames2("P-100", last));
  EXPECT_EQ(blockmap::JoinList(names), std::string(last));
}

TEST_F(BlockMappingTest, MappingABlockTwiceAddsASecondSetWithFreshNames) {
  char block[] = "P-100";
  ASSERT_EQ(1, Map_A_Block(&project(), "PROJ", kArea, block, 1));
  const auto first = MappedNames("P-100");
  ASSERT_EQ(1, Map_A_Block(&project(), "PROJ", kArea, block, 1));
  const auto both = MappedNames("P-100");
  // Must stop the test on failure, because the loop indexes the second half of the list by the
  // size of the first.
  ASSERT_EQ(2 * first.size(), both.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i], both[i]);
    // The suffix comes from the host's name generator, which runs before the record-name check.
    // The generated name is free in the record file, so no "#1#" counter is added.
    EXPECT_EQ(first[i] + "_2", both[first.size() + i]);
    EXPECT_TRUE(ComponentExists(project(), both[first.size() + i]));
  }
}

// A configuration block is premapped; its components are the equipment the
// premap produced, named by the configuration's roles.
TEST_F(BlockMappingTest, PremapsAConfigurationBlock) {
  char block[] = "C-1";
  ASSERT_EQ(1, Map_A_Block(&project(), "PROJ", kArea, block, 1));
  const auto names = MappedNames("C-1");
  ASSERT_FALSE(names.empty());
  const std::vector<std::string> roles = {"tower", "cond", "drum", "pump", "reb"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ComponentExists(project(), name));
    // Takes the text after the last hyphen: a name ending in "C-1-tower" gives "tower". Without a
    // hyphen, npos + 1 wraps to 0 and the whole name is compared, which matches no role.
    const std::string suffix = name.substr(name.rfind('-') + 1);
    EXPECT_NE(roles.end(), std::find(roles.begin(), roles.end(), suffix));
  }
  EXPECT_NE("", SlotText("projmap", "Mapped Configurations", "C-1"));
}

// On the last-mapping basis a recorded configuration that the catalogue
// no longer offers is replaced by the default when the block is premapped,
// and it never becomes a component.
TEST_F(BlockMappingTest, AWithdrawnLastConfigurationIsReplacedByTheDefault) {
  const std::string last = Entry("DTW TRAYED", "C-1-tower") + "\n" + Entry("DRB KETTLE", "C-1-reb");
  // The recorded state has to be in place before the call, since the mapping starts from these
  // names and this configuration.
  ASSERT_EQ(_tv_ld_13("map", "Last Mapping Mapped Names (Source-TALVEK)", "C-1", last.c_str()), 1);
  ASSERT_EQ(_tv_ld_13("map", "Last Mapping Mapped Configurations", "C-1", "RETIRED-CONFIG"), 1);
  ASSERT_EQ(_tv_ld_20("map", "Last Mapping Mapped Target Areas", ""), 1);
  char block[] = "C-1";
  ASSERT_EQ(1, Map_A_Block(&project(), "PROJ", kArea, block, 5));
  EXPECT_EQ("STANDARD COLUMN", SlotText("projmap", "Mapped Configurations", "C-1"));
  const auto names = MappedNames("C-1");
  // As many names as the last mapping recorded, one for the tower and one for the reboiler entry.
  EXPECT_EQ(2u, names.size());
  for (const std::string& name : names) EXPECT_EQ(std::string::npos, name.find("RETIRED"));
}

}  // namespace
