// blockmap map DIR [BLOCK ...]: a mapping session on the workspace's
// project. The named blocks (none: the whole case) are mapped through the
// options dialog, the preview and the commit of a CtvMap session; on a
// terminal the dialog is a prompt and the preview opens in the user's
// editor, with --yes or without a terminal the command-line flags answer
// the dialog and the preview is taken as proposed.
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/records.h"
#include "blockmap/session.h"
#include "blockmap/shown_text.h"
#include "blockmap/text.h"
#include "cli/basis.h"
#include "cli/case_blocks.h"
#include "cli/commands.h"
#include "cli/dialogs.h"
#include "cli/estimate_report.h"
#include "cli/mapping_table.h"
#include "cli/preview_notes.h"
#include "cli/operations.h"
#include "cli/run_signals.h"
#include "cli/scratch_workspace.h"
#include "cli/workspace_lock.h"
#include "host/costing.h"
#include "host/messages.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/reload.h"
#include "host/services.h"
#include "host/store.h"
#include "proposals/proposal.h"
#include "records/load_guard.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "session/run_control.h"

namespace blockmap_cli {

namespace {

namespace fs = std::filesystem;

// Exit statuses of the command (besides 0 mapped and 1 error).
constexpr int kExitCancelled = 3;
constexpr int kExitNothingMappable = 4;

using MapOptions = MapRequest;

using NamesByBlock = std::map<std::string, std::vector<std::string>>;

// The components a block's mapping now names; empty when it names none.
// Read with "projmap" loaded.
std::vector<std::string> MappedNamesOfBlock(const CaseBlock& b) {
  std::vector<char> out(blockmap::kNamesCap, '\0');
  if (GetMappedNames2(b.name.c_str(), out.data()) == 0) return {};
  return blockmap::SplitListSkipEmpty(out.data());
}

// From this many blocks on, the blocks' mappings are read in one read of
// the whole mapping index rather than one read per block.
constexpr std::size_t kBlocksReadWhole = 256;

// One object's slots from one read, found by name without regard to letter
// case as the store finds them (a slot name is unique in that sense).
class SlotIndex {
 public:
  SlotIndex(const char* type, const char* object)
      : slots_(blockmap::ReadObjectSlots(type, object).value_or(std::vector<blockmap::SlotText>())) {
    std::sort(slots_.begin(), slots_.end(),
              [](const auto& a, const auto& b) { return NoCaseLess(a.name, b.name); });
  }
  // The value of the slot named `name`; null when there is none.
  const std::string* Find(const std::string& name) const {
    const std::size_t at = Position(name);
    return at == slots_.size() ? nullptr : &slots_[at].value;
  }
  // The value of the slot named `name`, taken out of the index ("" when
  // there is none), for a caller that asks for each slot once: the index
  // then shrinks as the caller's results grow.
  std::string Take(const std::string& name) {
    const std::size_t at = Position(name);
    return at == slots_.size() ? std::string() : std::move(slots_[at].value);
  }

 private:
  // The place of the slot named `name`, or slots_.size().
  std::size_t Position(const std::string& name) const {
    const auto at = std::lower_bound(
        slots_.begin(), slots_.end(), name,
        [](const blockmap::SlotText& slot, const std::string& n) { return NoCaseLess(slot.name, n); });
    if (at == slots_.end() || !blockmap::EqualsNoCase(at->name, name)) return slots_.size();
    return static_cast<std::size_t>(at - slots_.begin());
  }
  static bool NoCaseLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(blockmap::AsciiUpper(x)) <
             static_cast<unsigned char>(blockmap::AsciiUpper(y));
    });
  }
  std::vector<blockmap::SlotText> slots_;
};

// The blocks' current mappings, one read each for a few blocks and the
// mapping index of "projmap" (one slot per block) read whole for many.
// Read with "projmap" loaded.
class MappedNamesReader {
 public:
  explicit MappedNamesReader(std::size_t blocks) {
    if (blocks >= kBlocksReadWhole) whole_.emplace(blockmap::kProjmapFile, blockmap::kMappedNames);
  }
  // As MappedNamesOfBlock: the list as the caller's buffer holds it. Each
  // block is asked for once.
  std::vector<std::string> Of(const CaseBlock& b) {
    if (!whole_) return MappedNamesOfBlock(b);
    const std::string names = whole_->Take(b.name);
    return blockmap::SplitListSkipEmpty(blockmap::ListPrefixWithin(names, blockmap::kNamesCap));
  }

