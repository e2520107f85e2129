// The preview record file's functions: writing a block, reading it back,
// and keeping "projmap" present with its "Mapped Areas".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "blockmap/preview.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/services.h"
#include "session/session_fixture.h"
#include "testing/fixtures.h"
#include "testing/mapping_helpers.h"

namespace {

using blockmap_testing::Entry;
using blockmap_testing::SlotText;

// Record file name handed to each preview call in these tests; the editor handler further down
// checks that it receives this same name as its type argument.
constexpr char kPreview[] = "MAPPREVW";
// T-100 and E-100 differ in one way that matters here: the catalogue below lists a configuration
// for STAGECOL and none for HEATX. A test picks its block by which of the two readings of the
// first stored item it needs.
constexpr char kCase[] = R"({"blocks": [
  {"name": "T-100", "model": "STAGECOL"},
  {"name": "E-100", "model": "HEATX"}
]})";
constexpr char kCatalogue[] = R"({"objects": [
  {"name": "Configurations", "attribute": "", "slots": {"STAGECOL": ["TOWER-REB"]}}
]})";

class PreviewFileTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    ImportCase(kCase);
    LoadRecords(CatalogueType(), kCatalogue);
  }
};

// One row covers both directions. The fields up to displays go into the insert call, models_text
// is the raw slot text expected in between, and the last three are what the read must return from
// that text.
struct RoundTrip {
  const char* label;
  const char* block;
  const char* configuration;  // written (null: none)
  std::string targets;        // written (empty: none)
  const char* displays;
  std::string models_text;    // what the file holds
  int found;                  // what the read-back returns
  std::string config_back;
  std::string targets_back;
};

// Checks the stored text as well as the read-back, so a matching error in writer and reader can't
// cancel out. Rows share one file, and T-100 appears in three of them.
TEST_F(PreviewFileTest, WritesAndReadsBackOneBlock) {
  const std::string t1 = Entry("DTW TRAYED", "T-100-tower"), t2 = Entry("DRB U TUBE", "T-100-reb");
  const std::string e1 = Entry("DHE TEMA EXCH", "E-100");
  // For T-100 the first line is the configuration: "TOWER-REB", t1, t2 on three lines reads back
  // as that configuration and two targets. Without a configuration the text must open with a
  // newline, or t1 would stand in the configuration's place. A lone "_DO_NOT_MAP" is the exception
  // and is read as a target. For E-100 the first line is already a target.
  const std::vector<RoundTrip> cases = {
      {"configuration model: configuration first", "T-100", "TOWER-REB", t1 + "\n" + t2,
       "Tower\nReboiler", "TOWER-REB\n" + t1 + "\n" + t2, 1, "TOWER-REB", t1 + "\n" + t2},
      {"plain model: targets only", "E-100", "", e1, "Heater", e1, 1, "", e1},
      {"do not map stays whole for a configuration model", "T-100", nullptr, "_DO_NOT_MAP", "",
       "_DO_NOT_MAP", 1, "", "_DO_NOT_MAP"},
      {"leading empty item: empty configuration, every target kept", "T-100", nullptr,
       "\n" + t1 + "\n" + t2, "", "\n" + t1 + "\n" + t2, 1, "", t1 + "\n" + t2},
      {"nothing at all", "E-100", nullptr, "", "", "", 1, "", ""},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.label);
    // Drops the models object left by the previous row, so the text compared below comes from this
    // row's insert.
    _tv_ld_25(kPreview, blockmap::kPreviewModels);
    // Empty targets are passed as null, which makes the last row pass null for both configuration
    // and targets and still expect a slot that reads as found.
    EXPECT_EQ(1, PreviewFileInsertItem_Api(kPreview, c.block, c.configuration,
                                           c.targets.empty() ? nullptr : c.targets.c_str(),
                                           c.displays));
    EXPECT_EQ(c.models_text, SlotText(kPreview, blockmap::kPreviewModels, c.block));
    EXPECT_NE(0, _tv_ld_27(kPreview, blockmap::kPreviewBlocks));
    // The read call takes no buffer sizes, so the arrays must be large enough beforehand for
    // whatever it writes.
    char configuration[256] = "unchanged", targets[6144] = "", displays[6144] = "";
    configuration[0] = '\0';
    EXPECT_EQ(c.found, PreviewLoadTarget_Api(c.block, configuration, targets, displays, kPreview));
    EXPECT_EQ(c.config_back, configuration);
    EXPECT_EQ(c.targets_back, targets);
    // The std::string on one side makes this a comparison of text; two C strings would be compared
    // by address. Displays come back exactly as written, even when empty; replacing empty ones
    // with the entries is seen only in the session tests below.
    EXPECT_EQ(std::string(c.displays), displays);
  }
}

