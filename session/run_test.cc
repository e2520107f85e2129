// The mapping run: block list and starting basis, the options dialog, the
// unsupported-blocks message, sizing and evaluation.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "blockmap/records.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/store/store_faults.h"
#include "host/reload.h"
#include "host/services.h"
#include "host/settings.h"
#include "proposals/proposal.h"
#include "session/batch.h"
#include "session/options.h"
#include "session/run_control.h"
#include "session/session_fixture.h"
#include "testing/mapping_helpers.h"
#include "testing/store_files.h"

namespace {

using blockmap_testing::Entry;
using blockmap_testing::MappedNames;
using blockmap_testing::SlotText;
using Access = CtvMapTestAccess;
namespace opt = blockmap::session;
namespace fs = std::filesystem;

// X-1 and X-2 exist but can't be mapped. X-1 has a display name and X-2 has none, so the message
// shows both the display name and the fallback to the block's own name.
constexpr char kCase[] = R"({"blocks": [
  {"name": "E-100", "model": "HEATX", "flowsheet": "GAS PLANT", "display_name": "Feed Heater"},
  {"name": "P-100", "model": "PUMP", "flowsheet": "GAS PLANT"},
  {"name": "X-1", "model": "ODDMODEL", "class_id": 999, "display_name": "Odd unit"},
  {"name": "X-2", "model": "ODDMODEL", "class_id": 999}
]})";

const std::string kHeater = Entry("DHE TEMA EXCH", "E-100");
const std::string kPump = Entry("DCP CENTRIF", "P-100");

// What the options dialog saw, and what it does.
struct DialogSpy {
  int calls = 0;
  std::string title;
  // Starts at -1, which none of the expected starting options equals, so a dialog that never
  // opened can't look like one that did.
  int option_seen = -1;
  int option_returned = -1;  // -1: leave as shown
  int size = -1;             // -1: leave
  int evaluate = -1;
  int review = -1;
  // Returned to the run as the dialog's answer; 0 cancels it.
  int result = 1;
};

class RunTest : public blockmap_testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ImportCase(kCase);
    host::SetOptionsDialogHandler([this](HWND, const char* title, void* options) {
      auto& record = *static_cast<opt::OptionsRecord*>(options);
      ++dialog_.calls;
      dialog_.title = title == nullptr ? "" : title;
      dialog_.option_seen = opt::GetInt16(record, opt::kOptionValueAt);
      if (dialog_.option_returned >= 0) {
        opt::PutInt16(record, opt::kOptionValueAt,
                      static_cast<std::int16_t>(dialog_.option_returned));
      }
      if (dialog_.size >= 0) opt::PutInt32(record, opt::kMapAndSelectAt, dialog_.size);
      if (dialog_.evaluate >= 0) opt::PutInt32(record, opt::kMapAndEvaluateAt, dialog_.evaluate);
      if (dialog_.review >= 0) opt::PutInt32(record, opt::kReviewSizingAt, dialog_.review);
      return dialog_.result;
    });
    host::SetPreviewEditorHandler([this](HWND, std::uint32_t, const char*, int) {
      ++previews_;
      return preview_result_;
    });
    host::SetSelectionDialogHandler([this](HWND, int id) {
      reviews_.push_back(id);
      return 1;
    });
  }
  void Select(const std::vector<std::string>& blocks) {
    CStrList list;
    for (const std::string& b : blocks) list.Append(b.c_str());
    session().SetUnitOps(list);
  }
  bool Exists(const std::string& component) {
    CtvProjectObject c(component.c_str(), kTvClassComponent, &project(), 0);
    return c.IsValid() != 0;
  }

  DialogSpy dialog_;
  int previews_ = 0;
  int preview_result_ = 1;
  std::vector<int> reviews_;
};

TEST_F(RunTest, AllUnsupportedBlocksReturnMinusOneBeforeAnyDialog) {
  Select({"X-1", "X-2"});
  EXPECT_EQ(-1, session().DoMapping());
  EXPECT_EQ(0, dialog_.calls);
  EXPECT_EQ(0, previews_);
  ASSERT_EQ(1u, messages_.size());
  EXPECT_EQ("Unsupported blocks!\nFollowing blocks will not be mapped\nOdd unit\nX-2",
            messages_[0]);
  EXPECT_TRUE(Access::CurrentMapping(session()).empty());
}

