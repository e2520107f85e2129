// Mapping records: current mapping ("projmap"), last mapping ("map") and
// the lookups between blocks, models and components.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "blockmap/records.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/services.h"
#include "testing/fixtures.h"

namespace {

// The object names are spelled out here and not taken from the vocabulary header, so changing a
// stored name there makes these tests fail.
constexpr char kMappedNames[] = "Mapped Names (Source-TALVEK)";
constexpr char kMappedConfigurations[] = "Mapped Configurations";
constexpr char kLastNames[] = "Last Mapping Mapped Names (Source-TALVEK)";
constexpr char kLastConfigurations[] = "Last Mapping Mapped Configurations";
constexpr char kLastTargetAreas[] = "Last Mapping Mapped Target Areas";

// A column block of a configuration model, premapped with TOWER-REB, and an
// exchanger block of a plain model.
constexpr char kCase[] = R"({"blocks": [
  {"name": "T-100", "model": "STAGECOL", "unitop_id": "U-1"},
  {"name": "E-100", "model": "HEATX", "unitop_id": "U-2"}
]})";
// Slots are keyed by model and only STAGECOL has one. HEATX is the plain model, so E-100 must not
// get a configuration in the tests below.
constexpr char kCatalogue[] = R"({"objects": [
  {"name": "Configurations", "attribute": "", "slots": {
    "STAGECOL": ["TOWER-REB", "TOWER-REB-COND"]}}
]})";
// The object name carries the block key, so this premaps T-100 alone. Another STAGECOL block, such
// as T-200, has no configuration to find.
constexpr char kPremap[] = R"({"objects": [
  {"name": "PREMAP#T-100-configure", "attribute": "", "slots": {"configure": "TOWER-REB"}}
]})";

// Each test starts with two blocks, a catalogue and one premapped configuration, but no current or
// last mapping. Tests then add mappings through the exported functions or by writing slots
// directly, and check both the returned values and the stored slots.
class MapRecordsTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    ImportCase(kCase);
    LoadRecords(CatalogueType(), kCatalogue);
    LoadRecords("vrxproc", kPremap);
  }

  // The buffer starts empty, so a read that writes nothing gives the same result as a slot holding
  // empty text. Use SlotExists where that difference matters.
  static std::string Slot(const char* type, const char* object, const char* slot) {
    char out[8192] = "";
    _tv_ld_10(type, object, slot, out, "");
    return out;
  }
  // Compares whole items: the list and the slot name are both wrapped in newlines, so looking for
  // "T-100" does not match inside "T-100-2", and the first and last items need no special case.
  static bool SlotExists(const char* type, const char* object, const char* slot) {
    char names[8192] = "";
    if (_tv_ld_6(type, object, names, sizeof names) == 0) return false;
    std::string list = std::string("\n") + names + "\n";
    return list.find(std::string("\n") + slot + "\n") != std::string::npos;
  }
};

// ---- Current mapping -------------------------------------------------------------------

TEST_F(MapRecordsTest, UpdateProjmapAppendsOneNameAtATime) {
  EXPECT_EQ(Update_Projmap("E-100", "DHE TEMA EXCH E-100"), 1);
  EXPECT_EQ(Slot("projmap", kMappedNames, "E-100"), "DHE TEMA EXCH E-100");
  EXPECT_EQ(Update_Projmap("E-100", "DHE TEMA EXCH E-100-2"), 1);
  EXPECT_EQ(Slot("projmap", kMappedNames, "E-100"), "DHE TEMA EXCH E-100\nDHE TEMA EXCH E-100-2");
  // A whole target list at once.
  EXPECT_EQ(Update_Projmap("T-100", "DTW TRAYED    T-100-tower\nDRB U TUBE    T-100-reb"), 1);
  // A list passed in one call is stored with its newlines as item separators, the same text that
  // two calls with one name each would leave. The slot is T-100's own, so E-100's names are not
  // part of it.
  EXPECT_EQ(Slot("projmap", kMappedNames, "T-100"),
            "DTW TRAYED    T-100-tower\nDRB U TUBE    T-100-reb");
}

