// Naming model lists into target entries.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "blockmap/records.h"

namespace {

struct NamingCase {
  const char* label;
  const char* block;
  const char* model_list;
  const char* expected;
};

class NamingTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(NamingTest, NamesEachItemForTheBlock) {
  const NamingCase& c = GetParam();
  // A writable copy is needed because the call empties the list in place; a case's list must stay
  // below 2048 characters for strcpy.
  char models[2048] = "";
  std::strcpy(models, c.model_list);
  // Must start as an empty string, since the call appends to what the buffer already holds.
  char targets[4096] = "";
  EXPECT_EQ(MapTargetFullNames2(c.block, models, targets), 1);
  EXPECT_STREQ(targets, c.expected);
  EXPECT_STREQ(models, "") << "the model list is consumed";
}

// The split falls at character 14. "EVS RECTANGLE" has 13, so one blank pads it before "B1"; "DHE
// TEMA EXCHX" has exactly 14 and takes neither blank nor hyphen; in "DTW TRAYED    tower" the code
// with its blanks fills 14 and "tower" becomes the suffix.
INSTANTIATE_TEST_SUITE_P(
    Items, NamingTest,
    ::testing::Values(NamingCase{"short code is padded", "B1", "EVS RECTANGLE", "EVS RECTANGLE B1"},
                      NamingCase{"code of exactly 14 takes no hyphen", "B1", "DHE TEMA EXCHX",
                                 "DHE TEMA EXCHXB1"},
                      NamingCase{"inner double blanks belong to the code", "M1", "EM  BALL MILL",
                                 "EM  BALL MILL M1"},
                      NamingCase{"suffix becomes block-suffix", "C1", "DTW TRAYED    tower",
                                 "DTW TRAYED    C1-tower"},
                      NamingCase{"suffix is kept unchanged", "C1", "DTW TRAYED    reb 2-a",
                                 "DTW TRAYED    C1-reb 2-a"},
                      NamingCase{"two items, one newline", "C1",
                                 "DTW TRAYED    tower\nDRB U TUBE    reb",
                                 "DTW TRAYED    C1-tower\nDRB U TUBE    C1-reb"},
                      NamingCase{"empty list", "B1", "", ""},
                      NamingCase{"empty item ends the naming", "B1", "EVS RECTANGLE\n\nDTW TOWER",
                                 "EVS RECTANGLE B1"},
                      NamingCase{"leading empty item names nothing", "B1", "\nEVS RECTANGLE", ""}),
    [](const ::testing::TestParamInfo<NamingCase>& info) {
      // googletest wants names of letters, digits and underscores, unique within the suite, so
      // labels must still differ after the replacement: "two items, one newline" becomes
      // "two_items__one_newline".
      std::string name;
      for (const char* p = info.param.label; *p != '\0'; ++p) {
        // The cast matters because isalnum is undefined for negative char values.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

TEST(NamingAppendTest, EntriesFollowAnExistingListAsItemsOfTheirOwn) {
  char models[2048] = "EVS RECTANGLE";
  char targets[4096] = "DTW TRAYED    C1-tower";
  EXPECT_EQ(MapTargetFullNames2("B1", models, targets), 1);
  EXPECT_STREQ(targets, "DTW TRAYED    C1-tower\nEVS RECTANGLE B1");
}

// Each named entry has 23 characters, so 170 of them with newlines between take 170 * 24 - 1 =
// 4079. One more would need 4103, beyond the 4095 that fit before the terminator.
TEST(NamingCapacityTest, OutputKeepsWholeEntriesWithinItsCapacity) {
  // 300 entries of 26 characters need about 8000 characters; the target
  // list holds 4096.
  std::string list;
  // The newline goes before each item but the first; a leading one would be an empty item and end
  // the naming at once.
  for (int i = 0; i < 300; ++i) list += (i ? "\n" : "") + std::string("DTW TRAYED    stage") + "x";
  std::vector<char> models(list.begin(), list.end());
  models.push_back('\0');
  constexpr std::size_t kCap = 4096;
  // The 64 extra '#' characters lie past the stated capacity, so a write there shows up.
  std::vector<char> targets(kCap + 64, '#');
  targets[0] = '\0';

  EXPECT_EQ(MapTargetFullNames2("C1", models.data(), targets.data()), 1);
  EXPECT_STREQ(models.data(), "");
  const std::string out(targets.data());
  EXPECT_LT(out.size(), kCap);
  EXPECT_EQ(targets[kCap], '#') << "nothing is written past the capacity";
  ASSERT_FALSE(out.empty());
  // A newline at the end would mean a separator was written for an entry that was then dropped.
  EXPECT_NE(out.back(), '\n');
  // Every entry is whole.
  std::size_t start = 0;
  // `<=` also examines the empty rest after a trailing newline, which would fail the comparison.
  while (start <= out.size()) {
    const std::size_t nl = out.find('\n', start);
    const std::string entry = out.substr(start, nl == std::string::npos ? nl : nl - start);
    EXPECT_EQ(entry, "DTW TRAYED    C1-stagex");
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

// The code has 12 characters, so two blanks fill the model field.
TEST(EntryTest, PadsTheCodeAndAppendsTheName) {
  char entry[512] = "";
  EXPECT_EQ(cco_create_new_tv_name2("B2", "DTURTURBOEXP", entry), entry);
  EXPECT_STREQ(entry, "DTURTURBOEXP  B2");
}

// 14 + 600 characters are cut to 511: the whole model field and 497 of the name. The '#' fill
// shows where the terminator and the last write fall.
TEST(EntryTest, LongNameIsCutAtTheEntryCapacity) {
  const std::string name(600, 'n');
  std::vector<char> entry(512 + 16, '#');
  cco_create_new_tv_name2(name.c_str(), "EVS RECTANGLE", entry.data());
  EXPECT_EQ(std::strlen(entry.data()), 511u);
  EXPECT_EQ(std::string(entry.data(), 14), "EVS RECTANGLE ");
  EXPECT_EQ(entry[512], '#');
}

}  // namespace
