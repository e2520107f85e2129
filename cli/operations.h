// The workspace commands' work as functions that return what they did,
// without printing it: the command prints their results, the Python module
// hands them to Python. Each takes the workspace directory as the user gave
// it, activates it, and throws CommandError (or ReportedError after a store
// failure, whose message went to the host's message function).
#ifndef BLOCKMAP_CLI_OPERATIONS_H_
#define BLOCKMAP_CLI_OPERATIONS_H_

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli/dialogs.h"
#include "cli/mapping_table.h"
#include "cli/workspace.h"
#include "cli/workspace_lock.h"
#include "host/case_import.h"
#include "host/reload.h"
#include "records/equipment.h"

namespace blockmap_cli {

// ---- init ----

struct InitRequest {
  std::string dir;
  std::string case_file;
  std::string project = kDefaultProject;
  std::string scenario = kDefaultScenario;
  double wait = kDefaultWaitSeconds;
};

struct InitResult {
  Workspace ws;  // its dir is the absolute directory
  host::CaseImportSummary summary;
  std::size_t blocks = 0;
};

// Makes the workspace `dir` from the case file, as `blockmap init` does.
InitResult InitWorkspace(const InitRequest& request);

// ---- map ----

struct MapRequest {
  std::string dir;
  std::vector<std::string> blocks;  // none: the whole case
  std::string basis;                // a basis label; empty: the options' own
  bool yes = false, size = false, evaluate = false, review = false;
  bool dry_run = false;  // the session runs on a scratch copy of the workspace
  bool json = false;
  // The preview shows each block's proposal (what the rules read, why, the
  // alternatives): the run reports its proposals to a notebook for the
  // preview dialogs. Off, or with `brief`, the preview shows the blocks only.
  bool notes = false;
  bool brief = false;
  double wait = kDefaultWaitSeconds;
  int cost_year = 0;        // the evaluation's cost-index year; 0: the setting or the latest
  std::string above_range;  // "parallel" or "scale"; empty: the setting
  std::string preview;      // a preview text to take instead of the editor's (the command's)
};

// What the run did to one block's components.
struct BlockReport {
  std::string block;
  std::string model;
  std::vector<std::string> created, kept, refreshed, deleted;
  bool replaces_choice = false;  // what its last mapping recorded is replaced
  // A block left without components: why (UnmappedStatus, mapping_table.h).
  std::string status, reason;
};

// A block as a dry run's preview proposes it, with why it gets nothing
// when it gets nothing, and whether the proposal replaces its earlier
// choice.
struct PreviewedBlock {
  PreviewBlock proposed;
  std::string status, reason;  // status "proposed" when it gets components
  bool replaces_choice = false;
};

struct MapOutcome {
  int result = 0;  // DoMapping's: 1 committed, 0 cancelled or failed, -1 nothing mappable
  bool store_failed = false;  // a write failed: `saved` blocks were committed
  // The run stopped at a request (blockmap::RequestInterruption, as the
  // command's SIGINT does): `saved` of the `total` blocks were committed.
  bool interrupted = false;
  std::size_t saved = 0, total = 0;
  std::vector<BlockReport> reports;
  bool sized = false;  // the session sized (and evaluated) the components
  bool evaluated = false;
  std::vector<PreviewedBlock> preview;  // a dry run's: the preview as proposed
  int basis = 0;                        // the VRX_MAP_BASIS the run proposed on
};

// The components the run left on the reported blocks, in block order.
std::vector<std::string> ReportedComponents(const std::vector<BlockReport>& reports);

// Runs a mapping session on the workspace (on a scratch copy with
// `dry_run`). `install_dialogs` is called once the session's workspace is
// active and installs the host's options and preview dialogs for the run.
// A committed run ends a pending reload of the case.
MapOutcome MapWorkspace(const MapRequest& request, const std::function<void()>& install_dialogs);
// As above; `install_dialogs` gets what the preview dialogs show besides the
// blocks: the preface (comment lines naming the blocks whose proposal
// replaces what their last mapping recorded, to put first) and, with
// `notes`, the run's proposal notes.
MapOutcome MapWorkspace(const MapRequest& request,
                        const std::function<void(const PreviewView&)>& install_dialogs);

// The options as the request gives them: with `all`, every flag answers (a
// missing one is "no"); otherwise only those given change the dialog's
// values. Throws CommandError for an unknown basis.
OptionFlags FlagsOf(const MapRequest& request, bool all);

// The report as `map --json` prints it; `result` is "mapped" or the like.
nlohmann::json MapReportJson(const std::vector<BlockReport>& reports, const char* result);

// ---- delete ----

struct DeleteOutcome {
  std::vector<std::pair<std::string, std::size_t>> deleted;  // block, components deleted
  std::vector<std::string> not_mapped;                       // named blocks that had none
};

// Deletes the mappings of `blocks` (or of every block with `all`) with their
// components, as `blockmap delete` does.
DeleteOutcome DeleteMappings(const std::string& dir, const std::vector<std::string>& blocks,
                             bool all, double wait);

// ---- reload ----

struct ReloadRequest {
  std::string dir;
  std::string case_file;
  bool repremap = false;
  bool dry_run = false;  // reloads a scratch copy: the workspace is not changed
  double wait = kDefaultWaitSeconds;
};

using BlockComponents = std::vector<std::pair<std::string, std::vector<std::string>>>;

struct ReloadOutcome {
  Workspace ws;
  host::ReloadReport blocks;
  BlockComponents deleted;           // blocks whose mappings went, with their components
  std::vector<std::string> treated;  // components disconnected and resized (done, not asked)
  std::string unreachable;           // a mapped name that names no component
  bool sizing_costing = false;       // neither disconnected nor resized
  bool repremap = false;
  std::vector<std::pair<std::string, std::string>> premapped;  // block, configuration
  int post_reload = 0;                                         // PostReload's result
  std::size_t mapped_blocks = 0;  // blocks with components before the reload
  bool dry_run = false;           // what a reload would do; nothing was changed
};

// Reloads the case and repairs the mappings, as `blockmap reload` does.
// The outcome is returned even when a mapping names a missing component
// (`unreachable`); the caller reports that as the failure it is.
ReloadOutcome ReloadWorkspace(const ReloadRequest& request);

// When the reload would delete the mappings of more than half of the
// mapped blocks (learnt from a dry run), the sentence that says so ("the
// reload would delete the mappings of 3 of 4 mapped blocks (5
// components)"); "" otherwise. A caller asks before it goes ahead.
std::string BigDeletionOf(const ReloadRequest& request);

// The outcome as `reload --json` prints it.
nlohmann::json ReloadJson(const ReloadOutcome& outcome, const std::string& case_file);

// The failure text for an outcome whose repair stopped at a missing
// component, or "".
std::string ReloadFailure(const ReloadOutcome& outcome);

// ---- explain ----

// How a block's proposal comes about, as `explain --json` prints it.
nlohmann::json ExplainJson(const std::string& dir, const std::string& block,
                           const std::string& basis);

// ---- export ----

// The mapping table in `format` ("csv" or "json"), as `blockmap export`
// writes it.
std::string ExportText(const std::string& dir, const std::string& format, bool raw);

// The export's table as the CSV holds it: the header, then one row per
// component and one per block without components.
std::vector<std::vector<std::string>> ExportTable(const std::vector<BlockRow>& rows);

// ---- codes ----

// The equipment codes whose code, category or description holds `pattern`
// (or whose code matches it with * and ?), from the catalogue `workspace`
// has installed with its project's own codes, or from the host's data
// directory when `workspace` is empty; as `blockmap codes` lists them.
std::vector<blockmap::EquipmentCode> ListCodes(const std::string& pattern,
                                               const std::string& workspace);
// The codes as `blockmap codes --json` prints them.
nlohmann::json CodesJson(const std::vector<blockmap::EquipmentCode>& codes);

// ---- show ----

// The whole document `show --json` prints.
std::string MappingJsonText(const std::string& dir);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_OPERATIONS_H_