TEST_F(MapRecordsTest, UpdateProjmapRecordsTheConfigurationOfConfigurationBlocksOnly) {
  Update_Projmap("E-100", "DHE TEMA EXCH E-100");
  // For a plain model the slot must be absent, not merely empty, which is why this asks for
  // existence and does not compare text.
  EXPECT_FALSE(SlotExists("projmap", kMappedConfigurations, "E-100"));

  Update_Projmap("T-100", "DTW TRAYED    T-100-tower");
  EXPECT_EQ(Slot("projmap", kMappedConfigurations, "T-100"), "TOWER-REB");
  // Premapped again with another configuration: the next name refreshes it.
  LoadRecords("vrxproc", R"({"objects": [{"name": "PREMAP#T-100-configure",
      "slots": {"configure": "TOWER-REB-COND"}}]})");
  // Appending a name also drops the stored configuration and reads the premap record again, so the
  // slot follows the newer premap value although the call itself only passes a name.
  Update_Projmap("T-100", "DRB U TUBE    T-100-reb");
  EXPECT_EQ(Slot("projmap", kMappedConfigurations, "T-100"), "TOWER-REB-COND");
}

TEST_F(MapRecordsTest, DeleteAllRemovesNamesAndConfiguration) {
  Update_Projmap("T-100", "DTW TRAYED    T-100-tower");
  // The second block is the control: removal works on the slots of one block and must leave the
  // shared objects and their other slots alone.
  Update_Projmap("E-100", "DHE TEMA EXCH E-100");
  EXPECT_EQ(Update_Projmap_after_DeleteAll("T-100"), 1);
  EXPECT_FALSE(SlotExists("projmap", kMappedNames, "T-100"));
  EXPECT_FALSE(SlotExists("projmap", kMappedConfigurations, "T-100"));
  EXPECT_EQ(IsMapped2("T-100"), 0);
  EXPECT_EQ(IsMapped2("E-100"), 1) << "other blocks keep their mapping";
}

TEST_F(MapRecordsTest, MappedOnlyWithNonEmptyNames) {
  LoadRecords("projmap", R"json({"objects": [{"name": "Mapped Names (Source-TALVEK)",
      "slots": {"E-100": "", "T-100": "DTW TRAYED    T-100-tower"}}]})json");
  struct Case {
    const char* block;
    int mapped;
    const char* names;  // nullptr: out untouched
  };
  // A slot holding empty text counts as unmapped, just like a missing slot. The "t-100" row shows
  // that block keys match without regard to letter case.
  const Case cases[] = {
      {"T-100", 1, "DTW TRAYED    T-100-tower"},
      {"t-100", 1, "DTW TRAYED    T-100-tower"},
      {"E-100", 0, nullptr},  // slot exists, empty
      {"P-100", 0, nullptr},  // no slot
      {nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    // A std::string must not be built from a null pointer, so the label for the null row is chosen
    // first.
    const std::string label = c.block == nullptr ? "(null)" : c.block;
    EXPECT_EQ(IsMapped2(c.block), c.mapped) << label;
    // The preset text shows whether the function wrote to the buffer at all; an empty buffer could
    // not tell "untouched" from "cleared".
    char out[4096] = "untouched";
    EXPECT_EQ(GetMappedNames2(c.block, out), c.mapped) << label;
    EXPECT_STREQ(out, c.names == nullptr ? "untouched" : c.names) << label;
  }
}

TEST_F(MapRecordsTest, MappedNamesAreCutAtAnItemBoundary) {
  // 200 names of 30 characters: about 6200 characters for a 4096 buffer.
  std::string names;
  // Each name is 20 fixed characters plus 10 digits. With separators, 132 names take 132 * 30 +
  // 131 = 4091 characters and still fit below 4096; a 133rd would make it 4122.
  for (int i = 0; i < 200; ++i) {
    if (i) names += '\n';
    char name[64];
    std::snprintf(name, sizeof name, "DHE TEMA EXCH E-100-%010d", i);
    names += name;
  }
  _tv_ld_13("projmap", kMappedNames, "E-100", names.c_str());

  // The 32 extra characters lie beyond the size the function may use. The one at index 4096 must
  // keep its '#', or the copy ran past its limit.
  std::vector<char> out(4096 + 32, '#');
  ASSERT_EQ(GetMappedNames2("E-100", out.data()), 1);
  const std::string got(out.data());
  EXPECT_LT(got.size(), 4096u);
  EXPECT_EQ(out[4096], '#');
  EXPECT_EQ(names.compare(0, got.size(), got), 0) << "a prefix of the names";
  // This also proves that a cut took place: the full text would give the terminator here, and an
  // empty result would give the first letter of a name.
  EXPECT_EQ(names[got.size()], '\n') << "cut before a newline, never inside a name";
}

