// The mapping options dialog: its record, the stored settings and the
// conversions between option values, labels and flags.
#include "session/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "blockmap/session.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/services.h"
#include "host/settings.h"
#include "testing/fixtures.h"
#include "testing/mapping_helpers.h"

namespace {

using blockmap::session::OptionsRecord;
using blockmap_testing::SlotText;

// Checks the conversions directly against tables, then runs map_gui_display with a handler
// standing in for the host's dialog. The handler receives the record ShowOptions built, may change
// it, and its changes are copied back before ShowOptions stores and returns them. The dialog tests
// therefore compare up to three places: the record as it was opened, the run values afterwards,
// and the texts left in the project's options and in "proc". Settings a test needs must be stored
// before it calls Show, because the record is filled before the handler runs.
TEST(OptionConversionsTest, FollowTheFixedTables) {
  const struct {
    int value;
    const char* label;
    VRX_MAP_BASIS basis;
  } options[] = {
      {0, "Last Session", VRX_MAP_BASIS_LAST_SESSION},
      {1, "Default", VRX_MAP_BASIS_DEFAULT},
      {2, "Automatic Selection", VRX_MAP_BASIS_SELECTION},
      {3, "Default and Simulator Data", VRX_MAP_BASIS_SIM_DATA},
      {4, "Last Mapping", VRX_MAP_BASIS_LAST_MAPPING},
      {-1, "Default", VRX_MAP_BASIS_NONE},
      {5, "Default", VRX_MAP_BASIS_NONE},
      {7, "Default", VRX_MAP_BASIS_NONE},
  };
  // Outside 0 to 4 the two conversions part ways: 5 is labelled "Default", yet its basis is NONE
  // and not the DEFAULT that value 1 gives.
  for (const auto& option : options) {
    SCOPED_TRACE(option.value);
    EXPECT_STREQ(blockmap::session::OptionLabel(option.value), option.label);
    EXPECT_EQ(blockmap::session::MapBasisOfOption(option.value), option.basis);
  }

  const struct {
    const char* label;
    int value;
  } labels[] = {
      {"Last Session", 0},
      {"default", 1},
      {"AUTOMATIC SELECTION", 2},
      {"Last mapping", 4},
      {"Default and Simulator Data", 3},
      {"Defaults", 3},
      {"", 3},
      {nullptr, 3},
  };
  // The whole label must match, so "Defaults" falls back to 3. That fallback differs from
  // OptionLabel's, which is 1.
  for (const auto& label : labels) {
    SCOPED_TRACE(label.label == nullptr ? "(none)" : label.label);
    EXPECT_EQ(blockmap::session::OptionValue(label.label), label.value);
  }

  EXPECT_STREQ(blockmap::session::FlagText(1), "Yes");
  // Any nonzero value counts as on, negative ones included.
  EXPECT_STREQ(blockmap::session::FlagText(-3), "Yes");
  EXPECT_STREQ(blockmap::session::FlagText(0), "No");
  const struct {
    const char* text;
    int flag;
  } flags[] = {{"Yes", 1}, {"yes", 0}, {"YES", 0}, {"Yes ", 0}, {"No", 0}, {"", 0}, {nullptr, 0}};
  for (const auto& flag : flags) {
    SCOPED_TRACE(flag.text == nullptr ? "(none)" : flag.text);
    EXPECT_EQ(blockmap::session::TextFlag(flag.text), flag.flag);
  }
}

// The run's values going in and out of map_gui_display.
struct RunValues {
  int whole_case = 0;
  int size = 0;
  int review = 0;
  int evaluate = 0;
  // A value in range, so a test that leaves it alone gets 3 back from the label round trip and not
  // the fallback 1.
  int option = 3;
  int partial = 0;
};

// The window, title and opening record are those of the latest Show; a further call in the same
// test overwrites them.
class OptionsDialogTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    ImportCase(R"({"blocks": [{"name": "E-1", "model": "HEATX"}]})");
    // ShowOptions joins the same path with a backslash. Store and Stored reach the dialog's
    // settings only as long as the host takes both spellings for one record file.
    projinfo_ = scenario_dir_ + "/projinfo";
  }

  // Stores a text in the project's stored options.
  void Store(const char* slot, const char* text) {
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(_tv_ld_13(projinfo_.c_str(), "Project Information", slot, text));
  }
  std::string Stored(const char* slot) const {
    return SlotText(projinfo_.c_str(), "Project Information", slot);
  }
  std::string UserInteraction() const {
    return SlotText("proc", "equipment information", "user interaction");
  }

  // Shows the dialog with `handler` (which sees the record and returns the
  // dialog's result); the result of map_gui_display.
  int Show(RunValues& values, std::function<int(OptionsRecord&)> handler,
           const char* title = "Selected Items") {
    // The handler is captured by value, so the installed lambda does not depend on this call's
    // parameter once Show has returned.
    host::SetOptionsDialogHandler([&, handler](HWND window, const char* shown, void* options) {
      window_ = window;
      title_ = shown;
      OptionsRecord record;
      std::memcpy(record.data(), options, record.size());
      // Kept before the handler runs, so later checks see what ShowOptions filled in and not the
      // handler's edits.
      opened_with_ = record;
      const int result = handler(record);
      // Copied back whatever the result, which is how edits made in a cancelled dialog still reach
      // ShowOptions.
      std::memcpy(options, record.data(), record.size());
      return result;
    });
    return map_gui_display(0x2a, blockmap_testing::kProject, blockmap_testing::kScenario, title,
                           &values.whole_case, &values.size, &values.review, &values.evaluate,
                           &values.option, values.partial);
  }

  std::string projinfo_;
  HWND window_ = nullptr;
  std::string title_;
  OptionsRecord opened_with_{};
};

