// Re-premapping, the one-time re-keying of the mapping records, a
// component's current block and its slots for resizing.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "blockmap/records.h"
#include "blockmap/reload.h"
#include "host/lists.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/services.h"
#include "host/settings.h"
#include "testing/fixtures.h"
#include "testing/mapping_helpers.h"

namespace {

using blockmap_testing::Entry;
using blockmap_testing::SlotText;

// After a reload: E-100 was renamed E-101 (its id kept); R-1 is a refinery
// column; C-1 and C-2 are columns.
constexpr char kCase[] = R"json({
  "blocks": [
    {"name": "E-101", "model": "HEATER", "unitop_id": "U-2", "flowsheet": "PLANT",
     "display_name": "Feed heater"},
    {"name": "P-1", "model": "PUMP", "flowsheet": "PLANT"},
    {"name": "R-1", "model": "REFINECOL", "flowsheet": "PLANT"},
    {"name": "R-1 - MAIN COLUMN", "model": "REFINECOL", "flowsheet": "PLANT"},
    {"name": "C-1", "model": "STAGECOL", "flowsheet": "PLANT"},
    {"name": "C-2", "model": "STAGECOL", "unitop_id": "U-7", "flowsheet": "PLANT"}
  ]
})json";

// Fixture for the tests below: each starts from the imported case, adds components linked to its
// blocks, and loads mapping records as JSON. It then runs one of the reload calls and reads the
// stored slots back. AddComponent sets up the link from component to block that the re-keying
// follows. SlotNames and Premapped read results from the record files and not from return values,
// so the tests check what was really written.
class RepremapTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    ImportCase(kCase);
  }

  // A component whose block is `parent` ("" for none).
  std::string AddComponent(const std::string& code, const std::string& name,
                           const std::string& parent) {
    // The entry serves twice: it is the component's object name in "proj" and the text listed
    // under a block in the mapping records. The tests therefore splice the returned string into
    // their JSON.
    const std::string entry = Entry(code, name);
    CtvProjectObject area("PLANT", kTvClassArea, &project(), 0);
    CtvProjectObject component(entry.c_str(), kTvClassComponent, &area, 1);
    EXPECT_TRUE(component.IsValid());
    // With an empty parent the component exists but has no block, which is the case where a
    // mapping key has to stay as it is.
    if (!parent.empty()) {
      EXPECT_TRUE(component.SetUnitOp(parent.c_str()));
      EXPECT_TRUE(component.AddRecordToBrentaDataShare());
    }
    return entry;
  }

  std::vector<std::string> SlotNames(const char* type, const char* object) {
    CtvGenericObject handle(0, type, object, 0);
    CStrList names;
    // The names come back in stored order and the tests compare whole lists, so a slot that moves
    // within its object fails them just as a missing one does.
    handle.GetSlots(names);
    return names.Items();
  }

  std::string Premapped(const std::string& block) {
    // For block "C-2" this reads slot "configure" of object "PREMAP#C-2-configure". A block that
    // was not premapped gives an empty string.
    return SlotText("vrxproc", "PREMAP#" + block + "-configure", "configure");
  }
};

using Names = std::vector<std::string>;