 private:
  std::optional<SlotIndex> whole_;
};

NamesByBlock MappedNamesOf(const std::vector<const CaseBlock*>& blocks) {
  blockmap::ScopedLoad projmap(blockmap::kProjmapFile, blockmap::LoadMode::kRead);
  MappedNamesReader mapped(blocks.size());
  NamesByBlock names;
  for (const CaseBlock* b : blocks) {
    std::vector<std::string> found = mapped.Of(*b);
    if (!found.empty()) names[b->name] = std::move(found);
  }
  return names;
}

// A block's last mapping as the last commit recorded it: its target
// entries, or "_DO_NOT_MAP" alone; empty when none is recorded. Read with
// "map" loaded.
std::vector<std::string> EarlierChoiceOfBlock(const CaseBlock& b) {
  if (CtvGenericSlot(0, blockmap::kMapFile, blockmap::kLastMappedNotToMap, b.name.c_str())
          .Exists() != 0) {
    return {blockmap::kDoNotMap};
  }
  return blockmap::SplitListSkipEmpty(blockmap::LastMappingOf(b.name).names);
}

// The blocks' last mappings, as EarlierChoiceOfBlock reads them: one read
// each for a few blocks, and for many the "do not map" marks and the last
// mappings read whole. A block whose last mapping is not among them is
// read on its own, which also finds one inherited from another object.
// Read with "map" loaded.
class EarlierChoiceReader {
 public:
  explicit EarlierChoiceReader(std::size_t blocks) {
    if (blocks < kBlocksReadWhole) return;
    not_to_map_.emplace(blockmap::kMapFile, blockmap::kLastMappedNotToMap);
    last_.emplace(blockmap::kMapFile, blockmap::kLastMappedNames);
  }
  std::vector<std::string> Of(const CaseBlock& b) const {
    if (!last_) return EarlierChoiceOfBlock(b);
    if (not_to_map_->Find(b.name) != nullptr) return {blockmap::kDoNotMap};
    const std::string* names = last_->Find(b.name);
    if (names == nullptr) return EarlierChoiceOfBlock(b);
    return blockmap::SplitListSkipEmpty(*names);
  }

 private:
  std::optional<SlotIndex> not_to_map_;
  std::optional<SlotIndex> last_;
};

// The blocks' last mappings; blocks with none recorded are left out.
NamesByBlock EarlierChoicesOf(const std::vector<const CaseBlock*>& blocks) {
  blockmap::ScopedLoad map(blockmap::kMapFile, blockmap::LoadMode::kRead);
  const EarlierChoiceReader choices(blocks.size());
  NamesByBlock earlier;
  for (const CaseBlock* b : blocks) {
    std::vector<std::string> names = choices.Of(*b);
    if (!names.empty()) earlier[b->name] = std::move(names);
  }
  return earlier;
}

// Whether `now` (the entries a block's mapping now records) replaces its
// earlier choice.
bool ReplacesChoice(const NamesByBlock& earlier, const std::string& block,
                    const std::vector<std::string>& now) {
  const auto it = earlier.find(block);
  if (it == earlier.end()) return false;
  return std::set<std::string>(it->second.begin(), it->second.end()) !=
         std::set<std::string>(now.begin(), now.end());
}