TEST_F(OptionsDialogTest, TheRecordCarriesTheStoredSettingsAndTheRunsValues) {
  // Stored as on to prove that it is ignored: the record must still open with 0 at offset 8.
  Store("Map and select", "Yes");
  Store("Map to multiple components", "Yes");
  Store("Map and Evaluate", "Yes");
  ASSERT_TRUE(_tv_ld_13("proc", "equipment information", "user interaction", "yes"));
  // The review flag comes from this setting alone; ShowOptions overwrites the stored review text
  // without reading it.
  host::SetSettingNumber("Settings\\Process", "SizingSelection", 1);

  RunValues values;
  values.whole_case = 1;
  values.option = 4;
  values.partial = 1;
  ASSERT_EQ(Show(values, [](OptionsRecord&) { return 1; }), 1);
  EXPECT_EQ(window_, reinterpret_cast<HWND>(0x2a));
  EXPECT_EQ(title_, "Selected Items");

  // Every field at its offset, little-endian; offset 26 is never set.
  const unsigned char expected[40] = {
      1, 0, 0, 0,  // user interaction
      1, 0, 0, 0,  // map to multiple components
      0, 0, 0, 0,  // map and select: always off at opening
      1, 0, 0, 0,  // whole case
      1, 0, 0, 0,  // review sizing selection
      0, 0, 0, 0,  // always 0
      4, 0,        // option value
      0, 0,        // reserved
      1, 0, 0, 0,  // always 1
      1, 0, 0, 0,  // map and evaluate
      1, 0, 0, 0,  // partial costing
  };
  // Compares all 40 bytes, so the reserved pair at 26 must be zero too.
  EXPECT_EQ(std::memcmp(opened_with_.data(), expected, sizeof expected), 0);
  EXPECT_EQ(Stored("Map basis"), "Last Mapping");
  EXPECT_EQ(values.option, 4);
  EXPECT_EQ(values.review, 1);
  EXPECT_EQ(values.evaluate, 1);
  EXPECT_EQ(values.size, 0);
  // The stored "Yes" is gone: the flag opened as 0, the handler left it, and the write after the
  // dialog stored "No".
  EXPECT_EQ(Stored("Map and select"), "No");
}

TEST_F(OptionsDialogTest, StoredTextsReadAsFlagsOnlyWhenExactlyYes) {
  Store("Map to multiple components", "YES");
  Store("Map and Evaluate", "yes");
  ASSERT_TRUE(_tv_ld_13("proc", "equipment information", "user interaction", "YES"));
  RunValues values;
  ASSERT_EQ(Show(values, [](OptionsRecord&) { return 1; }), 1);
  EXPECT_EQ(blockmap::session::GetInt32(opened_with_, 4), 0);
  EXPECT_EQ(blockmap::session::GetInt32(opened_with_, 32), 0);
  // The user-interaction flag is read without regard to case.
  EXPECT_EQ(blockmap::session::GetInt32(opened_with_, 0), 1);
  // Confirming without a change rewrites the text: "yes" was read as off, so it is stored as "No".
  EXPECT_EQ(Stored("Map and Evaluate"), "No");
  EXPECT_EQ(UserInteraction(), "yes");
}

TEST_F(OptionsDialogTest, StoresTheBasisAndReviewDefaultBeforeTheDialogOpens) {
  const struct {
    int incoming;
    const char* shown_label;
    int shown_value;
  } cases[] = {
      {4, "Last Mapping", 4}, {0, "Last Session", 0}, {9, "Default", 1}, {-2, "Default", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.incoming);
    // Renewed on each pass because the previous one left "No"; otherwise only the first pass would
    // show a stored "Yes" being overwritten.
    Store("Review sizing selection", "Yes");
    std::string basis_seen, review_seen;
    RunValues values;
    values.option = c.incoming;
    ASSERT_EQ(Show(values,
                   [&](OptionsRecord& record) {
                     // Read inside the handler because both slots are written again after the
                     // dialog, when the first write could no longer be told from the second.
                     basis_seen = Stored("Map basis");
                     review_seen = Stored("Review sizing selection");
                     EXPECT_EQ(blockmap::session::GetInt16(record, 24), c.shown_value);
                     return 1;
                   }),
              1);
    EXPECT_EQ(basis_seen, c.shown_label);
    // No "SizingSelection" setting: the review default is off.
    EXPECT_EQ(review_seen, "No");
    // An incoming 9 becomes the label "Default" and then 1, so the caller's value changes even
    // when the user touches nothing.
    EXPECT_EQ(values.option, c.shown_value);
  }
}

