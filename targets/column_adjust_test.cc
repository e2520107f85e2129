/*
 * Checks how map2_modify_tw_sel_map_list2 rewrites a newline-separated equipment list in place
 * from the data of the block it is given. A parameterized test imports one shared simulation case,
 * copies a row's list into a writable buffer, makes the call and compares both the returned
 * pointer and the text. A row works only together with its block in that case, so the two have to
 * be changed together. Two plain tests cover a long list and null arguments.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "blockmap/targets.h"
#include "targets/rule_fixture.h"

namespace blockmap_testing {
namespace {

// Column blocks of every kind, with the section lists their rules read.
const std::string& ColumnCase() {
  // Built on the first call and shared by reference afterwards. A diameter or pressure parameter
  // holds the name of a section list, and the last argument defines those lists. U1 DIAM is named
  // by U1, U6, U9 and S2, so changing one of its values affects several rows.
  static const std::string kCase = CaseJson(
      {
          BlockJson("C1", "COLUMN"),
          BlockJson("U1", "COLUMN UNITS", R"({"DESIGN DIAMETER": "U1 DIAM"})"),
          BlockJson("U2", "COLUMN UNITS", R"({"DESIGN DIAMETER": "U2 DIAM"})"),
          BlockJson("U3", "COLUMN UNITS", R"({"DESIGN DIAMETER": "U3 DIAM"})"),
          BlockJson("U4", "COLUMN UNITS", R"({"DESIGN DIAMETER": "U4 DIAM"})"),
          BlockJson("U5", "COLUMN UNITS"),
          BlockJson("U6", "COLUMN UNITS", R"({"RATING TRAY DIAMETER": "U1 DIAM"})"),
          BlockJson("U7", "COLUMN UNITS", R"({"Stage pressure": "U7 PRES"})"),
          BlockJson("U8", "COLUMN UNITS", R"({"Stage pressure": "U8 PRES"})"),
          BlockJson("U9", "column units", R"({"DESIGN DIAMETER": "U1 DIAM"})"),
          BlockJson("U10", "COLUMN UNITS", R"({"DESIGN DIAMETER": "NO SUCH LIST"})"),
          BlockJson("U11", "COLUMN UNITS", R"({"DESIGN DIAMETER": "U11 DIAM"})"),
          BlockJson("S1", "STAGECOL", R"({"Reboiler exit vapor fraction": 0})"),
          BlockJson("S2", "STAGECOL", R"({"DESIGN DIAMETER": "U1 DIAM"})"),
          BlockJson("F1", "FLASH2"),
      },
      {}, R"({
        "U1 DIAM": {"1": "5.00", "2": "5.005", "3": "5.02"},
        "U2 DIAM": {"1": "5.00", "2": "5.005", "3": "5.008"},
        "U3 DIAM": {"1": "0", "2": "4.5", "3": ""},
        "U4 DIAM": {"1": "0", "2": "n/a", "3": "-2"},
        "U11 DIAM": {"1": "5.00", "2": "5.008", "3": "5.016"},
        "U7 PRES": {"1": "1.2", "S1": "1.3"},
        "U8 PRES": {"1": "1.2", "s2": "1.3"}
      })");
  return kCase;
}

struct ColumnAdjustCase {
  const char* label;
  const char* block;
  const char* list;
  // Compared character by character, so padding counts: the name fills ten columns after a
  // four-character prefix, and a suffix such as tower starts at offset 14.
  const char* adjusted;
};

// Found through argument-dependent lookup, so it must stay in the struct's namespace for failures
// to show the label.
void PrintTo(const ColumnAdjustCase& row, std::ostream* out) { *out << row.label; }

class ColumnAdjustTest : public RuleTest, public ::testing::WithParamInterface<ColumnAdjustCase> {};

TEST_P(ColumnAdjustTest, RefinesTowerAndReboilerItems) {
  const ColumnAdjustCase& row = GetParam();
  ImportCase(ColumnCase());
  // The call edits its argument and is given no size, so the row's literal is first copied into a
  // writable array.
  char list[2048] = "";
  std::snprintf(list, sizeof list, "%s", row.list);
  EXPECT_EQ(map2_modify_tw_sel_map_list2(row.block, list), list);
  EXPECT_STREQ(list, row.adjusted);
}

// Items shorter than the 14 characters of prefix and padded name are dropped. For U1 the third
// diameter, 5.02, is 0.02 from the first, 5.00, so the tower becomes DDDT; for U2 the largest gap
// is 0.008 and it becomes TRAYED. A list with no positive diameter still gives TRAYED, while a
// missing list leaves the item alone. S1's vapor fraction of 0 selects THERMOSIPH, so a zero value
// must not be read as an absent one.
INSTANTIATE_TEST_SUITE_P(
    Columns, ColumnAdjustTest,
    ::testing::Values(
        ColumnAdjustCase{"short_item_dropped", "C1", "DTW TOWER", ""},
        ColumnAdjustCase{"padded_item_without_suffix", "C1", "DTW TOWER     ", "DTW TOWER     "},
        ColumnAdjustCase{"column_tower_any_case", "C1", "DTW TRAYED    Tower\nDRB KETTLE    reb",
                         "DTW TOWER     Tower\nDRB KETTLE    reb"},
        ColumnAdjustCase{"other_suffixes_in_order", "C1",
                         "DHE TEMA EXCH cond\nDTW\nDVT CYLINDER  drum\n\nDP  CENTRIF   pump",
                         "DHE TEMA EXCH cond\nDVT CYLINDER  drum\nDP  CENTRIF   pump"},
        ColumnAdjustCase{"diameters_differ", "U1", "DTW TOWER     tower", "DDDTTRAYED    tower"},
        ColumnAdjustCase{"diameters_within_tolerance", "U2", "DTW TOWER     tower",
                         "DTW TRAYED    tower"},
        // Each step is within 0.01 of the one before, the last is not within
        // 0.01 of the first: sections are compared with the first diameter.
        ColumnAdjustCase{"drift_from_reference", "U11", "DTW TOWER     tower",
                         "DDDTTRAYED    tower"},
        ColumnAdjustCase{"single_positive_diameter", "U3", "DTW TOWER     tower",
                         "DTW TRAYED    tower"},
        ColumnAdjustCase{"no_positive_diameter", "U4", "DTW TOWER     tower",
                         "DTW TRAYED    tower"},
        ColumnAdjustCase{"no_diameter_slots", "U5", "DTW TOWER     tower", "DTW TOWER     tower"},
        ColumnAdjustCase{"rating_diameter_when_no_design", "U6", "DTW TOWER     tower",
                         "DDDTTRAYED    tower"},
        ColumnAdjustCase{"column_kind_any_case", "U9", "DTW TOWER     tower",
                         "DDDTTRAYED    tower"},
        ColumnAdjustCase{"diameter_list_missing", "U10", "DTW TOWER     tower",
                         "DTW TOWER     tower"},
        ColumnAdjustCase{"stage_pressure_key_with_s", "U7", "DRB KETTLE    reb",
                         "DRB THERMOSIPHreb"},
        ColumnAdjustCase{"stage_pressure_lower_case_s", "U8", "DRB KETTLE    reb",
                         "DRB KETTLE    reb"},
        ColumnAdjustCase{"column_units_reboiler_without_list", "U5", "DRB KETTLE    reb",
                         "DRB KETTLE    reb"},
        ColumnAdjustCase{"stagecol_vapor_fraction", "S1", "DTW TOWER     tower\nDRB KETTLE    reb",
                         "DTW TOWER     tower\nDRB THERMOSIPHreb"},
        ColumnAdjustCase{"stagecol_without_vapor_fraction", "S2",
                         "DTW TOWER     tower\nDRB KETTLE    reb",
                         "DTW TOWER     tower\nDRB KETTLE    reb"},
        ColumnAdjustCase{"not_a_column", "F1", "DTW TOWER     tower\nDRB KETTLE    reb",
                         "DTW TOWER     tower\nDRB KETTLE    reb"},
        ColumnAdjustCase{"missing_block", "NOBLOCK", "DTW TOWER     tower", "DTW TOWER     tower"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RuleTest, ColumnAdjustmentsKeepLongListsWhole) {
  ImportCase(ColumnCase());
  // 80 items of 19 characters: longer than any one working buffer of the
  // adjustments, and every item must come back whole.
  std::string input, expected;
  for (int i = 0; i < 80; ++i) {
    // Counting from 1000 keeps the suffixes distinct and five characters long, so a lost, cut or
    // reordered item shows in the comparison.
    const std::string suffix = "p" + std::to_string(1000 + i);
    input += (i ? "\n" : "") + std::string("DP  CENTRIF   ") + suffix;
    expected += (i ? "\n" : "") + std::string("DP  CENTRIF   ") + suffix;
  }
  // Placed after the first 1599 characters, so the tower rule must reach the end of the list. Both
  // names are padded to ten columns, so the length stays the same.
  input += "\nDTW TRAYED    tower";
  expected += "\nDTW TOWER     tower";
  // Guards the copy below, which would otherwise cut the input silently; it is 1599 + 20 = 1619
  // characters long.
  ASSERT_LT(input.size(), 2048u);
  char list[2048] = "";
  std::snprintf(list, sizeof list, "%s", input.c_str());
  map2_modify_tw_sel_map_list2("C1", list);
  EXPECT_EQ(std::string(list), expected);
}

// A null block gives the same outcome as the unknown NOBLOCK above: the list comes back unchanged.
TEST_F(RuleTest, ColumnAdjustmentsAcceptNullArguments) {
  EXPECT_EQ(map2_modify_tw_sel_map_list2("C1", nullptr), nullptr);
  char list[2048] = "DTW TOWER     tower";
  EXPECT_EQ(map2_modify_tw_sel_map_list2(nullptr, list), list);
  EXPECT_STREQ(list, "DTW TOWER     tower");
}

}  // namespace
}  // namespace blockmap_testing