// The comment lines that open the preview with the blocks whose proposal
// replaces what their last mapping recorded, and what that was.
// The preface shares the run's table of last mappings rather than copying
// it: for a whole case it is one entry per block.
PreviewPreface EarlierChoicePreface(std::shared_ptr<const NamesByBlock> shared) {
  return [shared](const std::vector<PreviewBlock>& blocks) {
    const NamesByBlock& earlier = *shared;
    std::string lines;
    for (const PreviewBlock& b : blocks) {
      std::vector<std::string> proposed;
      if (b.do_not_map) proposed.push_back(blockmap::kDoNotMap);
      for (const PreviewEntry& e : b.entries) proposed.push_back(e.entry);
      if (!ReplacesChoice(earlier, b.name, proposed)) continue;
      std::string had;
      for (const std::string& entry : earlier.at(b.name)) {
        had += had.empty() ? "" : "; ";
        had += entry == blockmap::kDoNotMap
                   ? std::string("do not map")
                   : TrimBlanks(entry.substr(0, std::min(entry.size(), blockmap::kModelField))) +
                         " | " + entry.substr(std::min(entry.size(), blockmap::kModelField));
      }
      lines += "#   " + b.name + "  had: " + had + "\n";
    }
    if (lines.empty()) return lines;
    return "# Replaces your earlier choice: the proposal below differs from what the\n"
           "# last mapping of these blocks recorded.\n" +
           lines + "#\n";
  };
}

// A block whose components changed at all was mapped anew: the commit
// deletes all its old components and creates all its new ones. Otherwise
// its components stayed, refreshed when the run touched them. Each block's
// mapping now (and, with `earlier`, its last mapping now) is read as its
// report is made, so that no second table of the whole case is held.
std::vector<BlockReport> CompareRuns(const std::vector<const CaseBlock*>& blocks,
                                     const NamesByBlock& before,
                                     const NamesByBlock* earlier = nullptr) {
  const blockmap::ScopedLoad projmap(blockmap::kProjmapFile, blockmap::LoadMode::kRead);
  std::optional<blockmap::ScopedLoad> map;
  if (earlier != nullptr) map.emplace(blockmap::kMapFile, blockmap::LoadMode::kRead);
  auto names = [](const NamesByBlock& all, const std::string& block) {
    const auto it = all.find(block);
    return it == all.end() ? std::vector<std::string>() : it->second;
  };
  MappedNamesReader mapped(blocks.size());
  std::optional<EarlierChoiceReader> choices;
  if (earlier != nullptr) choices.emplace(earlier->size());
  std::vector<BlockReport> reports;
  reports.reserve(blocks.size());
  for (const CaseBlock* b : blocks) {
    BlockReport r;
    r.block = b->name;
    r.model = b->model;
    const std::vector<std::string> old = names(before, b->name), now = mapped.Of(*b);
    // Only a block with an earlier choice can replace it.
    if (earlier != nullptr && earlier->count(b->name) != 0) {
      r.replaces_choice = ReplacesChoice(*earlier, b->name, choices->Of(*b));
    }
    const std::set<std::string> old_set(old.begin(), old.end()), now_set(now.begin(), now.end());
    if (old_set != now_set) {
      r.deleted = old;
      r.created = now;
    } else {
      for (const std::string& c : now) {
        (host::IsSelectedProjectComponent(c) ? r.refreshed : r.kept).push_back(c);
      }
    }
    reports.push_back(std::move(r));
  }
  return reports;
}

// " (pipework: VALVE has no equipment ...)" for a block left without
// components, "" otherwise.
std::string UnmappedText(const BlockReport& r) {
  if (r.status.empty()) return "";
  return " (" + r.status + (r.reason.empty() ? "" : ": " + r.reason) + ")";
}

// The blocks whose model is unsupported, and the warning that names them
// ("" when there are none).
std::vector<std::string> UnsupportedBlocks(const std::vector<BlockReport>& reports) {
  std::vector<std::string> names;
  for (const BlockReport& r : reports) {
    if (r.status == blockmap::StatusName(blockmap::ProposalStatus::kUnsupportedModel)) {
      names.push_back(r.block);
    }
  }
  return names;
}

std::string UnsupportedWarning(const std::vector<BlockReport>& reports) {
  const std::vector<std::string> names = UnsupportedBlocks(reports);
  if (names.empty()) return "";
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  return "Warning: " + std::to_string(names.size()) +
         (names.size() == 1 ? " block has" : " blocks have") +
         " an unsupported simulator model and got no equipment: " + list;
}

