// Post-reload operations on mapped, then reloaded, cases: which mappings
// are stale, what PostReload deletes, disconnects and resizes, the status
// window's stages, the load discipline and the reload marks.
#include <string>
#include <tuple>
#include <vector>

#include "blockmap/components.h"
#include "blockmap/records.h"
#include "blockmap/reload.h"
#include "blockmap/targets.h"
#include "host/lists.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/reload.h"
#include "host/services.h"
#include "host/settings.h"
#include "testing/fixtures.h"
#include "testing/mapping_helpers.h"

namespace {

using blockmap_testing::Entry;
using blockmap_testing::SlotText;

// GONE is removed by the reload, MOVED has its outlet connected to another
// stream, OLDNAME is renamed NEWNAME, SAME stays as it was.
constexpr char kPreviousCase[] = R"json({
  "blocks": [
    {"name": "GONE", "model": "HEATER", "unitop_id": "U-1", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S1"], "EXIT STREAM": ["S2"]}},
    {"name": "MOVED", "model": "HEATER", "unitop_id": "U-2", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S2"], "EXIT STREAM": ["S3"]}},
    {"name": "SAME", "model": "HEATER", "unitop_id": "U-3", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S3"], "EXIT STREAM": ["S4"]}},
    {"name": "OLDNAME", "model": "HEATER", "unitop_id": "U-4", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S4"], "EXIT STREAM": ["S5"]}}
  ],
  "streams": [{"name": "S1"}, {"name": "S2"}, {"name": "S3"}, {"name": "S4"}, {"name": "S5"},
              {"name": "S6"}]
})json";

// The rename changes only the name: NEWNAME carries OLDNAME's unit-op id U-4 and the same two
// streams, S4 in and S5 out. MOVED keeps its name and id but its outlet goes from S3 to S6, and no
// block here has GONE's id U-1.
constexpr char kNewCase[] = R"json({
  "blocks": [
    {"name": "MOVED", "model": "HEATER", "unitop_id": "U-2", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S2"], "EXIT STREAM": ["S6"]}},
    {"name": "SAME", "model": "HEATER", "unitop_id": "U-3", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S3"], "EXIT STREAM": ["S4"]}},
    {"name": "NEWNAME", "model": "HEATER", "unitop_id": "U-4", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S4"], "EXIT STREAM": ["S5"]}}
  ],
  "streams": [{"name": "S1"}, {"name": "S2"}, {"name": "S3"}, {"name": "S4"}, {"name": "S5"},
              {"name": "S6"}]
})json";

using Status = std::tuple<int, int, std::string>;  // percent, line, text

// Every test starts with the four blocks of the previous case mapped. The reload is left to the
// test, so that the state before it can be checked as well.
class PostReloadTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    ImportCase(kPreviousCase);
    for (const char* block : {"GONE", "MOVED", "SAME", "OLDNAME"}) {
      std::string key = block;
      // The key is handed over as writable memory, so it gets the full 512 bytes that kNameCap
      // sets for block names: "GONE" becomes 4 characters followed by 508 zero bytes.
      key.resize(512, '\0');
      ASSERT_EQ(Map_A_Block(&project(), "PROJ", "PLANT", key.data(), VRX_MAP_BASIS_DEFAULT), 1);
      ASSERT_TRUE(IsMapped2(block)) << block;
    }
  }

  void Reload() {
    std::string error;
    ASSERT_TRUE(host::ReloadCaseText(kNewCase, "new.json", nullptr, &error)) << error;
  }

  // Records status writes in call order from here on; the tests call it after Reload(), directly
  // before the operation whose writes they compare.
  void CaptureStatus() {
    host::SetStatusSink([this](int percent, int line, const std::string& text) {
      status_.emplace_back(percent, line, text);
    });
  }

  // Looks the component up afresh on each call with the same validity test that ends the walks, so
  // the answer reflects deletions made in between.
  bool Exists(const std::string& component) {
    return CtvProjectObject(component.c_str(), kTvClassComponent, &project(), 0).IsValid() != 0;
  }

  // The call returns 1 whether or not anything is stale, so the answer lies in the list. Its order
  // is that of the mapped-names slots, which is why tests compare whole vectors.
  std::vector<std::string> StaleBlocks() {
    CStrList stale;
    EXPECT_EQ(GetListofNonExistPrevMapping_AfterReload(&project(), &stale), 1);
    return stale.Items();
  }

  static std::string Component(const char* block) { return Entry("DHE TEMA EXCH", block); }

  std::vector<Status> status_;
};

TEST_F(PostReloadTest, StaleBlocksAreTheVanishedAndTheReconnected) {
  EXPECT_TRUE(StaleBlocks().empty());
  Reload();
  // OLDNAME is absent although "proc" now holds only NEWNAME: its component has a data-share
  // record, so the unchanged topology decides and the missing name does not count.
  EXPECT_EQ(StaleBlocks(), (std::vector<std::string>{"GONE", "MOVED"}));
}

// Mappings whose first component has no data-share record: stale exactly
// when the block is missing from "proc".
TEST_F(PostReloadTest, WithoutADataShareRecordOnlyAMissingBlockIsStale) {
  // SAME and NOBLOCK list no component and the next two list one that does not exist, so "proc"
  // decides for these four. MOVED is still in "proc" and is stale only through its component's
  // changed topology.
  LoadRecords("projmap", R"json({"objects": [{"name": "Mapped Names (Source-TALVEK)", "slots": {
    "SAME": "", "NOBLOCK": "", "NEWNAME": "DHE TEMA EXCH NOT A COMPONENT",
    "NOBLOCK2": "DHE TEMA EXCH NOT A COMPONENT", "MOVED": "\nDHE TEMA EXCH MOVED"}}]})json");
  // NEWNAME enters "proc" with this reload; checked before it, that slot would count as stale too.
  Reload();
  // MOVED's first item is empty: the first component is the one after it.
  EXPECT_EQ(StaleBlocks(), (std::vector<std::string>{"NOBLOCK", "NOBLOCK2", "MOVED"}));
}