// ---- Load discipline ---------------------------------------------------------------------

struct LoadCase {
  const char* label;
  // The record file whose load count is checked; a call may load other files too, and those are
  // covered after the loop.
  const char* type;
  std::function<void()> call;
};

TEST_F(MapRecordsTest, FilesTheCallerLoadedStayLoadedAndOthersAreReleased) {
  const std::vector<LoadCase> cases = {
      {"Update_Projmap", "projmap", [] { Update_Projmap("T-100", "DTW TRAYED    T-100-x"); }},
      {"Update_Projmap_after_DeleteAll", "projmap",
       [] { Update_Projmap_after_DeleteAll("T-100"); }},
      {"IsMapped2", "projmap", [] { IsMapped2("T-100"); }},
      {"GetMappedNames2", "projmap",
       [] {
         char out[4096];
         GetMappedNames2("T-100", out);
       }},
      {"GetSimModelName", "proc",
       [] {
         char out[512];
         GetSimModelName("T-100", out);
       }},
      {"GetSimBlockName", "proj",
       [] {
         char out[4096];
         GetSimBlockName("DTW TRAYED    T-100-x", out);
       }},
      {"AfterMapSaveLastMapping2", "map", [] { AfterMapSaveLastMapping2("T-100", "STAGECOL"); }},
      {"GetLastMappingMappedNames2", "map",
       [] {
         char out[2048];
         GetLastMappingMappedNames2("T-100", out);
       }},
  };
  // Each call runs twice: first with the file not loaded, where the count must return to 0, then
  // inside a load held here, where it must be 1 again afterwards. The second run covers both ways
  // of loading: functions that skip the load when one is held, and AfterMapSaveLastMapping2, which
  // adds a load of its own and releases just that one.
  for (const LoadCase& c : cases) {
    c.call();
    EXPECT_EQ(host::LoadCount(c.type), 0) << c.label << " released what it loaded";
    ASSERT_NE(_tv_ld_32(c.type), 0);
    c.call();
    EXPECT_EQ(host::LoadCount(c.type), 1) << c.label << " kept the caller's load";
    // Gives back the load taken above, so that the next row on the same file starts from 0 again.
    _tv_ld_33(c.type);
  }
  // The premap and catalogue files are read along the way to find configurations, and those loads
  // must be balanced as well.
  EXPECT_EQ(host::LoadCount("vrxproc"), 0);
  EXPECT_EQ(host::LoadCount(CatalogueType()), 0);
}

// The queries load for reading: a missing "projmap" stays missing, so the
// preview still finds no file and creates it with its objects.
TEST_F(MapRecordsTest, QueriesNeverCreateTheMappingRecordFile) {
  // Without this precondition the final check would prove nothing, since a file left by the set-up
  // would look like one made by a query.
  ASSERT_EQ(ffile_exists("projmap.rmq"), 0);
  char out[4096] = "untouched";
  EXPECT_EQ(IsMapped2("E-100"), 0);
  EXPECT_EQ(GetMappedNames2("E-100", out), 0);
  EXPECT_STREQ(out, "untouched");
  // The check comes after closing all record files, so a file that a query created but that was
  // written only on closing would show up too.
  host::CloseAllRecordFiles();
  EXPECT_EQ(ffile_exists("projmap.rmq"), 0);
}

TEST_F(MapRecordsTest, WritesUnderTheCallersLoadAreSeenAndKept) {
  // With the file already loaded, the update neither loads nor releases it. The query must see the
  // new name while this load is still held, and the name must survive the release and the closing
  // of the files below.
  ASSERT_NE(_tv_ld_32("projmap"), 0);
  Update_Projmap("E-100", "DHE TEMA EXCH E-100");
  char out[4096] = "";
  EXPECT_EQ(GetMappedNames2("E-100", out), 1);
  EXPECT_STREQ(out, "DHE TEMA EXCH E-100");
  _tv_ld_33("projmap");
  host::CloseAllRecordFiles();
  EXPECT_EQ(IsMapped2("E-100"), 1);
}