void PrintReport(std::ostream& out, const std::vector<BlockReport>& reports) {
  std::size_t created = 0, kept = 0, refreshed = 0, deleted = 0;
  for (const BlockReport& r : reports) {
    out << blockmap::ShownText(r.block) << " (" << blockmap::ShownText(r.model) << "):";
    if (r.replaces_choice) out << " replaces your earlier choice";
    if (!r.status.empty()) out << (r.replaces_choice ? "; " : " ") << "not mapped" << UnmappedText(r);
    out << '\n';
    if (r.created.empty() && r.kept.empty() && r.refreshed.empty() && r.deleted.empty()) continue;
    const std::pair<const char*, const std::vector<std::string>*> groups[] = {
        {"created", &r.created},
        {"refreshed", &r.refreshed},
        {"kept", &r.kept},
        {"deleted", &r.deleted}};
    for (const auto& [label, list] : groups) {
      for (const std::string& c : *list) {
        out << "    " << label << "  " << blockmap::ShownText(c) << '\n';
      }
    }
    created += r.created.size();
    kept += r.kept.size();
    refreshed += r.refreshed.size();
    deleted += r.deleted.size();
  }
  out << reports.size() << (reports.size() == 1 ? " block: " : " blocks: ") << created
      << " created, " << refreshed << " refreshed, " << kept << " kept, " << deleted
      << " deleted.\n";
  const std::string warning = UnsupportedWarning(reports);
  if (!warning.empty()) out << warning << '\n';
}

// UnmappedStatus of a block listed without its display name.
std::pair<std::string, std::string> UnmappedStatusOf(CtvProject& project, const CaseBlock& block,
                                                     int basis) {
  CaseBlock named = block;
  named.display_name = DisplayNameOf(block.name);
  return UnmappedStatus(project, named, basis);
}

bool OnTerminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

// Gives the pages of freed memory back to the system. The session's tables
// of a large case are many small blocks spread over the heap; freed, they
// stay resident, and the report of the whole case, which is one large
// block, would come on top of them.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// The evaluation settings of the request, checked against the cost data.
void ApplyCostOptions(const MapRequest& options) {
  if (!options.above_range.empty()) {
    host::SetAboveRange(blockmap::EqualsNoCase(options.above_range, "scale")
                            ? host::AboveRange::kScale
                            : host::AboveRange::kParallel);
  }
  if (options.cost_year == 0) return;
  const host::CostData& data = host::CostTables();
  if (!data.error.empty()) throw CommandError(data.error);
  if (data.index_by_year.count(options.cost_year) == 0) {
    std::string years;
    for (const auto& [year, index] : data.index_by_year) {
      years += (years.empty() ? "" : ", ") + std::to_string(year);
    }
    throw CommandError("cost-index year " + std::to_string(options.cost_year) +
                       " is not in the cost data (years " + years + ")");
  }
  host::SetCostIndexYear(options.cost_year);
}

}  // namespace

std::vector<std::string> ReportedComponents(const std::vector<BlockReport>& reports) {
  std::vector<std::string> names;
  for (const BlockReport& r : reports) {
    for (const auto* list : {&r.created, &r.refreshed, &r.kept}) {
      names.insert(names.end(), list->begin(), list->end());
    }
  }
  return names;
}

nlohmann::json MapReportJson(const std::vector<BlockReport>& reports, const char* result) {
  nlohmann::json blocks = nlohmann::json::array();
  nlohmann::json totals = {{"created", 0}, {"refreshed", 0}, {"kept", 0}, {"deleted", 0}};
  for (const BlockReport& r : reports) {
    blocks.push_back({{"block", r.block},
                      {"model", r.model},
                      {"created", r.created},
                      {"refreshed", r.refreshed},
                      {"kept", r.kept},
                      {"deleted", r.deleted},
                      {"replaces_earlier_choice", r.replaces_choice},
                      {"status", r.status.empty() ? "mapped" : r.status},
                      {"reason", r.reason}});
    totals["created"] = totals["created"].get<std::size_t>() + r.created.size();
    totals["refreshed"] = totals["refreshed"].get<std::size_t>() + r.refreshed.size();
    totals["kept"] = totals["kept"].get<std::size_t>() + r.kept.size();
    totals["deleted"] = totals["deleted"].get<std::size_t>() + r.deleted.size();
  }
  nlohmann::json warnings = nlohmann::json::array();
  const std::string warning = UnsupportedWarning(reports);
  if (!warning.empty()) warnings.push_back(warning);
  return {{"result", result},
          {"blocks", blocks},
          {"totals", totals},
          {"unsupported", UnsupportedBlocks(reports)},
          {"warnings", warnings}};
}