TEST_F(RunTest, SomeUnsupportedBlocksAreDroppedAndTheRestMapped) {
  // Each name takes another path: X-1 is reported, E-100 is kept, and NO-SUCH-BLOCK is dropped
  // without being named in the message. One unsupported out of three lets the run continue.
  Select({"X-1", "E-100", "NO-SUCH-BLOCK"});
  EXPECT_EQ(1, session().DoMapping());
  ASSERT_EQ(1u, messages_.size());
  EXPECT_EQ("Unsupported blocks!\nFollowing blocks will not be mapped\nOdd unit", messages_[0]);
  EXPECT_EQ("Selected Items", dialog_.title);
  EXPECT_EQ(3, dialog_.option_seen);
  EXPECT_EQ(std::vector<std::string>{kHeater}, MappedNames("E-100"));
  EXPECT_FALSE(Exists(kPump));
  // The session's own list has been rewritten, not just the set of blocks that were mapped.
  EXPECT_EQ(std::vector<std::string>{"E-100"}, Access::UnitOps(session()).Items());
  EXPECT_NE(0, _tv_ld_27("projmap", "MAP_UPDATE"));
}

TEST_F(RunTest, StartingOption) {
  struct Case {
    const char* label;
    bool partial_costing;
    bool reload;
    bool datashare_flag;
    bool committed;  // P-100's last mapping recorded (even as nothing)
    int expected;
  };
  const std::vector<Case> cases = {
      {"plain", false, false, false, false, 3},
      {"partial costing", true, false, false, false, 4},
      {"case just reloaded", false, true, false, false, 4},
      {"a block mapped through the data share before", false, false, true, false, 4},
      {"a block committed before", false, false, false, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    host::SetReloadParam(c.reload ? 1 : 0);
    _tv_ld_13("proc", "P-100", "__DATASHARE_MAPFLAG__", c.datashare_flag ? "1" : "0");
    if (c.committed) {
      _tv_ld_13("map", "Last Mapping Mapped Names (Source-TALVEK)", "P-100", "");
    } else {
      _tv_ld_24("map", "Last Mapping Mapped Names (Source-TALVEK)", "P-100");
    }
    session().SetPartialCosting(c.partial_costing ? 1 : 0);
    Select({"E-100", "P-100"});
    dialog_.result = 0;
    EXPECT_EQ(0, session().DoMapping());
    EXPECT_EQ(c.expected, dialog_.option_seen);
  }
  EXPECT_EQ(0, previews_);
  EXPECT_EQ(0, IsMapped2("E-100"));
}

// A stop requested before the run (or by the options dialog, as a signal
// during the prompt does) ends it before anything is committed; the
// request stays until its maker clears it.
TEST_F(RunTest, AStopRequestEndsTheRunBeforeTheCommit) {
  host::SetOptionsDialogHandler([](HWND, const char*, void*) {
    blockmap::RequestInterruption();
    return 1;
  });
  EXPECT_EQ(0, session().DoMapping());
  EXPECT_EQ(0, previews_);
  EXPECT_EQ(0, IsMapped2("E-100"));
  EXPECT_TRUE(blockmap::CurrentRunProgress().interrupted);
  EXPECT_EQ(0u, blockmap::CurrentRunProgress().saved);
  EXPECT_TRUE(blockmap::InterruptionRequested());
  blockmap::ClearInterruption();
  session().SetSilentRun(1);
  EXPECT_EQ(1, session().DoMapping());
  EXPECT_FALSE(blockmap::CurrentRunProgress().interrupted);
  EXPECT_EQ(std::vector<std::string>{kHeater}, MappedNames("E-100"));
}

// The run still returns 1: basis 0 is a completed run that leaves E-100 without a mapping, not a
// cancelled one.
TEST_F(RunTest, OptionValueSevenFromTheDialogGivesBasisZero) {
  dialog_.option_returned = 7;
  Select({"E-100"});
  EXPECT_EQ(1, session().DoMapping());
  EXPECT_EQ(0, Access::MapBasis(session()));
  EXPECT_EQ(0, IsMapped2("E-100"));
}

TEST_F(RunTest, CancelledPreviewCommitsNothingAndSizesNothing) {
  preview_result_ = 0;
  // Sizing is asked for, so its absence below is due to the cancelled preview and not to a flag
  // that was off.
  dialog_.size = 1;
  EXPECT_EQ(0, session().DoMapping());
  EXPECT_EQ(1, previews_);
  EXPECT_EQ(0, IsMapped2("E-100"));
  EXPECT_EQ(0, session().IsSized());
  EXPECT_EQ(0, _tv_ld_27("proj", "Sized Equipments"));
}

// No dialog supplies the flags here, so they are set on the session beforehand. With no selection
// the run covers the whole case, and the pump is sized and evaluated beside the heater.
TEST_F(RunTest, SilentWholeCaseRunSizesAndEvaluatesTheProject) {
  session().SetSilentRun(1);
  session().SetSizeFlag(1);
  session().SetEvaluateFlag(1);
  EXPECT_EQ(1, session().DoMapping());
  EXPECT_EQ(0, dialog_.calls);
  EXPECT_EQ(0, previews_);
  EXPECT_TRUE(Exists(kHeater));
  EXPECT_TRUE(Exists(kPump));
  EXPECT_EQ("1", SlotText("proj", "Sized Equipments", kHeater.c_str()));
  // The whole case is evaluated with the project's specification file.
  EXPECT_EQ("Size.ccp", SlotText("proj", "Evaluated Equipments", kPump.c_str()));
  EXPECT_EQ(1, session().IsSized());
  EXPECT_EQ(1, session().IsEvaluated());
  EXPECT_TRUE(reviews_.empty());
}

// A selection leads to the component-wise evaluation, recognisable by "item.ccp". The pump was not
// selected and must have no entry.
TEST_F(RunTest, SelectedBlocksAreEvaluatedAsItemsAfterAReview) {
  dialog_.size = 1;
  dialog_.evaluate = 1;
  dialog_.review = 1;
  Select({"E-100"});
  EXPECT_EQ(1, session().DoMapping());
  // One id, once: the review opens a single time, for a run that has both sizing and review
  // switched on.
  EXPECT_EQ(std::vector<int>{2903}, reviews_);
  EXPECT_EQ("item.ccp", SlotText("proj", "Evaluated Equipments", kHeater.c_str()));
  EXPECT_EQ("", SlotText("proj", "Evaluated Equipments", kPump.c_str()));
}

TEST_F(RunTest, SizingWithNothingTouchedSizesAllEquipment) {
  session().SetSilentRun(1);
  // Gives the project a heater and a pump, so that the second run has components to fall back on
  // after its own list stays empty.
  ASSERT_EQ(1, session().DoMapping());  // maps everything, sizes nothing
  EXPECT_EQ(0, session().IsSized());
  // "Last Session" proposes nothing: the heater's components go and none
  // is created, so the sizing takes every component of the project.
  Access::CurrentMapping(session()).clear();  // as Init leaves it
  // The first run left its components in this list; unless emptied, it would keep the second run
  // from taking the project's equipment.
  Access::Components(session()).RemoveAll();
  dialog_.option_returned = 0;
  dialog_.size = 1;  // the dialog always opens with sizing off
  session().SetSilentRun(0);
  Select({"E-100"});
  EXPECT_EQ(1, session().DoMapping());
  EXPECT_FALSE(Exists(kHeater));
  EXPECT_EQ(1, session().IsSized());
  const std::vector<std::string> components = Access::Components(session()).Items();
  // The pump was not in the selection, so finding it here shows that the list was filled from the
  // project and not from the mapping.
  EXPECT_NE(std::find(components.begin(), components.end(), kPump), components.end());
}

}  // namespace