TEST_F(PostReloadTest, DeletesStaleMappingsThenDisconnectsAndResizesTheRest) {
  Reload();
  CaptureStatus();
  EXPECT_EQ(PostReload(&project()), 1);

  // Mapping and component must go together: a mapping left behind with its component deleted would
  // end the later walks with 0.
  EXPECT_FALSE(IsMapped2("GONE"));
  EXPECT_FALSE(IsMapped2("MOVED"));
  EXPECT_FALSE(Exists(Component("GONE")));
  EXPECT_FALSE(Exists(Component("MOVED")));
  // The renamed block keeps its mapping, under the key it was mapped with.
  for (const char* kept : {"SAME", "OLDNAME"}) {
    EXPECT_TRUE(IsMapped2(kept)) << kept;
    ASSERT_TRUE(Exists(Component(kept))) << kept;
    // This slot shows that the resize walk reached the component, and the emptied connections slot
    // below that the disconnect walk did.
    EXPECT_EQ(SlotText("proj", "Resized Equipments", Component(kept).c_str()), "1") << kept;
    EXPECT_EQ(SlotText("proj", Component(kept), "__STREAM_CONNECTIONS__"), "") << kept;
  }
  // Disconnecting leaves the topology record alone: one line per port, with port and stream
  // separated by a tab.
  EXPECT_EQ(SlotText("proj", Component("SAME"), "__DATASHARE_TOPOLOGY__"),
            "EXIT STREAM\tS4\nINLET STREAM\tS3");
  EXPECT_TRUE(messages_.empty());

  const std::string title = "Post Reload Operations -";
  const std::vector<Status> expected = {
      {0, kStatusLineTitle, title},
      {10, 2, ""},
      {10, 3, ""},
      {10, 4, ""},
      {0, kStatusLineTitle, title},
      {60, 2, ""},
      {60, 3, "Disconnecting Streams"},
      {60, 4, ""},
      {60, 4, Component("SAME")},
      {60, 4, Component("OLDNAME")},
      {0, kStatusLineTitle, title},
      {80, 2, ""},
      {80, 3, "Resizing Equipments"},
      {80, 4, ""},
      {0, kStatusLineTitle, "Post Reload Operations - Completed"},
      {100, 2, ""},
      {100, 3, ""},
      {100, 4, ""},
      {100, kStatusLineClosed, ""},
      {-1, kStatusLineSimple, "Ready"},
  };
  EXPECT_EQ(status_, expected);
}