OptionFlags FlagsOf(const MapRequest& o, bool all) {
  OptionFlags flags;
  if (!o.basis.empty()) flags.basis = ParseBasis(o.basis).option;
  if (all || o.size) flags.size = o.size;
  if (all || o.evaluate) flags.evaluate = o.evaluate;
  if (all || o.review) flags.review = o.review;
  return flags;
}

MapOutcome MapWorkspace(const MapRequest& options, const std::function<void()>& install_dialogs) {
  return MapWorkspace(options, [&](const PreviewView&) { install_dialogs(); });
}

MapOutcome MapWorkspace(const MapRequest& options,
                        const std::function<void(const PreviewView&)>& install_dialogs) {
  if (!options.basis.empty()) ParseBasis(options.basis);
  ApplyCostOptions(options);
  Workspace ws = OpenWorkspace(options.dir);
  const WorkspaceLock lock(ws.dir, ws.dir, options.wait);
  CheckWorkspaceFiles(ws, FileUse::kMapping);
  if (!options.dry_run) GiveWorkspaceAnId(ws);
  const CaseBlocks blocks = ListCaseBlocks(ws, CaseDetail::kMapping);
  std::vector<const CaseBlock*> selection;
  if (options.blocks.empty()) {
    for (const CaseBlock& b : blocks.all()) selection.push_back(&b);
  } else {
    selection = ResolveBlocks(blocks, options.blocks, ws);
  }
  const std::vector<const CaseBlock*> reported = MappableBlocks(blocks, selection);

  std::unique_ptr<ScratchWorkspace> scratch;
  if (options.dry_run) {
    // Everything happens on a copy: the gathering's deletions and the
    // preview file never reach the workspace.
    host::CloseAllRecordFiles();
    scratch = std::make_unique<ScratchWorkspace>(options.dir, "a dry run");
    ws.dir = scratch->dir();
    ActivateWorkspace(ws);
  }
  CtvProject project(0, ws.project.c_str(), ws.scenario.c_str());
  if (!project.IsValid()) {
    throw CommandError("cannot open project " + ws.project + "/" + ws.scenario + " in workspace '" +
                       options.dir + "'");
  }

  const auto shared_earlier = std::make_shared<const NamesByBlock>(EarlierChoicesOf(reported));
  const NamesByBlock& earlier = *shared_earlier;
  // The run reports every block's proposal to the notebook, which the
  // preview shows under the blocks' headings.
  PreviewNotebook notebook;
  std::optional<blockmap::ScopedProposalSink> report_proposals;
  PreviewView view(EarlierChoicePreface(shared_earlier));
  view.brief = options.brief;
  if (options.notes && !options.brief) {
    report_proposals.emplace(&notebook);
    view.notes = &notebook;
  }
  install_dialogs(view);

  const NamesByBlock before = MappedNamesOf(reported);
  MapOutcome outcome;
  {
    // The session's tables hold every block of the run; they go before the
    // report of the whole case is built.
    CtvMap session(nullptr, 0, ws.project.c_str(), ws.scenario.c_str());
    // Named blocks are the session's selection, in the case's own spelling
    // (components are named after it); none maps the whole case.
    CStrList unit_ops;
    if (!options.blocks.empty()) {
      for (const CaseBlock* b : selection) unit_ops.Append(b->name.c_str());
    }
    if (unit_ops.GetLength() > 0) session.SetUnitOps(unit_ops);
    outcome.result = session.DoMapping();
    outcome.sized = session.IsSized() != 0;
    outcome.evaluated = session.IsEvaluated() != 0;
  }
  host::CloseAllRecordFiles();
  ReturnFreedMemory();
  outcome.interrupted = blockmap::InterruptionRequested() &&
                        (blockmap::CurrentRunProgress().interrupted || outcome.result == 0);
  outcome.total = reported.size();
  if (!host::StoreFailure().empty()) {
    // Only what was committed is reported.
    outcome.store_failed = true;
    if (!options.dry_run) outcome.reports = CompareRuns(reported, before);
    // The blocks the commit saved, as the run counted them: what the
    // record files hold after the failure (removed, replaced, half
    // written) cannot tell a saved deletion from a lost mapping.
    outcome.saved = std::min(blockmap::CurrentRunProgress().saved, reported.size());
    return outcome;
  }
  outcome.basis = blockmap::CurrentRunProgress().basis;
  if (options.dry_run && !outcome.interrupted && outcome.result != -1) {
    // The preview as the session wrote it into the scratch copy, each block
    // that gets nothing with its reason.
    const blockmap::ScopedLoad preview(blockmap::kPreviewFile, blockmap::LoadMode::kRead);
    const blockmap::ScopedLoad proc(blockmap::kProcFile, blockmap::LoadMode::kRead);
    const blockmap::ScopedLoad map(blockmap::kMapFile, blockmap::LoadMode::kRead);
    for (PreviewBlock& b : ReadPreviewBlocks(blockmap::kPreviewFile)) {
      PreviewedBlock p;
      std::vector<std::string> proposed;
      if (b.do_not_map) proposed.push_back(blockmap::kDoNotMap);
      for (const PreviewEntry& e : b.entries) proposed.push_back(e.entry);
      p.replaces_choice = ReplacesChoice(earlier, b.name, proposed);
      const CaseBlock* block = blocks.Find(b.name);
      if (b.do_not_map) {
        const blockmap::BlockProposal kept = blockmap::LastMappingKept(
            {b.name, "", b.model, ""}, outcome.basis, "", blockmap::kDoNotMap,
            blockmap::ProposalDetail::kTargets);
        p.status = blockmap::StatusName(kept.status);
        p.reason = kept.reason;
      } else if (b.entries.empty() && block != nullptr) {
        std::tie(p.status, p.reason) = UnmappedStatusOf(project, *block, outcome.basis);
      } else {
        p.status = blockmap::StatusName(blockmap::ProposalStatus::kProposed);
      }
      p.proposed = std::move(b);
      outcome.preview.push_back(std::move(p));
    }
  }
  if (outcome.interrupted) {
    // The batches committed before the stop are kept; the reload marks stay
    // until a run maps the whole selection.
    outcome.saved = std::min(blockmap::CurrentRunProgress().saved, reported.size());
    return outcome;
  }
  // A mapping run ends a pending reload of the case.
  if (outcome.result == 1 && !host::EndMappingRun()) {
    throw CommandError("the blocks were mapped, but the reload marks of workspace '" + ws.dir +
                       "' could not be cleared");
  }
  if (outcome.result == 1) {
    outcome.reports = CompareRuns(reported, before, &earlier);
    // Every block left without components says why, as the proposal model
    // has it under the run's basis.
    const blockmap::ScopedLoad proc(blockmap::kProcFile, blockmap::LoadMode::kRead);
    const blockmap::ScopedLoad map(blockmap::kMapFile, blockmap::LoadMode::kRead);
    for (std::size_t i = 0; i < outcome.reports.size(); ++i) {
      BlockReport& r = outcome.reports[i];
      if (!r.created.empty() || !r.kept.empty() || !r.refreshed.empty()) continue;
      std::tie(r.status, r.reason) =
          UnmappedStatusOf(project, *reported[i], blockmap::CurrentRunProgress().basis);
    }
  }
  return outcome;
}

