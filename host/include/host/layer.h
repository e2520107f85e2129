// Controls of our host layer that the real host keeps inside: where record
// files live, the current project and scenario, message sinks, dialog
// handlers, settings, case import and the host's data. The command-line
// tool and the tests use these; the mapping module never does.
#ifndef BLOCKMAP_HOST_LAYER_H_
#define BLOCKMAP_HOST_LAYER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/win.h"

namespace host {

// ---- Record files (store layer) --------------------------------------------

// The directory where plain record-file types and relative file paths
// resolve. Default: the process's current directory at first use.
void SetStoreDirectory(const std::string& dir);
std::string StoreDirectory();
// Full path of the record file of `type` ("<dir>/<type>.rmq"; a type with a
// separator is a path without extension, '\' counting as a separator).
std::string RecordFilePath(const std::string& type);
// Resolves a file path as the host's file functions do (relative paths in
// the store directory, '\' as a separator).
std::string ResolvePath(const std::string& path);
// Commits and closes every open record file and forgets all loads (for
// tests and for switching scenarios). Cached connections are closed.
void CloseAllRecordFiles();
// Current load count of a type (0 when not loaded).
int LoadCount(const std::string& type);
// The first failure of the store since ClearStoreFailure, as reported to
// the message function: a failed write or commit, a read that met damage,
// a file that is not a record file. Empty when there was none. The record
// functions give their failure values; this tells a command that work was
// lost, so that it stops instead of reporting success. Of the failed
// writes, commits and reads only this first one reaches the message
// function (those after it are most often its consequences); each file that
// is not a record file is named once.
std::string StoreFailure();
void ClearStoreFailure();
// Checks the record file of `type` thoroughly without changing it: format
// marker, schema and SQLite's quick check of every page. True for a record
// file, an empty one, or a missing one unless `must_exist`; else false with
// `error` naming the file and the fault.
bool CheckRecordFile(const std::string& type, bool must_exist, std::string* error);
// Writes the objects of a record-file JSON text into the record file of
// `type` (see docs/record-files.md for the format: objects in order, each
// with a name, an optional attribute and its slots in order; a slot value is
// a text, a number, {"value": n, "units": u} or an array of texts). With
// `replace`, the file's existing objects are removed first. On a bad text
// returns false, writes nothing and sets `error` (naming `source`, the line
// and column or the field).
bool LoadRecordsJson(const std::string& type, const std::string& json, const std::string& source,
                     bool replace, std::string* error);
// The inverse of LoadRecordsJson: every object of the record file of `type`
// as record-file JSON (objects in order, slots in order). Reads only; the
// file is never changed. Returns false with `error` set (naming the file)
// when the file is missing, damaged or not a record file.
bool DumpRecordsJson(const std::string& type, std::string* json, std::string* error);

// ---- Messages ------------------------------------------------------------------

// Where m_printf, MessageBoxA and damaged-file reports go. Default: stderr.
// Passing an empty function restores the default.
using MessageSink = std::function<void(const std::string& text)>;
void SetMessageSink(MessageSink sink);
void Message(const std::string& text);

// Where the status window's lines go (percent, line, text). Default: one
// progress line on stderr when it is a terminal, else nothing.
using StatusSink = std::function<void(int percent, int line, const std::string& text)>;
void SetStatusSink(StatusSink sink);
// Sends one status event to the sink (or the default drawing).
void Status(int percent, int line, const std::string& text);

// ---- Workspace, project and scenario ------------------------------------------------

// A workspace directory holds projects; a scenario's directory
// "<workspace>/<project>/<scenario>" is the store directory of its record
// files.
void SetWorkspace(const std::string& dir);
std::string Workspace();
// Creates the project's scenario directory with its areas record when
// missing. Returns false with `error` set on failure.
bool CreateScenario(const std::string& project, const std::string& scenario, std::string* error);
bool ScenarioExists(const std::string& project, const std::string& scenario);
std::string ScenarioDirectory(const std::string& project, const std::string& scenario);
// Makes the scenario current: the store directory becomes its directory.
void SetCurrentProjectScenario(const std::string& project, const std::string& scenario);
std::string CurrentProject();
std::string CurrentScenario();

// ---- Dialog handlers -------------------------------------------------------------------

using OptionsDialogHandler = std::function<int(HWND window, const char* title, void* options)>;
using PreviewEditorHandler =
    std::function<int(HWND window, std::uint32_t user_instance, const char* type, int flag)>;
using SelectionDialogHandler = std::function<int(HWND window, int dialog_id)>;
void SetOptionsDialogHandler(OptionsDialogHandler handler);
void SetPreviewEditorHandler(PreviewEditorHandler handler);
void SetSelectionDialogHandler(SelectionDialogHandler handler);

// What the host's selection list and property system hold, for tests: the
// (component, display name) pairs added to the selected-component list, in
// order, and the nesting depth of st_prop_Initialize_api_init calls.
std::vector<std::pair<std::string, std::string>> SelectedProjectComponents();
int PropertySystemDepth();
// The (block, configuration) pairs that the host's premap operation
// premapped in this process, in order.
std::vector<std::pair<std::string, std::string>> Premaps();

// ---- Settings ------------------------------------------------------------------------------

// Per-user settings file (default "$HOME/.config/blockmap/settings.json").
void SetSettingsFile(const std::string& path);
// Overrides a number setting for this process ("Settings\\Process",
// "MapUnsupportedModels").
void SetSettingNumber(const std::string& section, const std::string& name, std::uint32_t value);
void ClearSettingOverrides();
// Overrides an installation directory ("SystemCacheDir", "SourceDir").
void SetInstallDir(const std::string& name, const std::string& dir);
// Overrides the host's reload indicator (CtvArchivedScenario::GetReloadParam)
// and the sizing-costing setting (GetSizingCosting, else the per-user
// setting "Settings\\Process" "SizingCosting"), for tests.
void SetReloadParam(int value);
void SetSizingCosting(int value);

// ---- Case files and the host's data ---------------------------------------------------------

// What an import brought in, for the user. For a JSON case file only
// `format` is set; for a DWSIM flowsheet, the rest too.
struct CaseImportSummary {
  struct UnitOps {
    std::string dwsim_class;  // "Compressor", "DistillationColumn", ...
    std::string model;        // the simulator model the blocks became
    bool supported = true;    // false: a model the default-mapping table does not know
    int count = 0;
  };
  std::string format;                // "JSON case file", "DWSIM flowsheet (zip)", ...
  std::vector<UnitOps> unit_ops;     // by class and model, in first-seen order
  int material_streams = 0;
  int energy_streams = 0;
  std::vector<std::pair<std::string, int>> left_out;  // class, count (solver blocks)
};

// Imports a case file into the current scenario ("proc" and the areas of
// "proj"): a JSON case file (docs/case-format.md) or a DWSIM flowsheet
// (.dwxmz zip or .dwxml XML), told apart by content. On a bad file returns
// false, imports nothing and sets `error` to one line naming the file and
// what is wrong (the line and column, or the field or object).
bool ImportCaseFile(const std::string& path, std::string* error,
                    CaseImportSummary* summary = nullptr);
// The same from the file's bytes; `name` stands for the file in messages
// (and names the flowsheet of a DWSIM file).
bool ImportCaseText(const std::string& text, const std::string& name, std::string* error,
                    CaseImportSummary* summary = nullptr);

// What a reload changed, block by block, in case order.
struct ReloadReport {
  std::vector<std::string> added;    // blocks of the new case that the previous one lacked
  std::vector<std::string> removed;  // blocks of the previous case that the new one lacks
  std::vector<std::pair<std::string, std::string>> renamed;  // previous name, new name
  std::vector<std::string> topology_changed;  // blocks (new names) whose ports connect other streams
};

// Reloads the current scenario's case from a new version of the case file:
// blocks, streams and display names become the new case's; components,
// mapping records and last mappings stay. Blocks are matched by unit-op id,
// else by name, and the components of a matched block follow it to its new
// name. Writes the reload marks and makes the reload pending
// (docs/case-format.md). A bad file is refused whole, naming the file and
// the place, and the scenario stays as it was.
bool ReloadCase(const std::string& path, ReloadReport* report, std::string* error);
// The same from the file's bytes (JSON or DWSIM); `name` stands for the
// file in messages.
bool ReloadCaseText(const std::string& json, const std::string& name, ReloadReport* report,
                    std::string* error);
// Ends a pending reload once a mapping run has ended: the reload indicator
// reads 0 again and the reload marks go. False when "proc" could not be
// written.
bool EndMappingRun();

// Installs the host's data from the JSON sources in `data_dir`: the
// catalogue "MAP_CFG" and the filter "m_filter" into the system cache
// directory, and the default-mapping table into the current scenario's "map".
bool InstallHostData(const std::string& data_dir, std::string* error);
// The host's data directory: the BLOCKMAP_DATA_DIR environment variable when
// set; for an installed library <prefix>/share/blockmap/data, found from the
// library's own location; in the build tree the source tree's data/.
std::string DefaultDataDirectory();

// Resets all host-layer state (settings overrides, handlers, sinks, current
// scenario, display names, selections) and closes record files. For tests.
void ResetForTests();

}  // namespace host

#endif  // BLOCKMAP_HOST_LAYER_H_