// ---- Last mapping ---------------------------------------------------------------------------

TEST_F(MapRecordsTest, SavingTheLastMappingCreatesItsObjectsOnce) {
  // None of the three objects exists at first, so the first save takes the branch that creates
  // them.
  for (const char* object : {kLastNames, kLastConfigurations, kLastTargetAreas}) {
    ASSERT_EQ(_tv_ld_27("map", object), 0) << object;
  }
  Update_Projmap("T-100", "DTW TRAYED    T-100-tower\nDRB U TUBE    T-100-reb");
  EXPECT_EQ(AfterMapSaveLastMapping2("T-100", "STAGECOL"), 1);
  for (const char* object : {kLastNames, kLastConfigurations, kLastTargetAreas}) {
    EXPECT_NE(_tv_ld_27("map", object), 0) << object;
  }
  EXPECT_EQ(host::LoadCount("map"), 0);
  EXPECT_EQ(Slot("map", kLastNames, "T-100"), "DTW TRAYED    T-100-tower\nDRB U TUBE    T-100-reb");
  EXPECT_EQ(Slot("map", kLastConfigurations, "T-100"), "TOWER-REB");

  // The next save finds the objects and keeps the other blocks' slots.
  Update_Projmap("E-100", "DHE TEMA EXCH E-100");
  // All three objects exist now, so this save only writes slots. HEATX has no configurations,
  // hence no configuration slot for E-100, while T-100's saved names stay.
  EXPECT_EQ(AfterMapSaveLastMapping2("E-100", "HEATX"), 1);
  EXPECT_EQ(host::LoadCount("map"), 0);
  EXPECT_EQ(Slot("map", kLastNames, "E-100"), "DHE TEMA EXCH E-100");
  EXPECT_EQ(Slot("map", kLastNames, "T-100"), "DTW TRAYED    T-100-tower\nDRB U TUBE    T-100-reb");
  EXPECT_FALSE(SlotExists("map", kLastConfigurations, "E-100"));
}

TEST_F(MapRecordsTest, AMissingLastMappingObjectIsRecreatedWithoutLosingSlots) {
  Update_Projmap("E-100", "DHE TEMA EXCH E-100");
  AfterMapSaveLastMapping2("E-100", "HEATX");
  // Removing one of three objects is enough to make the next save run its creation step for all
  // three. The names object still exists at that point, and E-100's slot in it must outlive that
  // step.
  _tv_ld_25("map", kLastTargetAreas);
  Update_Projmap("T-100", "DTW TRAYED    T-100-tower");
  AfterMapSaveLastMapping2("T-100", "STAGECOL");
  EXPECT_NE(_tv_ld_27("map", kLastTargetAreas), 0);
  EXPECT_EQ(Slot("map", kLastNames, "E-100"), "DHE TEMA EXCH E-100");
  EXPECT_EQ(Slot("map", kLastNames, "T-100"), "DTW TRAYED    T-100-tower");
}

TEST_F(MapRecordsTest, AnUnmappedBlockIsSavedAsMappedToNothing) {
  AfterMapSaveLastMapping2("E-100", "HEATX");
  // The slot is written even when there are no names. Its presence is what separates a block saved
  // as mapped to nothing from one that was never saved.
  EXPECT_TRUE(SlotExists("map", kLastNames, "E-100"));
  EXPECT_EQ(Slot("map", kLastNames, "E-100"), "");
}

TEST_F(MapRecordsTest, LastMappingPutsTheConfigurationFirst) {
  LoadRecords("map", R"json({"objects": [
    {"name": "Last Mapping Mapped Names (Source-TALVEK)", "slots": {
      "T-100": "X\nY", "C-100": "X\nY", "E-100": "", "K-100": ""}},
    {"name": "Last Mapping Mapped Configurations", "slots": {
      "T-100": "TOWER-REB", "K-100": "TOWER-REB"}}
  ]})json");
  struct Case {
    const char* block;
    int found;
    const char* out;
  };
  // The P-100 row returns 0 yet clears the buffer: a last mapping exists in the file, just not for
  // this block, so an empty text is copied. The buffer stays untouched only when the file holds no
  // last mapping, as the next test shows.
  const Case cases[] = {
      {"T-100", 1, "TOWER-REB\nX\nY"},
      {"C-100", 1, "X\nY"},
      {"E-100", 1, ""},           // saved as mapped to nothing
      {"K-100", 1, "TOWER-REB"},  // configuration alone, no trailing newline
      {"P-100", 0, ""},           // no slot
  };
  for (const Case& c : cases) {
    char out[2048] = "untouched";
    // Only zero or nonzero is compared, because the function promises no particular nonzero value.
    EXPECT_EQ(GetLastMappingMappedNames2(c.block, out) != 0, c.found != 0) << c.block;
    EXPECT_STREQ(out, c.out) << c.block;
  }
}