namespace {

TEST_F(RunTest, SecondSilentRunOnLastMappingChangesNothing) {
  session().SetSilentRun(1);
  ASSERT_EQ(1, session().DoMapping());
  // A slot the mapping doesn't write. If the second run deleted a component and created it again,
  // the mark would be gone, even though the names would still match.
  _tv_ld_13("proj", kHeater.c_str(), "MARK", "kept");
  _tv_ld_13("proj", kPump.c_str(), "MARK", "kept");
  // A new session of the host on the same project, started on "Last Mapping".
  CtvMap again(nullptr, 0, blockmap_testing::kProject, blockmap_testing::kScenario);
  again.SetSilentRun(1);
  // A silent run has no dialog to choose the option, so partial costing is what puts it on "Last
  // Mapping".
  again.SetPartialCosting(1);
  ASSERT_EQ(1, again.DoMapping());
  EXPECT_EQ(VRX_MAP_BASIS_LAST_MAPPING, Access::MapBasis(again));
  EXPECT_EQ("kept", SlotText("proj", kHeater, "MARK"));
  EXPECT_EQ("kept", SlotText("proj", kPump, "MARK"));
  EXPECT_EQ(std::vector<std::string>{kHeater}, MappedNames("E-100"));
  EXPECT_EQ(std::vector<std::string>{kPump}, MappedNames("P-100"));
}

// A commit that fails anywhere in a rerun (each of its commits in turn)
// ends the run there: no later step acts on what was not saved, so the
// mapping and its components stay as the first run left them.
TEST_F(RunTest, ARunEndsAtItsFirstFailedCommit) {
  session().SetSilentRun(1);
  ASSERT_EQ(1, session().DoMapping());
  _tv_ld_13("proj", kHeater.c_str(), "MARK", "kept");
  _tv_ld_13("proj", kPump.c_str(), "MARK", "kept");
  host::CloseAllRecordFiles();
  int failed_runs = 0;
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE("commit " + std::to_string(k));
    host::ClearStoreFailure();
    host::rf::SetFaultPoint("commit:" + std::to_string(k), host::rf::FaultAction::kThrow);
    CtvMap again(nullptr, 0, blockmap_testing::kProject, blockmap_testing::kScenario);
    again.SetSilentRun(1);
    const int result = again.DoMapping();
    host::CloseAllRecordFiles();
    host::rf::SetFaultPoint("");
    const bool failed = !host::StoreFailure().empty();
    if (failed) {
      ++failed_runs;
      EXPECT_EQ(0, result);
    }
    EXPECT_EQ("kept", SlotText("proj", kHeater, "MARK"));
    EXPECT_EQ("kept", SlotText("proj", kPump, "MARK"));
    EXPECT_EQ(std::vector<std::string>{kHeater}, MappedNames("E-100"));
    EXPECT_EQ(std::vector<std::string>{kPump}, MappedNames("P-100"));
  }
  EXPECT_GE(failed_runs, 3);  // the gathering's, the preview's and the commit's
  host::ClearStoreFailure();
  messages_.clear();
}