TEST_F(OptionsDialogTest, ChoicesAreStoredAndReturnedAlsoWhenCancelled) {
  for (const int dialog_result : {1, 0, -1}) {
    SCOPED_TRACE(dialog_result);
    RunValues values;
    values.whole_case = 0;
    const int result = Show(values, [&](OptionsRecord& record) {
      blockmap::session::PutInt32(record, 0, 1);   // user interaction on
      blockmap::session::PutInt32(record, 4, 1);   // multiple components
      blockmap::session::PutInt32(record, 8, 1);   // size after mapping
      blockmap::session::PutInt32(record, 12, 1);  // whole case
      blockmap::session::PutInt32(record, 16, 1);  // review
      blockmap::session::PutInt32(record, 32, 1);  // evaluate
      blockmap::session::PutInt16(record, 24, 2);  // "Automatic Selection"
      return dialog_result;
    });
    // Results below 1 count as cancelled, so -1 gives 0 just as 0 does.
    EXPECT_EQ(result, dialog_result == 1 ? 1 : 0);
    EXPECT_EQ(values.whole_case, 1);
    EXPECT_EQ(values.size, 1);
    EXPECT_EQ(values.review, 1);
    EXPECT_EQ(values.evaluate, 1);
    EXPECT_EQ(values.option, 2);
    EXPECT_EQ(Stored("Map basis"), "Automatic Selection");
    EXPECT_EQ(Stored("Map and select"), "Yes");
    EXPECT_EQ(Stored("Map to multiple components"), "Yes");
    EXPECT_EQ(Stored("Review sizing selection"), "Yes");
    EXPECT_EQ(Stored("Map and Evaluate"), "Yes");
    EXPECT_EQ(UserInteraction(), "yes");

    // Turning everything off again stores "No" and "no".
    RunValues off;
    // Also resets the stored texts, so the "Yes" values expected in the next pass cannot be left
    // over from this one.
    Show(off, [](OptionsRecord& record) {
      record.fill(0);
      blockmap::session::PutInt16(record, 24, 7);
      return 0;
    });
    // A value set by the dialog is returned as it is, so 7 stays 7 while its stored label is
    // "Default". Only incoming values go through the label round trip.
    EXPECT_EQ(off.option, 7);
    EXPECT_EQ(Stored("Map basis"), "Default");
    EXPECT_EQ(Stored("Map and Evaluate"), "No");
    EXPECT_EQ(UserInteraction(), "no");
  }
}

TEST_F(OptionsDialogTest, LeavesTheCallersLoadsAsTheyWere) {
  ASSERT_TRUE(_tv_ld_32("proc"));
  RunValues values;
  ASSERT_EQ(Show(values, [](OptionsRecord&) { return 1; }), 1);
  // The dialog opens "proc" as well and must release just its own load, leaving the one taken
  // above.
  EXPECT_EQ(host::LoadCount("proc"), 1);
  EXPECT_EQ(host::LoadCount(projinfo_), 0);
  _tv_ld_33("proc");
  EXPECT_EQ(host::LoadCount("proc"), 0);
  // Read with no load left: the dialog's "no" was kept although the caller still held "proc" when
  // it was written.
  EXPECT_EQ(UserInteraction(), "no");
}

TEST_F(OptionsDialogTest, AnUnknownProjectStoresNothingAndANullPointerShowsNothing) {
  int whole_case = 0, size = 0, review = 0, evaluate = 0, option = 4;
  bool shown = false;
  // Installed directly because Show passes the known project. It leaves the record alone, so
  // option 4 must come back unchanged.
  host::SetOptionsDialogHandler([&](HWND, const char*, void*) {
    shown = true;
    return 1;
  });
  EXPECT_EQ(map_gui_display(0, "NOPROJECT", "NOSCENARIO", nullptr, &whole_case, &size, &review,
                            &evaluate, &option, 0),
            1);
  EXPECT_TRUE(shown);
  EXPECT_EQ(option, 4);
  // Looks in the known project's file, where nothing may have strayed. Only the project's options
  // are skipped; the user interaction text in "proc" is still written.
  EXPECT_EQ(Stored("Map basis"), "");

  shown = false;
  // One null out pointer is enough: the check comes before ShowOptions, so the dialog never opens.
  EXPECT_EQ(map_gui_display(0, blockmap_testing::kProject, blockmap_testing::kScenario, "t",
                            &whole_case, nullptr, &review, &evaluate, &option, 0),
            0);
  EXPECT_FALSE(shown);
}

}  // namespace