TEST_F(MapRecordsTest, NoLastMappingLeavesOutUntouched) {
  // The cast gives both list items the type const char*; with a bare nullptr the compiler could
  // not deduce the type of the list.
  for (const char* block : {"T-100", static_cast<const char*>(nullptr)}) {
    char out[2048] = "untouched";
    EXPECT_EQ(GetLastMappingMappedNames2(block, out), 0);
    EXPECT_STREQ(out, "untouched");
  }
  EXPECT_EQ(host::LoadCount("map"), 0);
}

TEST_F(MapRecordsTest, LastMappingIsCutAtAnItemBoundaryKeepingTheConfiguration) {
  // 120 names of 30 characters after the configuration: about 3700
  // characters for the caller's 2048.
  std::string names;
  // The configuration and its newline take 10 characters and each name 30, plus separators. 65
  // names give 10 + 65 * 30 + 64 = 2024 characters, which fits below 2048; 66 would give 2055.
  for (int i = 0; i < 120; ++i) {
    if (i) names += '\n';
    char name[64];
    std::snprintf(name, sizeof name, "DTW TRAYED    T-100-%010d", i);
    names += name;
  }
  _tv_ld_13("map", kLastNames, "T-100", names.c_str());
  _tv_ld_13("map", kLastConfigurations, "T-100", "TOWER-REB");

  std::vector<char> out(2048 + 32, '#');
  ASSERT_NE(GetLastMappingMappedNames2("T-100", out.data()), 0);
  const std::string got(out.data());
  // The expected text has the configuration in front, so the prefix check below fails if the cut
  // drops it or puts it last.
  const std::string full = "TOWER-REB\n" + names;
  EXPECT_LT(got.size(), 2048u);
  EXPECT_EQ(out[2048], '#');
  EXPECT_EQ(full.compare(0, got.size(), got), 0);
  EXPECT_EQ(full[got.size()], '\n');
}

// ---- Configurations ------------------------------------------------------------------------

TEST_F(MapRecordsTest, MappedConfigurationOfPremapItems) {
  struct Case {
    const char* block;
    const char* model;
    int result;
    const char* out;
  };
  // Whether a block is a premap item and whether it has a configuration are separate answers.
  // T-200 gives 1 with empty text because its model qualifies although nothing is premapped; E-100
  // gives 0 and leaves the buffer alone.
  const Case cases[] = {
      {"T-100", "STAGECOL", 1, "TOWER-REB"},
      {"T-200", "STAGECOL", 1, ""},  // not premapped yet
      {"E-100", "HEATX", 0, "untouched"},
  };
  for (const Case& c : cases) {
    char out[256] = "untouched";
    EXPECT_EQ(tlm_map_get_mapped_config2(c.block, c.model, out), c.result) << c.block;
    EXPECT_STREQ(out, c.out) << c.block;
  }
  EXPECT_EQ(host::LoadCount("vrxproc"), 0);
}

TEST_F(MapRecordsTest, SaveMapConfigurationWritesOnlyAFoundConfiguration) {
  // An older value is put in place so that the T-200 row can show that it is kept, neither cleared
  // nor overwritten with empty text.
  _tv_ld_13("map", "Cfg", "T-200", "OLD");
  struct Case {
    const char* block;
    const char* model;
    int result;
    const char* stored;  // nullptr: no slot
  };
  const Case cases[] = {
      {"T-100", "STAGECOL", 1, "TOWER-REB"},
      {"T-200", "STAGECOL", 0, "OLD"},  // no premap configuration: kept
      {"E-100", "HEATX", 0, nullptr},   // not a configuration model
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaveMapConfiguration2("map", "Cfg", c.block, c.model), c.result) << c.block;
    if (c.stored == nullptr) {
      EXPECT_FALSE(SlotExists("map", "Cfg", c.block)) << c.block;
    } else {
      EXPECT_EQ(Slot("map", "Cfg", c.block), c.stored) << c.block;
    }
  }
}