namespace {

// A dry run's preview as JSON: the basis, and per block what it would get
// (or why nothing), with the unsupported blocks named as the report does.
nlohmann::json DryRunJson(const MapOutcome& outcome) {
  nlohmann::json blocks = nlohmann::json::array();
  std::vector<std::string> unsupported;
  for (const PreviewedBlock& p : outcome.preview) {
    nlohmann::json components = nlohmann::json::array();
    for (const PreviewEntry& e : p.proposed.entries) {
      const std::size_t field = std::min(e.entry.size(), blockmap::kModelField);
      components.push_back({{"name", e.entry},
                            {"model", TrimBlanks(e.entry.substr(0, field))},
                            {"display_name", e.display}});
    }
    blocks.push_back({{"block", p.proposed.name},
                      {"model", p.proposed.model},
                      {"configuration", p.proposed.configuration},
                      {"do_not_map", p.proposed.do_not_map},
                      {"components", components},
                      {"status", p.status},
                      {"reason", p.reason},
                      {"replaces_earlier_choice", p.replaces_choice}});
    if (p.status == blockmap::StatusName(blockmap::ProposalStatus::kUnsupportedModel)) {
      unsupported.push_back(p.proposed.name);
    }
  }
  std::string basis;
  for (const char* label : {"Last Session", "Default", "Automatic Selection",
                            "Default and Simulator Data", "Last Mapping"}) {
    if (ParseBasis(label).basis == outcome.basis) basis = label;
  }
  nlohmann::json warnings = nlohmann::json::array();
  if (!unsupported.empty()) {
    std::string list;
    for (const std::string& n : unsupported) list += (list.empty() ? "" : ", ") + n;
    warnings.push_back("Warning: " + std::to_string(unsupported.size()) +
                       (unsupported.size() == 1 ? " block has" : " blocks have") +
                       " an unsupported simulator model and would get no equipment: " + list);
  }
  return {{"result", "dry run"},
          {"changed", false},
          {"basis", basis},
          {"blocks", blocks},
          {"unsupported", unsupported},
          {"warnings", warnings}};
}

// Where a run on a terminal keeps the preview text while the editor is
// open: a folder of the workspace, so that a text left by a killed run
// stays with it.
std::string PreviewFolder(const std::string& dir) { return (fs::path(dir) / "previews").string(); }

// Whether `path` is a file in `folder`.
bool InFolder(const std::string& path, const std::string& folder) {
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(path, ec);
  const fs::path dir = fs::weakly_canonical(folder, ec);
  return !ec && file.parent_path() == dir;
}

void RunMap(const MapOptions& options) {
  const bool from_file = !options.preview.empty();
  const bool interactive = !options.yes && !options.dry_run && !from_file && OnTerminal();
  const std::string preview_folder = PreviewFolder(options.dir);
  // After a failed write the store refuses the rest of the run; its first
  // message says why, the ones that follow would only repeat it.
  host::SetMessageSink([](const std::string& text) {
    static bool failed = false;
    if (failed) return;
    failed = !host::StoreFailure().empty();
    std::cerr << "blockmap: " << blockmap::ShownText(text) << '\n';
  });
  std::ostringstream discarded;
  const InterruptOnSignals interrupt_on_signals;
  std::optional<ProgressLine> progress_line(std::in_place);
  MapOptions request = options;
  request.notes = (options.dry_run && !options.json) || interactive;
  const MapOutcome outcome = MapWorkspace(request, [&](const PreviewView& view) {
    // A text an earlier run left (its editor killed, or kept after an
    // error) is said, with the way to take it back.
    for (const std::string& kept : KeptPreviewTexts(preview_folder)) {
      if (from_file && InFolder(options.preview, preview_folder) &&
          fs::equivalent(kept, options.preview)) {
        continue;
      }
      std::cerr << "blockmap: a preview text an earlier run left is kept in " << kept
                << "; `blockmap map " << options.dir << " --preview " << kept
                << "` takes it back\n";
    }
    if (from_file) {
      InstallPreviewFileDialogs(FlagsOf(options, true), options.preview);
    } else if (options.dry_run) {
      // With --json the options and the preview come as JSON afterwards.
      InstallDryRunDialogs(FlagsOf(options, options.yes || !OnTerminal()),
                           options.json ? discarded : std::cout, view);
    } else if (interactive) {
      InstallTerminalDialogs(FlagsOf(options, false), view, preview_folder);
    } else {
      InstallAnsweredDialogs(FlagsOf(options, true));
    }
  });
  progress_line.reset();
  RouteHostMessages();
  if (outcome.store_failed && !options.dry_run) {
    std::cout << "Saved the mapping of " << outcome.saved << " of " << outcome.reports.size()
              << " blocks; the rest was not saved.\n";
    throw ReportedError();
  }
  StopOnStoreFailure();

  if (outcome.interrupted) {
    std::cerr << "Interrupted: saved the mapping of " << outcome.saved << " of " << outcome.total
              << " blocks; run `blockmap map " << options.dir << "` again to finish\n";
    throw CLI::RuntimeError(kExitInterrupted);
  }
  if (options.dry_run) {
    if (options.json) {
      std::cout << DumpJson(DryRunJson(outcome)) << '\n';
      return;
    }
    std::cout << "Dry run: nothing in workspace '" << options.dir << "' was changed.\n";
    return;
  }
  if (outcome.result == -1) {
    std::cerr << "blockmap: no block of the selection can be mapped\n";
    throw CLI::RuntimeError(kExitNothingMappable);
  }
  if (outcome.result == 0 && from_file) {
    throw CommandError("the preview text " + options.preview + " was not taken; nothing mapped");
  }
  if (outcome.result == 0) {
    if (!interactive) throw CommandError("the mapping could not be committed");
    std::cerr << "blockmap: cancelled; nothing mapped\n";
    throw CLI::RuntimeError(kExitCancelled);
  }
  const std::vector<std::string> components =
      outcome.sized ? ReportedComponents(outcome.reports) : std::vector<std::string>();
  if (options.json) {
    nlohmann::json report = MapReportJson(outcome.reports, "mapped");
    if (outcome.sized) report["estimate"] = EstimatesJson(components);
    std::cout << report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    PrintReport(std::cout, outcome.reports);
    if (outcome.sized) PrintEstimates(std::cout, components);
  }
  // A kept text taken back is done with.
  if (from_file && InFolder(options.preview, preview_folder)) {
    std::error_code ec;
    fs::remove(options.preview, ec);
  }
}

}  // namespace

