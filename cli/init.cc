// blockmap init DIR --case FILE [--project P --scenario S]: makes a
// workspace with one scenario, the host's data and the imported case (a
// JSON case file or a DWSIM flowsheet).
//
// The workspace is built in DIR itself (made when missing, else empty),
// under a marker file that says an init is at work there; its workspace.json
// is written last. A failure removes what was built; an init that was
// killed leaves the marker, and a later init clears what it left.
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
#include "cli/workspace_lock.h"
#include "host/case_import.h"
#include "host/host_data.h"
#include "host/record_store.h"
#include "host/workspace.h"

namespace blockmap_cli {

namespace {

namespace fs = std::filesystem;

// Marks a directory where an init is at work; once the workspace is
// complete (its workspace.json written), the marker goes.
constexpr char kInitMarker[] = ".blockmap-init";

// Removes what an unfinished init built when the scope ends: the directory's
// contents, and the directory itself when the init made it.
class InitGuard {
 public:
  InitGuard(fs::path dir, bool made_dir) : dir_(std::move(dir)), made_dir_(made_dir) {}
  ~InitGuard() {
    if (done_) return;
    host::CloseAllRecordFiles();
    Clear(dir_);
    std::error_code ec;
    if (made_dir_) fs::remove(dir_, ec);
  }
  InitGuard(const InitGuard&) = delete;
  InitGuard& operator=(const InitGuard&) = delete;
  void Done() { done_ = true; }

  static void Clear(const fs::path& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
  }

 private:
  fs::path dir_;
  bool made_dir_;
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
    InitGuard::Clear(target);
  }
  InitGuard guard(target, made_dir);
  std::ofstream(target / kInitMarker).close();
  if (!fs::exists(target / kInitMarker, ec) || !fs::create_directories(target / "cache", ec)) {
    throw CommandError("cannot create workspace '" + options.dir +
                       "': " + (ec ? ec.message() : std::string("cannot write into it")));
  }

  const Workspace ws{target.string(), options.project, options.scenario};
  host::SetWorkspace(ws.dir);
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
  return {ws, std::move(summary), block_count};
}

namespace {

void RunInit(const InitRequest& options) {
  const InitResult made = InitWorkspace(options);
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