// Nothing is inserted first, so the result is 0. The "nothing at all" row above gets 1 with
// equally empty texts: the result depends on the slot being there, not on its having content.
TEST_F(PreviewFileTest, MissingSlotReadsAsNotFound) {
  char configuration[256] = "", targets[6144] = "", displays[6144] = "";
  EXPECT_EQ(0, PreviewLoadTarget_Api("E-100", configuration, targets, displays, kPreview));
  EXPECT_STREQ("", targets);
}

// Builds a list of 200 entries, E-100-0 to E-100-199, that has to exceed the write cap; the checks
// fail if the whole list fits.
TEST_F(PreviewFileTest, ModelsTextIsCutAfterAWholeItem) {
  std::string targets;
  for (int i = 0; i < 200; ++i) {
    blockmap::AppendItem(targets, Entry("DHE TEMA EXCH", "E-100-" + std::to_string(i)));
  }
  // E-100 with an empty configuration stores its targets with no leading line, which is what lets
  // the stored text be compared as a plain prefix of the list.
  PreviewFileInsertItem_Api(kPreview, "E-100", "", targets.c_str(), "");
  const std::string written = SlotText(kPreview, blockmap::kPreviewModels, "E-100");
  EXPECT_LT(written.size(), blockmap::kPreviewWriteCap);
  // rfind with position 0 can match only at the start, so this asks whether the stored text is a
  // prefix of the full list.
  EXPECT_EQ(0u, targets.rfind(written, 0));
  // The first character left out must be the separator. Of "A\nB\nC", a cut to "A\nB" passes,
  // while "A\nB\n" or a cut inside B fails. Had nothing been cut, this index would give the
  // string's terminating null and fail too.
  EXPECT_EQ('\n', targets[written.size()]);
}

class ProjmapTest : public PreviewFileTest {};

TEST_F(ProjmapTest, MissingFileIsCreatedWithItsThreeObjects) {
  // Without this precondition the existence check after the update would prove nothing. The check
  // takes the name with its extension, the record calls without it.
  ASSERT_EQ(0, ffile_exists("projmap.rmq"));
  tlm_map_update_projmap_Api("projmap");
  EXPECT_NE(0, ffile_exists("projmap.rmq"));
  for (const char* object :
       {"Mapped Names (Source-TALVEK)", "Mapped Configurations", "Mapped Areas"}) {
    EXPECT_NE(0, _tv_ld_27("projmap", object)) << object;
  }
}

TEST_F(ProjmapTest, CreateLeavesAnExistingFileAlone) {
  // Writing one unrelated slot brings the file into being without "Mapped Areas", so a create that
  // touched an existing file would show up as that object appearing.
  _tv_ld_13("projmap", "Other", "slot", "kept");
  tlm_map_create_projmap_Api("projmap");
  EXPECT_EQ(0, _tv_ld_27("projmap", "Mapped Areas"));
  EXPECT_EQ("kept", SlotText("projmap", "Other", "slot"));
}

// For each count the test observes a nonzero result, the same number of names afterwards and no
// message, so the update has to keep the slots on both sides of the two-slot limit.
TEST_F(ProjmapTest, MappedAreasAreSavedAgainOnlyFromTwoSlotsOn) {
  for (int slots : {0, 1, 2, 3}) {
    SCOPED_TRACE(slots);
    // The object is dropped and set up again without slots, so that the names counted below are
    // this round's, and count 0 still has an object to work on.
    _tv_ld_25("projmap", "Mapped Areas");
    _tv_ld_20("projmap", "Mapped Areas", "");
    for (int i = 0; i < slots; ++i) {
      _tv_ld_13("projmap", "Mapped Areas", ("B" + std::to_string(i)).c_str(), "AREA");
    }
    EXPECT_NE(0, tlm_map_update_projmap_Api("projmap"));
    char names[512] = "";
    _tv_ld_6("projmap", "Mapped Areas", names, sizeof names);
    EXPECT_EQ(static_cast<int>(slots), list_length(names));
    EXPECT_TRUE(messages_.empty());
  }
}

}  // namespace