TEST_F(RepremapTest, UpdateMapfilesRecordsEachBlockUnderItsComponentsCurrentBlock) {
  const std::string heater = AddComponent("DHE TEMA EXCH", "E-100", "E-101");
  const std::string pump = AddComponent("DCP CENTRIF", "P-1", "P-1");
  const std::string loose = AddComponent("DVT CYLINDER", "V-9", "");
  const std::string tower = AddComponent("DTW TRAYED", "R-1-tower", "R-1");
  const std::string first = AddComponent("DTW TRAYED", "C-1-tower", "C-1");
  // Its name suggests C-1 but no block is set, so the expectations below show that the stored link
  // decides and not the name.
  const std::string second = AddComponent("DHT HORIZ DRUM", "C-1-drum", "");
  // The doubled backslash leaves an escaped line break in the JSON text, which the parser turns
  // into a real one. "OLD C-1" thus lists two components on two lines, while a raw line break
  // inside a JSON string would be invalid.
  LoadRecords("projmap", R"json({"objects": [
    {"name": "Mapped Names (Source-TALVEK)", "slots": {
      "E-100": ")json" + heater +
                             R"json(", "P-1": ")json" + pump + R"json(",
      "V-9": ")json" + loose +
                             R"json(", "EMPTY": "",
      "R-1 - MAIN COLUMN": ")json" +
                             tower + R"json(",
      "OLD C-1": ")json" + first +
                             "\\n" + second + R"json("}},
    {"name": "Mapped Configurations", "slots": {"OLD C-1": "STANDARD COLUMN",
      "EMPTY": "STANDARD COLUMN", "GONE": "STANDARD COLUMN"}}]})json");
  // The "old" texts must be replaced by the current names. "V-9" has a last configuration but no
  // last names, and "KEPT" belongs to no mapped block, so both show what the update leaves alone.
  LoadRecords("map", R"json({"objects": [
    {"name": "Last Mapping Mapped Names (Source-TALVEK)", "slots": {
      "E-100": "old", "P-1": "old", "OLD C-1": "old", "EMPTY": "old"}},
    {"name": "Last Mapping Mapped Configurations", "slots": {"OLD C-1": "REBOILED STRIPPER",
      "V-9": "REBOILED STRIPPER"}},
    {"name": "Last Mapping Mapped Ids", "slots": {"KEPT": "kept"}}]})json");
  // The test holds its own load of "projmap" across the call and gives it back afterwards, so the
  // update also has to work inside a caller's load.
  ASSERT_TRUE(_tv_ld_32("projmap"));
  UpdateMapfiles(&project());
  _tv_ld_34("projmap");

  // E-100 is now E-101; V-9's component has no block, so it keeps its key;
  // OLD C-1's second component has none either, so it keeps its key while
  // its first component has already had "Type" written; EMPTY is dropped.
  EXPECT_EQ(SlotNames("projmap", "Mapped Names (Source-TALVEK)"),
            (Names{"E-101", "P-1", "V-9", "R-1 - MAIN COLUMN", "OLD C-1"}));
  EXPECT_EQ(SlotText("projmap", "Mapped Names (Source-TALVEK)", "E-101"), heater);
  // "EMPTY" has no component and "GONE" has no mapped names at all, so both configurations
  // disappear. "OLD C-1" stays under the same key as its names.
  EXPECT_EQ(SlotNames("projmap", "Mapped Configurations"), (Names{"OLD C-1"}));
  // Just the keys that already had a last mapping are carried over: "V-9" and "R-1 - MAIN COLUMN"
  // have current names but are not added here.
  EXPECT_EQ(SlotNames("map", "Last Mapping Mapped Names (Source-TALVEK)"),
            (Names{"E-101", "P-1", "OLD C-1"}));
  // The last mapping carries the current mapped names and configuration.
  EXPECT_EQ(SlotText("map", "Last Mapping Mapped Names (Source-TALVEK)", "E-101"), heater);
  // "OLD C-1" now stands behind "V-9" because its configuration was written anew, while "V-9",
  // without a current configuration, kept its slot and its text.
  EXPECT_EQ(SlotNames("map", "Last Mapping Mapped Configurations"), (Names{"V-9", "OLD C-1"}));
  EXPECT_EQ(SlotText("map", "Last Mapping Mapped Configurations", "OLD C-1"), "STANDARD COLUMN");
  EXPECT_EQ(SlotText("map", "Last Mapping Mapped Configurations", "V-9"), "REBOILED STRIPPER");
  // Ids are added for the two keys that now name their component's block. "OLD C-1" gets none, and
  // the unrelated "KEPT" survives.
  EXPECT_EQ(SlotNames("map", "Last Mapping Mapped Ids"), (Names{"KEPT", "E-101", "P-1"}));
  EXPECT_EQ(SlotText("map", "Last Mapping Mapped Ids", "E-101"), "Feed heater");
  // P-1 has no display name in the case, so its own name is recorded, whereas E-101 above gets
  // "Feed heater".
  EXPECT_EQ(SlotText("map", "Last Mapping Mapped Ids", "P-1"), "P-1");

  EXPECT_EQ(SlotText("proj", heater, "Type"), "E-101");
  // The component's own slot holds the plain block name R-1, although its mapping key remains "R-1
  // - MAIN COLUMN".
  EXPECT_EQ(SlotText("proj", tower, "Type"), "R-1");
  EXPECT_EQ(SlotText("proj", first, "Type"), "C-1");
  EXPECT_EQ(SlotText("proj", second, "Type"), "");
  // The presence of this object marks the update as done; the next step relies on it.
  EXPECT_TRUE(_tv_ld_27("projmap", "MAP_UPDATE"));

  // Once only: a second call changes nothing.
  LoadRecords("projmap", R"json({"objects": [{"name": "MAP_UPDATE"},
    {"name": "Mapped Names (Source-TALVEK)", "slots": {"E-100": ")json" +
                             heater + R"json("}}]})json");
  // The heater's block is still E-101, so without the marker object "E-100" would be renamed again
  // as in the first call.
  UpdateMapfiles(&project());
  EXPECT_EQ(SlotNames("projmap", "Mapped Names (Source-TALVEK)"), (Names{"E-100"}));
}