// A first map of a case of several batches (three of five blocks here)
// whose commits fail, each in turn: the run keeps the whole batches before
// the failure and nothing of it or after it, so there are no gaps, no
// mapping names a component that is not there, and the run reports as
// saved exactly the blocks that were.
TEST_F(RunTest, AFailedBatchEndsAFirstMapAfterTheWholeBatchesBeforeIt) {
  constexpr int kBlocks = 12;
  std::string blocks;
  std::vector<std::string> names;
  for (int i = 1; i <= kBlocks; ++i) {
    names.push_back("P-" + std::to_string(100 + i));
    blocks += std::string(blocks.empty() ? "" : ",") + R"({"name": ")" + names.back() +
              R"(", "model": "PUMP", "flowsheet": "GAS PLANT"})";
  }
  ImportCase(R"({"blocks": [)" + blocks + "]}");
  host::CloseAllRecordFiles();
  const fs::path store = fs::path(scenario_dir_) / "records.db";
  const fs::path unmapped = fs::path(scenario_dir_) / "unmapped.db";
  fs::copy_file(store, unmapped);
  blockmap::session::SetBlocksPerCommitForTests(5);
  std::set<int> kept;
  for (int k = 1; k <= 20; ++k) {
    SCOPED_TRACE("commit " + std::to_string(k));
    host::CloseAllRecordFiles();
    fs::copy_file(unmapped, store, fs::copy_options::overwrite_existing);
    host::ClearStoreFailure();
    host::rf::SetFaultPoint("commit:" + std::to_string(k), host::rf::FaultAction::kThrow);
    CtvMap run(nullptr, 0, blockmap_testing::kProject, blockmap_testing::kScenario);
    run.SetSilentRun(1);
    const int result = run.DoMapping();
    const std::size_t saved = blockmap::CurrentRunProgress().saved;
    host::CloseAllRecordFiles();
    host::rf::SetFaultPoint("");
    const bool failed = !host::StoreFailure().empty();
    int mapped = 0;
    for (const std::string& name : names) {
      const bool has_mapping = !MappedNames(name.c_str()).empty();
      if (has_mapping && mapped == &name - names.data()) ++mapped;
      EXPECT_EQ(has_mapping, Exists(Entry("DCP CENTRIF", name))) << name;
    }
    for (int i = mapped; i < kBlocks; ++i) EXPECT_TRUE(MappedNames(names[i].c_str()).empty()) << names[i];
    EXPECT_EQ(saved, static_cast<std::size_t>(mapped));
    if (!failed) {
      EXPECT_EQ(1, result);
      EXPECT_EQ(kBlocks, mapped);
      break;
    }
    EXPECT_EQ(0, result);
    EXPECT_LT(mapped, kBlocks);
    kept.insert(mapped);
  }
  blockmap::session::SetBlocksPerCommitForTests(0);
  // Nothing, the first batch, the first two: the failure of each batch's
  // commit was met (and the gathering's and the preview's keep nothing).
  ASSERT_EQ(3u, kept.size());
  EXPECT_EQ(0, *kept.begin());
  host::ClearStoreFailure();
  messages_.clear();
}