// ---- The session's preview --------------------------------------------------------

namespace {

using blockmap_testing::RecordTexts;

class SessionPreviewTest : public blockmap_testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ImportCase(kCase);
    LoadRecords(CatalogueType(), kCatalogue);
  }
  // The records' texts after the preview, in table order.
  std::vector<std::string> Texts(const std::string& key) {
    // Null becomes "(none)" so that it can't pass for an empty text: rows expecting "" fail if a
    // record holds null.
    CtvMapStruct& r = Current(key);
    auto text = [](const char* t) { return std::string(t == nullptr ? "(none)" : t); };
    return {text(r.Config()), text(r.Target()), text(r.Display())};
  }
};

const std::string kTower = Entry("DTW TRAYED", "T-100-tower");
const std::string kReb = Entry("DRB U TUBE", "T-100-reb");
const std::string kHeater = Entry("DHE TEMA EXCH", "E-100");

// A silent run, and a run without a preview editor, take the preview as
// written; the file read back gives the same texts.
TEST_F(SessionPreviewTest, SilentSessionReadsBackWhatItWrote) {
  struct Case {
    const char* label;
    RecordTexts record;
    std::string models_text;
    std::vector<std::string> back;  // configuration, targets, displays
  };
  const std::vector<Case> cases = {
      {"configuration C with targets T1, T2",
       {"T-100", "STAGECOL", kTower + "\n" + kReb, "Tower\nReb", "TOWER-REB"},
       "TOWER-REB\n" + kTower + "\n" + kReb,
       {"TOWER-REB", kTower + "\n" + kReb, "Tower\nReb"}},
      {"configuration model without a configuration keeps every target",
       {"T-100", "STAGECOL", kTower + "\n" + kReb, "Tower\nReb", ""},
       "\n" + kTower + "\n" + kReb,
       {"", kTower + "\n" + kReb, "Tower\nReb"}},
      {"do not map for a configuration model keeps its configuration",
       {"T-100", "STAGECOL", "_DO_NOT_MAP", "", "TOWER-REB"},
       "TOWER-REB\n_DO_NOT_MAP",
       {"TOWER-REB", "_DO_NOT_MAP", "_DO_NOT_MAP"}},
      {"empty display names become the entries",
       {"E-100", "HEATX", kHeater, "", ""}, kHeater, {"", kHeater, kHeater}},
      {"nothing proposed: cleared", {"E-100", "HEATX", "", "", ""}, "", {"", "", ""}},
  };
  for (const int silent : {1, 0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (silent != 0 ? ", silent" : ", no editor"));
      CtvMapTestAccess::CurrentMapping(session()).clear();
      session().SetSilentRun(silent);
      AddCurrent(c.record);
      ASSERT_EQ(1, CtvMapTestAccess::MapPreview(session()));
      EXPECT_EQ(c.models_text,
                SlotText(kPreview, blockmap::kPreviewModels, c.record.block.c_str()));
      EXPECT_EQ(c.back, Texts(c.record.block));
      // The run took the texts as written; read from the file they are the same.
      ASSERT_EQ(1, CtvMapTestAccess::GetPreviewResult(session()));
      EXPECT_EQ(c.back, Texts(c.record.block));
    }
  }
}

// Taken as written, a preview is still taken as its read-back takes it: a
// run that is not silent checks its codes against the catalogue, so a
// proposed code the catalogue lacks ends the run there as an edited one
// does; a silent run takes the codes as they are.
TEST_F(SessionPreviewTest, APreviewTakenAsWrittenChecksCodesUnlessSilent) {
  const std::string unknown = Entry("NONSENSE CODE", "E-100");
  for (const int silent : {1, 0}) {
    SCOPED_TRACE(silent != 0 ? "silent" : "no editor");
    CtvMapTestAccess::CurrentMapping(session()).clear();
    messages_.clear();
    session().SetSilentRun(silent);
    AddCurrent({"E-100", "HEATX", unknown, "Heater", ""});
    EXPECT_EQ(silent, CtvMapTestAccess::MapPreview(session()));
    EXPECT_EQ(silent != 0, messages_.empty());
    if (silent != 0) EXPECT_EQ(unknown, Texts("E-100")[1]);
  }
}