// Key "E-100" becomes "E-101" while a slot of that name already exists. The two lists must be
// joined, since a plain overwrite would lose one component.
TEST_F(RepremapTest, TwoKeysThatNowNameOneBlockKeepEveryComponent) {
  const std::string a = AddComponent("DHE TEMA EXCH", "E-100", "E-101");
  const std::string b = AddComponent("DHE TEMA EXCH", "E-101", "E-101");
  LoadRecords("projmap", R"json({"objects": [{"name": "Mapped Names (Source-TALVEK)", "slots": {
    "E-100": ")json" + a + R"json(", "E-101": ")json" +
                             b + R"json("}}]})json");
  UpdateMapfiles(&project());
  EXPECT_EQ(SlotNames("projmap", "Mapped Names (Source-TALVEK)"), (Names{"E-101"}));
  // The joined list follows the order of the old keys: the component from "E-100" first, then the
  // one from "E-101".
  EXPECT_EQ(SlotText("projmap", "Mapped Names (Source-TALVEK)", "E-101"), a + "\n" + b);
}

TEST_F(RepremapTest, RepremapPremapsConfigurationsUnderTheBlocksCurrentNames) {
  const std::string tower = AddComponent("DTW TRAYED", "C-2-tower", "C-2");
  const std::string main_tower = AddComponent("DTW TRAYED", "R-1 - MAIN COLUMN-tower", "R-1");
  // Four cases in one record: a renamed block, a configuration its model does not offer, a
  // refinery column and an empty configuration.
  LoadRecords("projmap", R"json({"objects": [{"name": "Mapped Configurations", "slots": {
    "OLD C-2": "REBOILED STRIPPER", "C-1": "NO LONGER OFFERED", "R-1": "REFINING COLUMN",
    "P-1": ""}}]})json");
  // The list for "OLD C-2" begins with a line break, so its first entry is empty and the component
  // has to be found behind it. No current mapped names are loaded, which leaves the last mapping
  // as the link from old key to component.
  LoadRecords("map", R"json({"objects": [{"name": "Last Mapping Mapped Names (Source-TALVEK)",
    "slots": {"OLD C-2": "\n)json" +
                         tower + R"json(", "R-1": ")json" + main_tower + R"json("}}]})json");
  ASSERT_TRUE(_tv_ld_32("projmap"));
  EXPECT_EQ(do_repremap(&project()), 1);
  // The count is still the test's own single load: whatever the call loaded it also released,
  // without taking the caller's load away.
  EXPECT_EQ(host::LoadCount("projmap"), 1);
  _tv_ld_34("projmap");

  EXPECT_EQ(Premapped("C-2"), "REBOILED STRIPPER");  // OLD C-2's component is C-2's
  EXPECT_EQ(Premapped("OLD C-2"), "");
  EXPECT_EQ(Premapped("C-1"), "STANDARD COLUMN");  // the model's default instead
  // The refinery column is premapped under its main column block, and nothing is written for plain
  // "R-1".
  EXPECT_EQ(Premapped("R-1 - MAIN COLUMN"), "REFINING COLUMN");
  EXPECT_EQ(Premapped("R-1"), "");
  EXPECT_EQ(Premapped("P-1"), "");
  EXPECT_EQ(host::LoadCount("projmap"), 0);
  // Without the sizing-costing setting the records are not re-keyed.
  EXPECT_FALSE(_tv_ld_27("projmap", "MAP_UPDATE"));
}

// C-1 and C-2 are columns in the case, but with no configuration recorded they are not given a
// default one. The call still returns 1 and leaves no load behind.
TEST_F(RepremapTest, RepremapWithoutConfigurationsPremapsNothing) {
  EXPECT_EQ(do_repremap(&project()), 1);
  EXPECT_FALSE(_tv_ld_27("vrxproc", "PREMAP#C-1-configure"));
  EXPECT_EQ(host::LoadCount("projmap"), 0);
}

TEST_F(RepremapTest, WithSizingCostingRepremapReKeysFirst) {
  const std::string tower = AddComponent("DTW TRAYED", "C-2-tower", "C-2");
  LoadRecords("projmap", R"json({"objects": [
    {"name": "Mapped Names (Source-TALVEK)", "slots": {"OLD C-2": ")json" +
                             tower + R"json("}},
    {"name": "Mapped Configurations", "slots": {"OLD C-2": "STANDARD COLUMN"}}]})json");
  // This setting switches on the re-keying. The earlier test runs without it and finds no
  // "MAP_UPDATE" object.
  host::SetSizingCosting(1);
  EXPECT_EQ(do_repremap(&project()), 1);
  // The configuration has moved from "OLD C-2" to "C-2" in the record itself, and the premap below
  // is stored under that new name.
  EXPECT_EQ(SlotNames("projmap", "Mapped Configurations"), (Names{"C-2"}));
  EXPECT_EQ(Premapped("C-2"), "STANDARD COLUMN");
  EXPECT_TRUE(_tv_ld_27("projmap", "MAP_UPDATE"));
}