// ---- Lookups --------------------------------------------------------------------------------

TEST_F(MapRecordsTest, SimulatorModelOfABlock) {
  char model[512] = "";
  EXPECT_EQ(GetSimModelName("T-100", model), 1);
  EXPECT_STREQ(model, "STAGECOL");
  char absent[512] = "";
  // The result is 1 even for an unknown block, so callers have to test the text to learn whether a
  // model was found.
  EXPECT_EQ(GetSimModelName("P-100", absent), 1);
  EXPECT_STREQ(absent, "");
}

TEST_F(MapRecordsTest, BlockOfAComponent) {
  _tv_ld_20("proj", "DTW TRAYED    T-100-tower", "T-100");
  // The lookup answers from this "Type" slot.
  _tv_ld_13("proj", "DTW TRAYED    T-100-tower", "Type", "T-100");
  char block[4096] = "";
  EXPECT_NE(GetSimBlockName("DTW TRAYED    T-100-tower", block), 0);
  EXPECT_STREQ(block, "T-100");
  char absent[4096] = "untouched";
  // Unlike the mapped-names query, a failed lookup still writes: the result is 0 and the buffer
  // becomes empty.
  EXPECT_EQ(GetSimBlockName("DTW TRAYED    T-200-tower", absent), 0);
  EXPECT_STREQ(absent, "");
}

TEST_F(MapRecordsTest, EquipmentDisplayDropsALeadingModelField) {
  CtvProjectObject area("Miscellaneous Flowsheet Area", 155, &project(), 0);
  ASSERT_TRUE(area.IsValid());
  struct Component {
    const char* name;
    const char* display;
  };
  const Component components[] = {
      {"EVS RECTANGLE D-1", "EVS RECTANGLE Feed drum"},
      {"EVS RECTANGLE D-2", "Feed drum"},
      {"EVS RECTANGLE D-3", "A longer feed drum tag"},
      {"EVS RECTANGLE D-4", "Drum EVS RECTANGLE x"},
      {"EVS RECTANGLE D-5", "EVS RECTANGLE "},
  };
  for (const Component& c : components) {
    CtvProjectObject component(c.name, 1705, &area, 1);
    ASSERT_TRUE(component.IsValid()) << c.name;
    component.SetValue("Display Name", c.display, 0);
    component.Commit();
  }

  struct Case {
    const char* entry;
    const char* out;
  };
  // The text is shortened only when it is longer than 14 characters and contains the model code.
  // The cut then removes the first 14 characters, wherever the code stands: "Drum EVS RECTANGLE x"
  // loses "Drum EVS RECTA" and leaves "NGLE x".
  const Case cases[] = {
      {"EVS RECTANGLE D-1", "Feed drum"},               // model field and tag: the tag
      {"EVS RECTANGLE D-2", "Feed drum"},               // 14 characters or less: whole
      {"EVS RECTANGLE D-3", "A longer feed drum tag"},  // no model code: whole
      {"EVS RECTANGLE D-4", "NGLE x"},                  // code found elsewhere: after 14 characters
      {"EVS RECTANGLE D-5", "EVS RECTANGLE "},          // the model field alone: 14, so whole
      {"_DO_NOT_MAP", "_DO_NOT_MAP"},
      {"_do_not_map", "untouched"},  // letter case counts; no such component
      {"EVS RECTANGLE D-9", "untouched"},
  };
  for (const Case& c : cases) {
    char out[512] = "untouched";
    GetEquipmentDisplay(&project(), c.entry, out);
    EXPECT_STREQ(out, c.out) << c.entry;
  }

  CtvProject closed(0, "NOPROJ", "NOSCEN");
  ASSERT_FALSE(closed.IsValid());
  char out[512] = "untouched";
  // The reserved entry needs no component, so the invalid project is the only reason left for the
  // buffer to stay untouched.
  GetEquipmentDisplay(&closed, "_DO_NOT_MAP", out);
  EXPECT_STREQ(out, "untouched");
}

}  // namespace
