// blockmap reload DIR --case NEW [--repremap] [--json]: reloads the
// workspace's simulation case from a new version of the case file, repairs
// the mappings (stale ones deleted with their components, the rest
// disconnected and resized) and, with --repremap, premaps the configuration
// blocks again; then reports what changed.
#include "blockmap/reload.h"

#include <unistd.h>

#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "blockmap/text.h"
#include "cli/commands.h"
#include "cli/held_load.h"
#include "cli/mapping_table.h"
#include "cli/operations.h"
#include "cli/output_file.h"
#include "cli/preview_text.h"
#include "cli/scratch_workspace.h"
#include "cli/workspace_lock.h"
#include "host/lists.h"
#include "host/project.h"
#include "host/reload.h"
#include "host/services.h"
#include "host/settings.h"
#include "host/store.h"

namespace blockmap_cli {

namespace {

// Adds the two switches that only the command line needs. ReloadWorkspace and BigDeletionOf take
// the ReloadRequest base, so neither the output format nor the consent can influence the reload
// itself.
struct ReloadOptions : ReloadRequest {
  bool json = false;
  bool yes = false;
};


using Mapping = BlockComponents;

// Every block's current mapping, whole, in record order.
Mapping ReadMappedNames(const CtvProject& project) {
  // The two lists run in parallel: slot i of one holds a block name, slot i of the other the
  // delimited list of its components. A block whose list is empty is left out, so the size of the
  // result counts only blocks that really have components. A missing object gives an empty
  // mapping.
  CtvGenericObject object(project.UserInstance(), "projmap", "Mapped Names (Source-TALVEK)", 0);
  CStrList blocks, names;
  if (object.IsValid()) object.LoadAllSlots(blocks, names, 0, 0);
  Mapping mapping;
  for (int i = 0; i < blocks.GetLength(); ++i) {
    std::vector<std::string> components = blockmap::SplitListSkipEmpty(names.GetTextAt(i));
    if (!components.empty()) mapping.emplace_back(blocks.GetTextAt(i), std::move(components));
  }
  return mapping;
}

using Outcome = ReloadOutcome;

// The host's resize requests, by component: how many each has had.
std::map<std::string, std::string> ResizeRequests(const CtvProject& project) {
  // The counts stay text because callers only ask whether a count differs from an earlier reading.
  // A missing object gives an empty map, which reads as no requests so far.
  CtvGenericObject object(project.UserInstance(), "proj", "Resized Equipments", 0);
  CStrList names, counts;
  if (object.IsValid()) object.LoadAllSlots(names, counts, 0, 0);
  std::map<std::string, std::string> requests;
  for (int i = 0; i < names.GetLength(); ++i) requests[names.GetTextAt(i)] = counts.GetTextAt(i);
  return requests;
}

// The components PostReload disconnected and resized: the mapped ones,
// in order, that got a resize request now (the walk stops at a mapped name
// that names no component, which is noted).
void ListTreated(CtvProject& project, const Mapping& after,
                 const std::map<std::string, std::string>& requests_before, Outcome* outcome) {
  // Compares two readings of the request counts. A component at "1" before and "2" now was
  // treated, one at "2" both times was not, and one with no earlier entry counts as treated as
  // soon as it has a count.
  const std::map<std::string, std::string> requests = ResizeRequests(project);
  for (const auto& [block, components] : after) {
    for (const std::string& name : components) {
      if (!CtvProjectObject(name.c_str(), kTvClassComponent, &project, 0).IsValid()) {
        // Leaves both loops, so components of later blocks are not listed either. ReloadFailure
        // later turns the noted name into the command's error.
        outcome->unreachable = name;
        return;
      }
      const auto now = requests.find(name);
      const auto then = requests_before.find(name);
      if (now != requests.end() && (then == requests_before.end() || then->second != now->second)) {
        outcome->treated.push_back(name);
      }
    }
  }
}

void PrintNames(const char* label, const std::vector<std::string>& names) {
  // An empty list prints nothing, not even its label, so callers need not check first.
  if (names.empty()) return;
  std::cout << "  " << label;
  for (std::size_t i = 0; i < names.size(); ++i) std::cout << (i == 0 ? " " : ", ") << names[i];
  std::cout << '\n';
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void PrintText(const Workspace& ws, const ReloadOptions& options, const Outcome& o) {
  const ShownOutput shown(std::cout);
  const host::ReloadReport& b = o.blocks;
  if (o.dry_run) {
    std::cout << "Dry run: reloading the case of workspace '" << ws.dir << "' from '"
              << options.case_file << "' would change this.\n";
  } else {
    std::cout << "Reloaded the case of workspace '" << ws.dir << "' from '" << options.case_file
              << "'.\n";
  }
  std::cout << "Blocks: " << b.added.size() << " added, " << b.removed.size() << " removed, "
            << b.renamed.size() << " renamed, " << b.topology_changed.size()
            << " with changed topology.\n";
  PrintNames("added:", b.added);
  PrintNames("removed:", b.removed);
  std::vector<std::string> renamed;
  for (const auto& [from, to] : b.renamed) renamed.push_back(from + " -> " + to);
  PrintNames("renamed:", renamed);
  PrintNames("topology changed:", b.topology_changed);

  std::size_t components = 0;
  for (const auto& entry : o.deleted) components += entry.second.size();
  std::cout << (o.dry_run ? "Mappings that would be deleted: " : "Mappings deleted: ")
            << Count(o.deleted.size(), "block", "blocks") << ", "
            << Count(components, "component", "components") << '\n';
  for (const auto& [block, names] : o.deleted) PrintNames((block + ":").c_str(), names);
  // ReloadWorkspace does not fill the treated list in this case, so a count of 0 would say less
  // than the reason does.
  if (o.sizing_costing) {
    std::cout << "Sizing costing is on: no component was disconnected or resized.\n";
  } else {
    std::cout << (o.dry_run ? "Would be disconnected and resized: " : "Disconnected and resized: ")
              << Count(o.treated.size(), "component", "components") << '\n';
  }
  if (options.repremap) {
    std::cout << "Premapped again: " << Count(o.premapped.size(), "configuration", "configurations")
              << '\n';
    for (const auto& [block, configuration] : o.premapped) {
      std::cout << "  " << block << ": " << configuration << '\n';
    }
  }
  // The hint about the next command belongs to a real reload only, since after a dry run the
  // workspace still holds the old case.
  if (o.dry_run) {
    std::cout << "Dry run: nothing in workspace '" << ws.dir << "' was changed.\n";
    return;
  }
  std::cout << "Next: blockmap map " << ws.dir << '\n';
}

}  // namespace

nlohmann::json ReloadJson(const ReloadOutcome& o, const std::string& case_file) {
  // The outcome carries the workspace the person named, even for a dry run that worked on a copy,
  // so the scratch directory does not show up in the report.
  nlohmann::json out = WorkspaceJson(o.ws);
  out["case"] = case_file;
  nlohmann::json renamed = nlohmann::json::array();
  for (const auto& [from, to] : o.blocks.renamed) renamed.push_back({{"from", from}, {"to", to}});
  out["blocks"] = {{"added", o.blocks.added},
                   {"removed", o.blocks.removed},
                   {"renamed", renamed},
                   {"topology_changed", o.blocks.topology_changed}};
  nlohmann::json deleted = nlohmann::json::array();
  for (const auto& [block, names] : o.deleted) {
    deleted.push_back({{"block", block}, {"components", names}});
  }
  out["deleted"] = deleted;
  out["sizing_costing"] = o.sizing_costing;
  out["dry_run"] = o.dry_run;
  out["mapped_blocks"] = o.mapped_blocks;
  // Both keys come from the one treated list, which is recognised by the resize requests; the
  // disconnecting is not tracked separately.
  out["disconnected"] = o.treated;
  out["resized"] = o.treated;
  // The key is present only when premapping was asked for. An empty array therefore means that it
  // ran and premapped nothing, while a missing key means that it was not requested.
  if (o.repremap) {
    nlohmann::json premapped = nlohmann::json::array();
    for (const auto& [block, configuration] : o.premapped) {
      premapped.push_back({{"block", block}, {"configuration", configuration}});
    }
    out["premapped"] = premapped;
  }
  return out;
}

std::string ReloadFailure(const ReloadOutcome& outcome) {
  // Gives a text only when PostReload returned 0 and ListTreated met a mapped name without a
  // component. By then the reload has already landed, so the text describes an incomplete repair
  // and not an undone reload.
  if (outcome.post_reload != 0 || outcome.unreachable.empty()) return "";
  return "a mapping names the component '" + outcome.unreachable +
         "', which does not exist: the components after it were neither disconnected nor resized";
}

// Works by comparison: it reads the mappings and resize counts, runs the reload and repair, reads
// both again and derives the outcome from the differences. The lock is a local, so it is held
// until the return, for a dry run too, which keeps other writers out while the copy is made.
ReloadOutcome ReloadWorkspace(const ReloadRequest& options) {
  Workspace ws = OpenWorkspace(options.dir);
  // A writer: one at a time, on whole record files and the host's data.
  const WorkspaceLock lock(ws.dir, ws.dir, options.wait);
  CheckWorkspaceFiles(ws, FileUse::kMapping);
  // Skipped for a dry run, which must leave every file of the workspace as it was.
  if (!options.dry_run) GiveWorkspaceAnId(ws);
  // Declared out here so that the copy outlives the branch that makes it: everything below,
  // including the second reading of the mappings, uses it. Being declared before the project, it
  // is also destroyed after it.
  std::unique_ptr<ScratchWorkspace> scratch;
  if (options.dry_run) {
    // The reload and its repair run on a copy; the workspace stays as it is.
    host::CloseAllRecordFiles();
    scratch = std::make_unique<ScratchWorkspace>(ws.dir, "a dry run");
    // Only the directory changes; project and scenario keep their names, so the code below is the
    // same for a dry run and a real one. The variable ws still names the original.
    ActivateWorkspace({scratch->dir(), ws.project, ws.scenario});
  }
  CtvProject project(0, ws.project.c_str(), ws.scenario.c_str());
  CheckProject(project, ws);

  // Both readings must come before ReloadCase. Once the repair has run, the deleted mappings and
  // the earlier counts can no longer be read from the project.
  const Mapping before = ReadMappedNames(project);
  const std::map<std::string, std::string> requests_before = ResizeRequests(project);
  Outcome outcome;
  outcome.ws = ws;
  outcome.dry_run = options.dry_run;
  outcome.mapped_blocks = before.size();
  outcome.repremap = options.repremap;
  outcome.sizing_costing = GetSizingCosting() != 0;
  int result = 0;
  // The list of premaps can already hold entries from earlier work in this process, so its length
  // now marks where this run's begin. With 3 entries here and 5 afterwards, the outcome gets the
  // last two.
  const std::size_t premaps_before = host::Premaps().size();
  {
    // The reload and the repair are one transaction across the scenario's
    // record files: they land whole or not at all.
    std::vector<HeldLoads::FileMode> files = MappingRunFiles();
    files.emplace_back("dispmap", blockmap::LoadMode::kUpdate);
    HeldLoads loads(files);
    std::string error;
    // The order matters: the repair acts on the blocks of the new case, and premapping uses that
    // case's data, so both follow a successful load. A bad case file throws from inside the scope,
    // before either has run.
    if (!host::ReloadCase(options.case_file, &outcome.blocks, &error)) {
      throw CommandError(error, ErrorKind::kCaseFile);
    }
    result = PostReload(&project);
    // The status window stays open when sizing costing stops the repair.
    if (outcome.sizing_costing) status_close();
    if (options.repremap) do_repremap(&project);
  }
  // Comes after the held loads have gone out of scope and before anything is read back, so a store
  // failure ends the command instead of being reported as a finished reload.
  StopOnStoreFailure();
  const std::vector<std::pair<std::string, std::string>> premaps = host::Premaps();
  outcome.premapped.assign(premaps.begin() + static_cast<std::ptrdiff_t>(premaps_before),
                           premaps.end());

  const Mapping after = ReadMappedNames(project);
  // A block counts as deleted when no entry of the new reading has its name, ignoring case. The
  // entry is copied from the first reading, since that is where its components are still listed. A
  // block that keeps some components is not listed.
  for (const auto& entry : before) {
    bool kept = false;
    for (const auto& now : after) kept = kept || blockmap::EqualsNoCase(now.first, entry.first);
    if (!kept) outcome.deleted.push_back(entry);
  }
  if (!outcome.sizing_costing) ListTreated(project, after, requests_before, &outcome);
  outcome.post_reload = result;
  return outcome;
}

// Finds out by running the whole reload as a dry run, so the figures come from the same code as
// the real one. Returns "" when no question is needed, otherwise the sentence to show, without a
// closing full stop because callers continue it.
std::string BigDeletionOf(const ReloadRequest& request) {
  ReloadRequest probe = request;
  probe.dry_run = true;
  // The probe's stages are not shown: the reload that follows shows its own.
  host::SetStatusSink([](int, int, const std::string&) {});
  const ReloadOutcome would = ReloadWorkspace(probe);
  host::SetStatusSink(nullptr);
  // Doubling the count avoids the rounding of an integer division. With 15 mapped blocks, 7
  // deletions pass (14 <= 15) and 8 do not (16 > 15). Exactly half passes, and so does a workspace
  // with no mapped blocks (0 <= 0).
  if (would.deleted.size() * 2 <= would.mapped_blocks) return "";
  std::size_t components = 0;
  for (const auto& entry : would.deleted) components += entry.second.size();
  return "the reload would delete the mappings of " + std::to_string(would.deleted.size()) +
         " of " + std::to_string(would.mapped_blocks) + " mapped blocks (" +
         Count(components, "component", "components") + ")";
}

namespace {

// Exit status of a reload the person declined (as map's cancelled run).
constexpr int kExitCancelled = 3;

// Both ends must be terminals: with the report redirected to a file, the command refuses instead
// of asking, even if someone is at the keyboard.
bool OnTerminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

// A reload that would delete the mappings of more than half of the mapped
// blocks goes ahead only when the person says so: asked on a terminal,
// --yes otherwise. What it would do is learnt from a dry run first.
void ConfirmBigDeletion(const ReloadOptions& options) {
  // With --yes the probing run is skipped as well, so the reload's work is done once and not
  // twice.
  if (options.yes || options.dry_run) return;
  const std::string what = BigDeletionOf(options);
  if (what.empty()) return;
  if (!OnTerminal()) {
    throw CommandError(what + "; run it again with --yes to go ahead (--dry-run shows what would "
                              "change)");
  }
  // The question goes to stderr, which keeps stdout for the report alone. The probe's lock was
  // released when it returned, so no lock is held while the person thinks.
  std::cerr << "blockmap: " << what << ".\nReload anyway? [y/N] " << std::flush;
  std::string answer;
  // Anything but a clear yes declines: an empty line, other words, end of input or a read that
  // fails. Case and surrounding blanks do not matter, so " YES " is accepted.
  if (std::getline(std::cin, answer) &&
      (blockmap::EqualsNoCase(TrimBlanks(answer), "y") ||
       blockmap::EqualsNoCase(TrimBlanks(answer), "yes"))) {
    return;
  }
  std::cerr << "blockmap: cancelled; nothing changed\n";
  throw CLI::RuntimeError(kExitCancelled);
}

void RunReload(const ReloadOptions& options) {
  ConfirmBigDeletion(options);
  const ReloadOutcome outcome = ReloadWorkspace(options);
  if (options.json) {
    std::cout << DumpJson(ReloadJson(outcome, options.case_file)) << '\n';
  } else {
    PrintText(outcome.ws, options, outcome);
  }
  // Checked after the report is printed, so the person sees what was changed even though the
  // command then fails.
  if (const std::string failure = ReloadFailure(outcome); !failure.empty()) {
    throw CommandError(failure);
  }
}

}  // namespace

void AddReloadCommand(CLI::App& app) {
  // Parsing fills these fields through references after this function has returned. The callback's
  // copy of the shared pointer keeps them alive until then.
  auto options = std::make_shared<ReloadOptions>();
  CLI::App* cmd = app.add_subcommand(
      "reload",
      "Reload the case from a new version of the case file and repair the mappings: the "
      "mappings of removed and re-connected blocks are deleted with their components, the "
      "other components are disconnected and resized");
  cmd->add_option("DIR", options->dir, "Workspace directory made by init")->required();
  cmd->add_option("--case", options->case_file,
                  "The new version of the simulation case (JSON case file or DWSIM flowsheet)")
      ->required();
  cmd->add_flag("--repremap", options->repremap,
                "Premap the configuration blocks (columns) again with the new case's data");
  cmd->add_flag("--json", options->json, "Report what changed as JSON");
  cmd->add_flag("--dry-run", options->dry_run,
                "Show what the reload would change (blocks added, removed, renamed, re-connected; "
                "mappings and components deleted) and change nothing");
  cmd->add_flag("--yes,-y", options->yes,
                "Go ahead without asking when the reload would delete the mappings of more than "
                "half of the mapped blocks (asked on a terminal, refused otherwise)");
  AddWaitOption(cmd, &options->wait);
  cmd->callback([options] { RunCommand([&] { RunReload(*options); }); });
}

}  // namespace blockmap_cli