// A record file the run writes late (the options' "projinfo" is written
// after the gathering's first commits would be) that is not a record file
// stops a host's run before anything is written, naming the file.
TEST_F(RunTest, ARunStopsBeforeItStartsOnAFileItCouldNotWrite) {
  ASSERT_EQ(1, session().DoMapping());
  _tv_ld_13("proj", kHeater.c_str(), "MARK", "kept");
  host::CloseAllRecordFiles();
  blockmap_testing::MakeRecordFileForeign(scenario_dir_, "projinfo");
  messages_.clear();
  dialog_.option_returned = 3;  // a new proposal: the run would recreate components
  CtvMap again(nullptr, 0, blockmap_testing::kProject, blockmap_testing::kScenario);
  EXPECT_EQ(0, again.DoMapping());
  host::CloseAllRecordFiles();
  EXPECT_EQ(1, dialog_.calls);  // the first run's only
  ASSERT_EQ(1u, messages_.size());
  EXPECT_NE(messages_[0].find(host::RecordFilePath("projinfo")), std::string::npos)
      << messages_[0];
  EXPECT_FALSE(host::StoreFailure().empty());
  EXPECT_EQ("kept", SlotText("proj", kHeater, "MARK"));
  EXPECT_EQ(std::vector<std::string>{kHeater}, MappedNames("E-100"));
  host::ClearStoreFailure();
  messages_.clear();
}

// A view installed as a proposal sink gets every block's whole proposal
// from the run itself, on both bases a run proposes by; the run maps what
// the view was shown.
TEST_F(RunTest, ASinkGetsTheRunsOwnProposals) {
  struct Sink : blockmap::ProposalSink {
    void Proposed(const blockmap::BlockProposal& p) override { proposals.push_back(p); }
    std::vector<blockmap::BlockProposal> proposals;
  } sink;
  const blockmap::ScopedProposalSink installed(&sink);
  Select({"E-100", "P-100"});
  session().SetSilentRun(1);
  ASSERT_EQ(1, session().DoMapping());
  ASSERT_EQ(2u, sink.proposals.size());
  const blockmap::BlockProposal& heater = sink.proposals[0];
  EXPECT_EQ("E-100", heater.block.name);
  EXPECT_EQ("Feed Heater", heater.block.display_name);
  EXPECT_EQ(blockmap::ProposalStatus::kProposed, heater.status);
  EXPECT_EQ(std::vector<std::string>{kHeater}, heater.targets);
  EXPECT_FALSE(heater.steps.empty());
  EXPECT_EQ(std::vector<std::string>{kHeater}, MappedNames("E-100"));

  // The next run starts on Last Mapping: the kept mappings are reported.
  sink.proposals.clear();
  CtvMap again(nullptr, 0, blockmap_testing::kProject, blockmap_testing::kScenario);
  again.SetSilentRun(1);
  ASSERT_EQ(1, again.DoMapping());
  ASSERT_EQ(2u, sink.proposals.size());
  EXPECT_EQ(std::vector<std::string>{kPump}, sink.proposals[1].targets);
  EXPECT_EQ("the block's last mapping, as recorded", sink.proposals[1].reason);
}

}  // namespace