void AddMapCommand(CLI::App& app) {
  auto options = std::make_shared<MapOptions>();
  CLI::App* cmd = app.add_subcommand(
      "map",
      "Map blocks of the case to equipment components in a mapping session: the options, a "
      "preview you can edit, then the commit (every block when none is named). Exit status: 0 "
      "mapped, 1 error, 3 cancelled, 4 no block of the selection can be mapped, 130 interrupted "
      "(SIGINT or SIGTERM: the blocks committed so far are kept)");
  cmd->add_option("DIR", options->dir, "Workspace directory made by init")->required();
  cmd->add_option("BLOCK", options->blocks,
                  "Blocks to map; a hierarchy block stands for its members");
  cmd->add_flag("--yes,-y", options->yes,
                "Map without asking: the options below decide, the preview is taken as proposed "
                "(also when standard input or output is not a terminal)");
  cmd->add_option(
      "--basis", options->basis,
      "What the proposal is based on, in any letter case: \"Default and Simulator "
      "Data\" (the usual start), \"Default\", \"Last Mapping\" (keeps what was mapped), "
      "\"Last Session\" or \"Automatic Selection\" (propose nothing)");
  cmd->add_flag("--size", options->size, "Size the mapped components afterwards");
  cmd->add_flag("--evaluate", options->evaluate, "Evaluate them after sizing");
  cmd->add_flag("--review", options->review,
                "Review the sizing selection before sizing: a list of the components with their "
                "sizes, where numbers leave components out");
  cmd->add_option("--cost-year", options->cost_year,
                  "Cost-index year of the evaluation (default: the setting \"CostIndexYear\", "
                  "else the latest year of the cost data)");
  cmd->add_option("--above-range", options->above_range,
                  "A size above a correlation's range: split into parallel units (the default) "
                  "or scaled from the range's end")
      ->transform(CLI::IsMember({"parallel", "scale"}, CLI::ignore_case));
  cmd->add_flag("--brief", options->brief,
                "Show the preview without the comments on each block's data, reasons and "
                "alternatives");
  cmd->add_flag("--dry-run", options->dry_run,
                "Show the options and the preview and change nothing in the workspace");
  cmd->add_flag("--json", options->json, "Print the report as JSON");
  cmd->add_option("--preview", options->preview,
                  "Take the preview from this text (one an earlier run kept, edited or not) "
                  "instead of the editor: it is read and checked as the editor's text, and the "
                  "options are answered as with --yes")
      ->check(CLI::ExistingFile)
      ->excludes("--dry-run");
  AddWaitOption(cmd, &options->wait);
  cmd->callback([options] { RunCommand([&] { RunMap(*options); }); });
}

}  // namespace blockmap_cli