// The file holds a block under its name cut to 255 characters: two blocks
// that share those read back the same texts, the later one's, in a silent
// run as in any other.
TEST_F(SessionPreviewTest, BlocksWhoseNamesShareTheCutReadBackTheFile) {
  const std::string stem(blockmap::kPreviewNameCap - 1, 'E');
  session().SetSilentRun(1);
  AddCurrent({stem + "-1", "HEATX", kHeater, "first", ""});
  AddCurrent({stem + "-2", "HEATX", kHeater + "\n" + kHeater, "second", ""});
  ASSERT_EQ(1, CtvMapTestAccess::MapPreview(session()));
  for (const char* suffix : {"-1", "-2"}) {
    EXPECT_EQ((std::vector<std::string>{"", kHeater + "\n" + kHeater, "second"}),
              Texts(stem + suffix))
        << suffix;
  }
}

// The handler stands in for a user who edits the record file while the preview is open; the
// records must then follow the file, not what was gathered.
TEST_F(SessionPreviewTest, EditorChangesReachTheRecords) {
  struct Case {
    const char* label;
    std::string models;    // what the editor leaves in "Mapped Models" (null: removed)
    // True makes the handler delete the slot, and models is then not used.
    bool remove = false;
    std::string displays;
    std::vector<std::string> back;
  };
  // In the first row the file holds "_DO_NOT_MAP" alone, yet the record keeps its earlier
  // TOWER-REB. An emptied or deleted slot does clear the configuration, and in the third row the
  // leftover display "Tower" goes with it.
  const std::vector<Case> cases = {
      {"_DO_NOT_MAP for a configuration model", "_DO_NOT_MAP", false, "",
       {"TOWER-REB", "_DO_NOT_MAP", "_DO_NOT_MAP"}},
      {"another configuration and one target", "TOWER-REB-COND\n" + kTower, false, "T",
       {"TOWER-REB-COND", kTower, "T"}},
      {"a cleared block is not mapped", "", false, "Tower", {"", "", ""}},
      {"a removed slot is not mapped", "", true, "", {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CtvMapTestAccess::CurrentMapping(session()).clear();
    AddCurrent({"T-100", "STAGECOL", kTower + "\n" + kReb, "Tower\nReb", "TOWER-REB"});
    int calls = 0;
    // The row and the counter are captured by reference, so this handler may run only during its
    // own iteration; the next row installs another.
    host::SetPreviewEditorHandler([&](HWND, std::uint32_t, const char* type, int flag) {
      ++calls;
      EXPECT_STREQ(kPreview, type);
      EXPECT_EQ(1, flag);
      if (c.remove) {
        _tv_ld_24(type, blockmap::kPreviewModels, "T-100");
      } else {
        _tv_ld_13(type, blockmap::kPreviewModels, "T-100", c.models.c_str());
      }
      _tv_ld_13(type, blockmap::kPreviewDisplays, "T-100", c.displays.c_str());
      return 1;
    });
    ASSERT_EQ(1, CtvMapTestAccess::MapPreview(session()));
    EXPECT_EQ(1, calls);
    EXPECT_EQ(c.back, Texts("T-100"));
  }
}

// A host's own editor can leave any text: codes come back in the
// catalogue's spelling, and an unknown code ends the preview (the run maps
// nothing) with a message naming the block and the code.
TEST_F(SessionPreviewTest, CodesAHostsEditorLeavesAreCheckedAgainstTheCatalogue) {
  struct Case {
    const char* label;
    std::string models;  // what the editor leaves in "Mapped Models"
    int result;
    std::string targets;  // read back (when the preview succeeds)
    std::string message;  // part of the host's message ("" for none)
  };
  const std::vector<Case> cases = {
      {"a known code", kHeater, 1, kHeater, ""},
      {"lower case takes the catalogue's spelling", Entry("dhe tema exch", "E-100"), 1, kHeater,
       ""},
      {"a bare code in lower case", "dhe tema exch", 1, "DHE TEMA EXCH", ""},
      {"do not map", "_DO_NOT_MAP", 1, "_DO_NOT_MAP", ""},
      {"an unknown code", Entry("NONSENSE CODE", "E-100"), 0, "",
       "E-100: unknown equipment code \"NONSENSE CODE\""},
      {"a near miss is named", Entry("DHE TEMA EXC", "E-100"), 0, "",
       "did you mean \"DHE TEMA EXCH\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CtvMapTestAccess::CurrentMapping(session()).clear();
    messages_.clear();
    AddCurrent({"E-100", "HEATX", kHeater, "Heater", ""});
    host::SetPreviewEditorHandler([&](HWND, std::uint32_t, const char* type, int) {
      _tv_ld_13(type, blockmap::kPreviewModels, "E-100", c.models.c_str());
      return 1;
    });
    ASSERT_EQ(c.result, CtvMapTestAccess::MapPreview(session()));
    if (c.result == 1) EXPECT_EQ(c.targets, Texts("E-100")[1]);
    if (c.message.empty()) {
      EXPECT_TRUE(messages_.empty());
    } else {
      ASSERT_FALSE(messages_.empty());
      EXPECT_NE(std::string::npos, messages_.back().find(c.message)) << messages_.back();
    }
  }
}

// The handler empties the slot before returning 0. The record still has its heater, which shows
// that edits in the file don't reach the records after a cancel.
TEST_F(SessionPreviewTest, CancelledEditorLeavesTheRecordsAsTheyWere) {
  AddCurrent({"E-100", "HEATX", kHeater, "Heater", ""});
  host::SetPreviewEditorHandler([](HWND, std::uint32_t, const char* type, int) {
    _tv_ld_13(type, blockmap::kPreviewModels, "E-100", "");
    return 0;
  });
  EXPECT_EQ(0, CtvMapTestAccess::MapPreview(session()));
  EXPECT_EQ((std::vector<std::string>{"", kHeater, "Heater"}), Texts("E-100"));
}

TEST_F(SessionPreviewTest, EveryPreviewStartsFromAFreshFileAndCreatesProjmap) {
  session().SetSilentRun(1);
  _tv_ld_13(kPreview, blockmap::kPreviewModels, "OLD", "stale");
  ASSERT_EQ(0, ffile_exists("projmap.rmq"));
  AddCurrent({"E-100", "HEATX", kHeater, "", ""});
  ASSERT_EQ(1, CtvMapTestAccess::MapPreview(session()));
  EXPECT_NE(0, ffile_exists("projmap.rmq"));
  EXPECT_NE(0, _tv_ld_27("projmap", "Mapped Areas"));
  char slots[256] = "";
  _tv_ld_6(kPreview, blockmap::kPreviewModels, slots, sizeof slots);
  // An exact match on the list of names: had "OLD" survived from the earlier file, it would appear
  // here beside E-100.
  EXPECT_STREQ("E-100", slots);
  for (const char* object : blockmap::kPreviewObjects) {
    EXPECT_NE(0, _tv_ld_27(kPreview, object)) << object;
  }
}

// A caller holds "projmap", which is not a record file (a load for reading
// of it succeeds: it reads as empty). The call's own load for update fails,
// and the call leaves the caller's load as it was.
TEST_F(ProjmapTest, AFailedLoadLeavesTheCallersLoadHeld) {
  // Record files are closed before this one is replaced on disk, so the load below meets the new
  // content.
  host::CloseAllRecordFiles();
  const std::string path = host::RecordFilePath("projmap");
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary) << "not a record file\n";
  ASSERT_EQ(1, _tv_ld_31("projmap"));
  EXPECT_EQ(0, tlm_map_update_projmap_Api("projmap"));
  // The caller's load above accounts for the 1. A failing call that released once too often would
  // leave 0, and one that kept its own load would leave 2.
  EXPECT_EQ(1, host::LoadCount("projmap"));
  _tv_ld_33("projmap");
  // The failure was provoked on purpose, so its mark is cleared instead of being left for what
  // runs next.
  host::ClearStoreFailure();
}

}  // namespace