namespace {

// The unit-op ids are what ties a block to its earlier self once its name changes.
constexpr char kPlant[] = R"({"blocks": [
  {"name": "E-100", "model": "HEATX", "unitop_id": "U-1", "flowsheet": "GAS PLANT"},
  {"name": "P-100", "model": "PUMP", "unitop_id": "U-2", "flowsheet": "GAS PLANT"}]})";

// The plant mapped, then reloaded with E-100 renamed E-101 (its unit-op id
// kept): the heater's component now belongs to E-101, while its mapping is
// still recorded under E-100.
class RenamedBlockRunTest : public blockmap_testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ImportCase(kPlant);
    session().SetSilentRun(1);
    ASSERT_EQ(1, session().DoMapping());
    std::string renamed = kPlant;
    // Replaces the five characters of the first "E-100", the block's name; the id U-1 stays, which
    // makes this a rename and not a new block.
    renamed.replace(renamed.find("E-100"), 5, "E-101");
    std::string error;
    ASSERT_TRUE(host::ReloadCaseText(renamed, "plant-2.json", nullptr, &error)) << error;
  }
  // A silent run of the host's own session over `blocks` (none: the case).
  static int Run(const std::vector<std::string>& blocks) {
    // A new session for each run, so the runs share what is stored in the project but no gathered
    // records or component lists.
    CtvMap run(nullptr, 0, blockmap_testing::kProject, blockmap_testing::kScenario);
    run.SetSilentRun(1);
    CStrList list;
    for (const std::string& b : blocks) list.Append(b.c_str());
    // With no names the list is left unset, which makes DoMapping take the whole case.
    if (!blocks.empty()) run.SetUnitOps(list);
    return run.DoMapping();
  }
  bool Exists(const std::string& component) {
    return CtvProjectObject(component.c_str(), kTvClassComponent, &project(), 0).IsValid() != 0;
  }
};

// A run that maps the renamed block replaces the mapping under its
// previous name, component and all, also runs after the one that ended the
// reload; a run of other blocks leaves it.
TEST_F(RenamedBlockRunTest, MappingTheRenamedBlockReplacesItsMappingUnderThePreviousName) {
  const std::string old_heater = Entry("DHE TEMA EXCH", "E-100");
  ASSERT_EQ(std::vector<std::string>{old_heater}, MappedNames("E-100"));
  // Maps P-100 alone while the reload is still open. E-101 isn't part of this run, so the heater's
  // mapping under E-100 has to survive it and the end of the reload.
  ASSERT_EQ(1, Run({"P-100"}));
  ASSERT_TRUE(host::EndMappingRun());
  EXPECT_EQ(std::vector<std::string>{old_heater}, MappedNames("E-100"));
  EXPECT_TRUE(Exists(old_heater));

  // The whole case includes E-101, so this run moves the heater: the mapping and component under
  // E-100 go, and new ones appear under E-101. P-100 is mapped again and keeps its component.
  ASSERT_EQ(1, Run({}));
  EXPECT_EQ(0, IsMapped2("E-100"));
  EXPECT_FALSE(Exists(old_heater));
  EXPECT_EQ(std::vector<std::string>{Entry("DHE TEMA EXCH", "E-101")}, MappedNames("E-101"));
  EXPECT_EQ(std::vector<std::string>{kPump}, MappedNames("P-100"));
  EXPECT_TRUE(Exists(kPump));
}

}  // namespace

