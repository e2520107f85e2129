// blockmap init DIR --case FILE [--project P --scenario S]: makes a
// workspace with one scenario, the host's data and the imported case (a
// JSON case file or a DWSIM flowsheet).
//
// The workspace is built in DIR itself (made when missing, else empty),
// under a marker file that says an init is at work there; its workspace.json
// is written last. A failure removes what was built; an init that was
// killed leaves the marker, and a later init clears what it left, and only
// that: anything else found there stops it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "cli/case_blocks.h"
#include "cli/commands.h"
#include "cli/operations.h"
#include "cli/output_file.h"
#include "cli/workspace_lock.h"
#include "host/case_import.h"
#include "host/host_data.h"
#include "host/record_store.h"
#include "host/workspace.h"

namespace blockmap_cli {

namespace {

namespace fs = std::filesystem;

// Marks a directory where an init is at work; once the workspace is
// complete (its workspace.json written), the marker goes. It names the
// project folder the init makes, so that a later init knows what to clear.
constexpr char kInitMarker[] = ".blockmap-init";
constexpr char kMarkerProject[] = "project ";

// The entries of `dir` an init makes: its marker, the cache, the project
// folder the marker names (none when it names none) and the temporary of
// the workspace file (WriteWorkspaceFile's).
bool MadeByInit(const fs::directory_entry& entry, const std::string& project) {
  const std::string name = entry.path().filename().string();
  std::error_code ec;
  const fs::file_status status = entry.symlink_status(ec);
  if (name == kInitMarker || name == std::string(kWorkspaceFile) + ".new") {
    return fs::is_regular_file(status);
  }
  return fs::is_directory(status) && (name == "cache" || (!project.empty() && name == project));
}

// The project folder a marker names ("" when it names none).
std::string MarkedProject(const fs::path& marker) {
  std::ifstream in(marker);
  std::string line;
  std::getline(in, line);
  return line.rfind(kMarkerProject, 0) == 0 ? line.substr(sizeof kMarkerProject - 1) : "";
}

// Removes what an init made in `dir`, and only that.
void ClearInit(const fs::path& dir, const std::string& project) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (MadeByInit(entry, project)) fs::remove_all(entry.path(), ec);
  }
}

// What an init left in `dir`, the directory being under the caller's lock:
// cleared when it holds nothing else; otherwise refused, naming what else
// it holds (files put there since, the case file itself).
void ClearKilledInit(const fs::path& dir, const InitRequest& options) {
  const std::string project = MarkedProject(dir / kInitMarker);
  std::vector<std::string> others;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!MadeByInit(entry, project)) others.push_back(entry.path().filename().string());
  }
  // The case file may have been put inside a folder that would be cleared.
  const fs::path case_file = fs::weakly_canonical(options.case_file, ec);
  const fs::path inside = fs::weakly_canonical(dir, ec);
  const auto [end, _] = std::mismatch(inside.begin(), inside.end(), case_file.begin());
  if (end == inside.end()) others.push_back(case_file.lexically_relative(inside).string());
  if (others.empty()) {
    ClearInit(dir, project);
    return;
  }
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  std::string list;
  for (std::size_t i = 0; i < others.size() && i < 10; ++i) {
    list += (i == 0 ? "" : ", ") + others[i];
  }
  if (others.size() > 10) list += " and " + std::to_string(others.size() - 10) + " more";
  throw CommandError("'" + options.dir + "' holds what an unfinished init left and also " + list +
                         ", which init did not make; move them out (or name another directory) "
                         "and run init again",
                     ErrorKind::kNoWorkspace);
}

// Removes what an unfinished init built when the scope ends, and the
// directory itself when the init made it and nothing else is there.
class InitGuard {
 public:
  InitGuard(fs::path dir, bool made_dir, std::string project)
      : dir_(std::move(dir)), made_dir_(made_dir), project_(std::move(project)) {}
  ~InitGuard() {
    if (done_) return;
    host::CloseAllRecordFiles();
    ClearInit(dir_, project_);
    std::error_code ec;
    if (made_dir_) fs::remove(dir_, ec);  // fails, as it should, when not empty
  }
  InitGuard(const InitGuard&) = delete;
  InitGuard& operator=(const InitGuard&) = delete;
  void Done() { done_ = true; }

 private:
  fs::path dir_;
  bool made_dir_;
  std::string project_;
  bool done_ = false;
};