// Without a reload the stale list is empty and the deletion is skipped, yet all four components
// are still disconnected and resized.
TEST_F(PostReloadTest, WithoutStaleBlocksNothingIsDeleted) {
  EXPECT_EQ(PostReload(&project()), 1);
  for (const char* block : {"GONE", "MOVED", "SAME", "OLDNAME"}) {
    EXPECT_TRUE(IsMapped2(block)) << block;
    EXPECT_EQ(SlotText("proj", "Resized Equipments", Component(block).c_str()), "1") << block;
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(PostReloadTest, WithSizingCostingItStopsAfterTheDeletionsWithTheWindowOpen) {
  Reload();
  host::SetSizingCosting(1);
  CaptureStatus();
  // This 1 is the result of listing the stale blocks, since the return comes before either walk.
  EXPECT_EQ(PostReload(&project()), 1);
  EXPECT_FALSE(IsMapped2("GONE"));
  EXPECT_FALSE(IsMapped2("MOVED"));
  EXPECT_EQ(SlotText("proj", "Resized Equipments", Component("SAME").c_str()), "");
  EXPECT_NE(SlotText("proj", Component("SAME"), "__STREAM_CONNECTIONS__"), "");
  const std::vector<Status> expected = {
      {0, kStatusLineTitle, "Post Reload Operations -"}, {10, 2, ""}, {10, 3, ""}, {10, 4, ""}};
  EXPECT_EQ(status_, expected);
}

TEST_F(PostReloadTest, AMappedNameThatIsNoComponentStopsEachWalk) {
  // SAME's mapping lists a name that names nothing between two components.
  const std::string first = Component("SAME");
  const std::string last = Component("OLDNAME");
  // The \n stays two characters in the raw string and becomes a line break when the JSON is read,
  // which makes three list items.
  LoadRecords("projmap", R"json({"objects": [{"name": "Mapped Names (Source-TALVEK)", "slots": {
    "SAME": ")json" + first + R"json(\nNO SUCH COMPONENT\n)json" +
                             last + R"json("}}]})json");
  // A component is treated before the next one is looked up, so the first is already disconnected
  // when the walk stops, and nothing is undone.
  EXPECT_EQ(DisconnectStreamsAfterReloadb4Resize(&project()), 0);
  EXPECT_EQ(SlotText("proj", first, "__STREAM_CONNECTIONS__"), "");
  EXPECT_NE(SlotText("proj", last, "__STREAM_CONNECTIONS__"), "");
  EXPECT_EQ(ResizeAllAfterReload(&project()), 0);
  EXPECT_EQ(SlotText("proj", "Resized Equipments", first.c_str()), "1");
  EXPECT_EQ(SlotText("proj", "Resized Equipments", last.c_str()), "");
  // The failing walk is PostReload's last step, so PostReload fails too.
  EXPECT_EQ(PostReload(&project()), 0);
}

TEST_F(PostReloadTest, AFileTheCallerHoldsStaysHeld) {
  Reload();
  EXPECT_EQ(host::LoadCount("projmap"), 0);
  // The caller's own load makes the count 1. The operations load the file only if it is not loaded
  // and release only what they loaded, so the count must stay 1 until the caller lets go.
  ASSERT_TRUE(_tv_ld_32("projmap"));
  PostReload(&project());
  EXPECT_EQ(host::LoadCount("projmap"), 1);
  EXPECT_EQ(DisconnectStreamsAfterReloadb4Resize(&project()), 1);
  EXPECT_EQ(host::LoadCount("projmap"), 1);
  _tv_ld_34("projmap");
  PostReload(&project());
  EXPECT_EQ(host::LoadCount("projmap"), 0);
  EXPECT_EQ(host::LoadCount("proc"), 0);
}

TEST_F(PostReloadTest, ReloadMarks) {
  // "proc" already has blocks here, but its mark objects have no slots yet.
  EXPECT_EQ(IsReload(&project(), "proc"), 0);
  Reload();
  EXPECT_EQ(IsReload(&project(), "proc"), 1);
  EXPECT_EQ(host::LoadCount("proc"), 0);

  // Either object's slots count; another file has none.
  LoadRecords("vrxproc", R"({"objects": [{"name": "_other_object_"},
                                         {"name": "_parent_object_", "slots": {"B": "A"}}]})");
  EXPECT_EQ(IsReload(&project(), "vrxproc"), 1);
  // Both objects exist but are empty: slots decide, not the presence of the object.
  LoadRecords("vrxproc",
              R"({"objects": [{"name": "_other_object_"}, {"name": "_parent_object_"}]})");
  EXPECT_EQ(IsReload(&project(), "vrxproc"), 0);
  EXPECT_EQ(IsReload(&project(), "REP_GEN"), 0);
  EXPECT_FALSE(ffile_exists("REP_GEN.rmq"));  // a file that was not there is not made
  EXPECT_EQ(IsReload(&project(), nullptr), 0);
  // 300 characters exceed the 255 that fit kTypeCap with its terminator, so the answer is 0 before
  // any file is loaded.
  EXPECT_EQ(IsReload(&project(), std::string(300, 'p').c_str()), 0);

  // Ending the mapping run clears the marks, so the same reload is no longer reported.
  ASSERT_TRUE(host::EndMappingRun());
  EXPECT_EQ(IsReload(&project(), "proc"), 0);
}

}  // namespace