namespace {

// A reload that gives a block's name to another block: each block must end
// up holding only the components that belong to it (their link to the case
// names it), one per target, and no component may be left without a block.
struct NameTakenOver {
  const char* label;
  const char* before;
  const char* after;
  std::vector<std::string> blocks;  // after the reload
};

void PrintTo(const NameTakenOver& c, std::ostream* out) { *out << c.label; }

class NameTakenOverRunTest : public blockmap_testing::SessionTest,
                             public ::testing::WithParamInterface<NameTakenOver> {};

const NameTakenOver kNameTakenOverCases[] = {
    {"renamed, and a new block takes the old name",
     R"({"blocks": [
         {"name": "REN", "model": "PUMP", "unitop_id": "U-1", "flowsheet": "GAS PLANT"},
         {"name": "E-1", "model": "HEATX", "unitop_id": "U-2", "flowsheet": "GAS PLANT"}]})",
     R"({"blocks": [
         {"name": "REN2", "model": "PUMP", "unitop_id": "U-1", "flowsheet": "GAS PLANT"},
         {"name": "REN", "model": "PUMP", "unitop_id": "U-3", "flowsheet": "GAS PLANT"},
         {"name": "E-1", "model": "HEATX", "unitop_id": "U-2", "flowsheet": "GAS PLANT"}]})",
     {"REN2", "REN", "E-1"}},
    {"two blocks swap names",
     R"({"blocks": [
         {"name": "A", "model": "PUMP", "unitop_id": "U-1", "flowsheet": "GAS PLANT"},
         {"name": "B", "model": "HEATX", "unitop_id": "U-2", "flowsheet": "GAS PLANT"}]})",
     R"({"blocks": [
         {"name": "B", "model": "PUMP", "unitop_id": "U-1", "flowsheet": "GAS PLANT"},
         {"name": "A", "model": "HEATX", "unitop_id": "U-2", "flowsheet": "GAS PLANT"}]})",
     {"A", "B"}},
};

TEST_P(NameTakenOverRunTest, EachBlockEndsWithOnlyItsOwnComponents) {
  const NameTakenOver& c = GetParam();
  {
    ImportCase(c.before);
    {
      CtvMap first(nullptr, 0, blockmap_testing::kProject, blockmap_testing::kScenario);
      first.SetSilentRun(1);
      ASSERT_EQ(1, first.DoMapping());
    }
    std::string error;
    ASSERT_TRUE(host::ReloadCaseText(c.after, "plant-2.json", nullptr, &error)) << error;
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run == 0 ? "the run after the reload" : "the run after that");
      CtvMap again(nullptr, 0, blockmap_testing::kProject, blockmap_testing::kScenario);
      again.SetSilentRun(1);
      ASSERT_EQ(1, again.DoMapping());
      ASSERT_TRUE(host::EndMappingRun());
      std::size_t mapped = 0;
      for (const std::string& block : c.blocks) {
        SCOPED_TRACE(block);
        const std::vector<std::string> names = MappedNames(block.c_str());
        ASSERT_EQ(1u, names.size());
        EXPECT_EQ(block, SlotText("proj", names[0], "__UNITOP__"));
        EXPECT_EQ(block, names[0].substr(14));
        mapped += names.size();
      }
      CStrList equipment;
      project().GetEquipment(equipment, nullptr, 1);
      EXPECT_EQ(mapped, equipment.Items().size()) << "components left without a block";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Reload, NameTakenOverRunTest, ::testing::ValuesIn(kNameTakenOverCases),
                         [](const auto& info) { return info.index == 0 ? "Renamed" : "Swapped"; });

}  // namespace

namespace {

// H-1 is listed beside its two members, so the walk over the whole case meets it as a name of its
// own.
constexpr char kHierarchyCase[] = R"({"blocks": [
  {"name": "E-100", "model": "HEATX", "flowsheet": "GAS PLANT"},
  {"name": "P-100", "model": "PUMP", "flowsheet": "GAS PLANT"}],
  "hierarchies": [{"name": "H-1", "members": ["E-100", "P-100"]}]})";

class HierarchyRunTest : public blockmap_testing::SessionTest {};

TEST_F(HierarchyRunTest, TheWholeCaseListsNoHierarchyBlockAsUnsupported) {
  ImportCase(kHierarchyCase);
  session().SetSilentRun(1);
  EXPECT_EQ(1, session().DoMapping());
  // H-1 isn't valid as a block; without the hierarchy check in GetMapBasis it could be reported as
  // unsupported and a message would be recorded here.
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(std::vector<std::string>{Entry("DHE TEMA EXCH", "E-100")}, MappedNames("E-100"));
  EXPECT_EQ(std::vector<std::string>{Entry("DCP CENTRIF", "P-100")}, MappedNames("P-100"));
}

}  // namespace