// The call returns 1 and overwrites the block name when the component has a block. Otherwise it
// returns 0 and the name passed in must survive, also for an unknown, empty or null component.
TEST_F(RepremapTest, CurrentBlockOfAComponent) {
  const std::string heater = AddComponent("DHE TEMA EXCH", "E-100", "E-101");
  const std::string loose = AddComponent("DVT CYLINDER", "V-9", "");
  struct Case {
    const char* component;
    const char* block_in;
    int result;
    const char* block_out;
  };
  const std::vector<Case> cases = {
      {heater.c_str(), "E-100", 1, "E-101"},
      {heater.c_str(), "E-101", 1, "E-101"},
      {loose.c_str(), "V-9", 0, "V-9"},
      {"NO SUCH COMPONENT", "X", 0, "X"},
      {"", "X", 0, "X"},
      {nullptr, "X", 0, "X"},
  };
  for (const Case& c : cases) {
    // The name is both input and output, so each case gets a fresh writable buffer.
    char block[512];
    std::snprintf(block, sizeof block, "%s", c.block_in);
    EXPECT_EQ(GetCurrentSimblockName(&project(), block, c.component), c.result) << c.block_in;
    EXPECT_STREQ(block, c.block_out);
  }
}

std::vector<std::string> Items(const TvList2* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list2_length(list); ++i) items.push_back(list2_get_item(list, i, nullptr));
  return items;
}

TEST_F(RepremapTest, ResizeListsLeaveOutTheFilteredSlots) {
  const std::string tower = AddComponent("DTW TRAYED", "C-1-tower", "C-1");
  CtvProjectObject component(tower.c_str(), kTvClassComponent, &project(), 0);
  ASSERT_TRUE(component.SetValue("Display Name", "tower"));
  ASSERT_TRUE(component.SetValue("DIAMETER", "5"));

  // The first pass lets the call load "proj" itself; the second runs while the test already holds
  // it.
  for (const bool held : {false, true}) {
    if (held) {
      ASSERT_TRUE(_tv_ld_31("proj"));
    }
    TvList2* names = nullptr;
    TvList2* values = nullptr;
    // The code as the component gives it: padded to 14 characters.
    ASSERT_EQ(LoadLists_for_Resize("DTW TRAYED    ", tower.c_str(), &names, &values), 1);
    const std::vector<std::string> slots = Items(names);
    // Names and values are parallel lists, so a filtered slot has to leave both, or later values
    // would belong to the wrong names.
    EXPECT_EQ(slots.size(), Items(values).size());
    EXPECT_NE(std::find(slots.begin(), slots.end(), "DIAMETER"), slots.end());
    EXPECT_EQ(std::find(slots.begin(), slots.end(), "Display Name"), slots.end());
    EXPECT_NE(std::find(slots.begin(), slots.end(), "Area"), slots.end());
    // A successful call hands over two new lists, and the caller must free both.
    list2_delete(names);
    list2_delete(values);
    // The load count must be what it was before the call: 1 if the test holds the file, 0 if not.
    EXPECT_EQ(host::LoadCount("proj"), held ? 1 : 0);
    if (held) _tv_ld_33("proj");
  }

  TvList2* names = nullptr;
  TvList2* values = nullptr;
  // On failure the output pointers are not written, so the null set above is still there and
  // nothing needs freeing.
  EXPECT_EQ(LoadLists_for_Resize("DTW TRAYED", "NO SUCH OBJECT", &names, &values), 0);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(LoadLists_for_Resize("DTW TRAYED", tower.c_str(), nullptr, &values), 0);
  // A code the filter does not know keeps every slot.
  ASSERT_EQ(LoadLists_for_Resize("XYZ", tower.c_str(), &names, &values), 1);
  const std::vector<std::string> all = Items(names);
  EXPECT_NE(std::find(all.begin(), all.end(), "Display Name"), all.end());
  list2_delete(names);
  list2_delete(values);
  EXPECT_EQ(host::LoadCount("proj"), 0);
}

TEST_F(RepremapTest, ResizeListsNeedTheProjectFile) {
  // The files are closed first so that the deletion acts on a file no longer in use and no open
  // copy can answer the call.
  host::CloseAllRecordFiles();
  ASSERT_TRUE(ffile_delete("proj.rmq"));
  TvList2* names = nullptr;
  TvList2* values = nullptr;
  // The check for the file on disk comes before loading, so the call returns 0 without looking up
  // the object and without creating an empty "proj.rmq".
  EXPECT_EQ(LoadLists_for_Resize("DTW TRAYED", "ANY", &names, &values), 0);
  EXPECT_FALSE(ffile_exists("proj.rmq"));
}

}  // namespace