// What a DWSIM flowsheet brought in: its unit operations by class and the
// simulator model each became, its streams, and what was left out.
void PrintSummary(std::ostream& out, const std::string& file,
                  const host::CaseImportSummary& summary) {
  if (summary.unit_ops.empty() && summary.material_streams == 0 && summary.energy_streams == 0 &&
      summary.left_out.empty()) {
    return;
  }
  int unit_ops = 0;
  std::size_t width = 0;
  for (const auto& u : summary.unit_ops) {
    unit_ops += u.count;
    width = std::max(width, u.dwsim_class.size());
  }
  out << "Read '" << file << "' as a " << summary.format << ":\n";
  out << "  " << unit_ops << (unit_ops == 1 ? " unit operation" : " unit operations")
      << (unit_ops == 0 ? "\n" : " (DWSIM class -> simulator model):\n");
  std::vector<std::string> unsupported;
  for (const auto& u : summary.unit_ops) {
    out << "    " << std::setw(4) << u.count << "  " << std::left
        << std::setw(static_cast<int>(width)) << u.dwsim_class << std::right << "  -> " << u.model
        << (u.configuration.empty() ? "" : " (" + u.configuration + ")")
        << (u.supported ? "" : "  (no counterpart)") << '\n';
    if (!u.supported) unsupported.push_back(u.dwsim_class);
  }
  const int streams = summary.material_streams + summary.energy_streams;
  out << "  " << streams << (streams == 1 ? " stream" : " streams") << " ("
      << summary.material_streams << " material, " << summary.energy_streams << " energy)\n";
  if (!summary.left_out.empty()) {
    out << "  Left out (solver and control blocks, not equipment):";
    for (const auto& [cls, count] : summary.left_out) out << ' ' << count << ' ' << cls;
    out << '\n';
  }
  if (!unsupported.empty()) {
    out << "  No counterpart, imported but not mapped:";
    for (const std::string& cls : unsupported) out << ' ' << cls;
    out << '\n';
  }
}

}  // namespace

InitResult InitWorkspace(const InitRequest& options) {
  CheckName("project", options.project);
  CheckName("scenario", options.scenario);
  std::error_code ec;
  fs::path target = fs::absolute(options.dir).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();  // "DIR/", "."
  if (!fs::is_directory(target.parent_path(), ec)) {
    throw CommandError("cannot create workspace '" + options.dir + "': directory '" +
                       target.parent_path().string() + "' does not exist");
  }
  // Read here, so that messages name the file as the user gave it.
  std::ifstream in(options.case_file, std::ios::binary);
  if (!fs::is_regular_file(options.case_file, ec) || !in) {
    throw CommandError("cannot read case file '" + options.case_file + "'", ErrorKind::kCaseFile);
  }
  const std::string case_text((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());

  const bool made_dir = fs::create_directory(target, ec);
  if (!fs::is_directory(target, ec)) {
    throw CommandError("'" + options.dir + "' already exists and is not an empty directory",
                       ErrorKind::kNoWorkspace);
  }
  const WorkspaceLock lock(target.string(), options.dir, options.wait);
  if (!fs::is_empty(target, ec)) {
    // What a killed init left (its marker, no workspace file) is cleared.
    if (!fs::exists(target / kInitMarker, ec) || fs::exists(target / kWorkspaceFile, ec)) {
      throw CommandError("'" + options.dir + "' already exists and is not an empty directory",
                         ErrorKind::kNoWorkspace);
    }
    ClearKilledInit(target, options);
  }
  InitGuard guard(target, made_dir, options.project);
  std::ofstream marker(target / kInitMarker);
  marker << kMarkerProject << options.project << '\n';
  marker.close();
  if (!marker || !fs::create_directories(target / "cache", ec)) {
    throw CommandError("cannot create workspace '" + options.dir +
                       "': " + (ec ? ec.message() : std::string("cannot write into it")));
  }

  const Workspace ws{target.string(), options.project, options.scenario, NewWorkspaceId()};
  host::SetWorkspace(ws.dir);
  host::SetStoreIdentity(ws.dir, ws.id);  // the databases made from here on record it
  std::string error;
  if (!host::CreateScenario(ws.project, ws.scenario, &error)) throw CommandError(error);
  ActivateWorkspace(ws);
  if (!host::InstallHostData(host::DefaultDataDirectory(), &error)) {
    throw CommandError("cannot install the host data: " + error);
  }
  host::CaseImportSummary summary;
  if (!host::ImportCaseText(case_text, options.case_file, &error, &summary)) {
    throw CommandError(error, ErrorKind::kCaseFile);
  }
  const std::size_t block_count = ListCaseBlocks(ws).all().size();
  host::CloseAllRecordFiles();
  StopOnStoreFailure();
  WriteWorkspaceFile(ws.dir, ws);  // the workspace is complete
  guard.Done();
  fs::remove(target / kInitMarker, ec);
  SyncFolder(ws.dir);  // the marker's removal lasts too
  return {ws, std::move(summary), block_count};
}

namespace {

void RunInit(const InitRequest& options) {
  const InitResult made = InitWorkspace(options);
  const ShownOutput shown(std::cout);
  PrintSummary(std::cout, options.case_file, made.summary);
  std::cout << "Created workspace '" << options.dir << "' (project " << options.project
            << ", scenario " << options.scenario << ") with " << made.blocks
            << (made.blocks == 1 ? " block" : " blocks") << " from '" << options.case_file
            << "'.\nNext: blockmap map " << options.dir << '\n';
}

}  // namespace

void AddInitCommand(CLI::App& app) {
  auto options = std::make_shared<InitRequest>();
  CLI::App* cmd =
      app.add_subcommand("init", "Make a workspace from a simulation case file, ready to map");
  cmd->add_option("DIR", options->dir, "Workspace directory to make (new or empty)")->required();
  cmd->add_option("--case", options->case_file,
                  "Simulation case file: JSON, or a DWSIM flowsheet (.dwxmz, .dwxml)")
      ->required();
  cmd->add_option("--project", options->project, "Project name")->capture_default_str();
  cmd->add_option("--scenario", options->scenario, "Scenario name")->capture_default_str();
  AddWaitOption(cmd, &options->wait);
  cmd->callback([options] { RunCommand([&] { RunInit(*options); }); });
}

}  // namespace blockmap_cli
