// blockmap init DIR --case FILE [--project P --scenario S]: makes a
// workspace with one scenario, the host's data and the imported case (a
// JSON case file or a DWSIM flowsheet).
//
// The workspace is built in a staging directory beside DIR and renamed into
// place only when everything succeeded, so a bad case file (or a failure of
// any step) leaves nothing behind.
#include <unistd.h>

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
#include "host/layer.h"

namespace blockmap_cli {

namespace {

namespace fs = std::filesystem;

struct InitOptions {
  std::string dir;
  std::string case_file;
  std::string project = kDefaultProject;
  std::string scenario = kDefaultScenario;
};

// A directory that is removed with everything in it when the scope ends,
// unless it was kept.
class StagingDirectory {
 public:
  explicit StagingDirectory(fs::path path) : path_(std::move(path)) {}
  ~StagingDirectory() {
    if (path_.empty()) return;
    host::CloseAllRecordFiles();
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  StagingDirectory(const StagingDirectory&) = delete;
  StagingDirectory& operator=(const StagingDirectory&) = delete;

  const fs::path& path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  fs::path path_;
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

bool IsEmptyDirectory(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec) && fs::is_empty(dir, ec) && !ec;
}

void RunInit(const InitOptions& options) {
  CheckName("project", options.project);
  CheckName("scenario", options.scenario);
  std::error_code ec;
  const fs::path target = fs::absolute(options.dir).lexically_normal();
  if (fs::exists(target, ec) && !IsEmptyDirectory(target)) {
    throw CommandError("'" + options.dir + "' already exists and is not an empty directory");
  }
  if (!fs::is_directory(target.parent_path(), ec)) {
    throw CommandError("cannot create workspace '" + options.dir + "': directory '" +
                       target.parent_path().string() + "' does not exist");
  }
  // Read here, so that messages name the file as the user gave it.
  std::ifstream in(options.case_file, std::ios::binary);
  if (!fs::is_regular_file(options.case_file, ec) || !in) {
    throw CommandError("cannot read case file '" + options.case_file + "'");
  }
  const std::string case_text((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());

  fs::path name = target.filename();
  if (name.empty()) name = target.parent_path().filename();
  StagingDirectory staging(target.parent_path() /
                           ("." + name.string() + ".init-" + std::to_string(getpid())));
  fs::remove_all(staging.path(), ec);
  if (!fs::create_directories(staging.path() / "cache", ec)) {
    throw CommandError("cannot create workspace '" + options.dir + "': " + ec.message());
  }

  const Workspace staged{staging.path().string(), options.project, options.scenario};
  host::SetWorkspace(staged.dir);
  std::string error;
  if (!host::CreateScenario(staged.project, staged.scenario, &error)) throw CommandError(error);
  ActivateWorkspace(staged);
  if (!host::InstallHostData(host::DefaultDataDirectory(), &error)) {
    throw CommandError("cannot install the host data: " + error);
  }
  host::CaseImportSummary summary;
  if (!host::ImportCaseText(case_text, options.case_file, &error, &summary)) {
    throw CommandError(error);
  }
  const std::size_t block_count = ListCaseBlocks(staged).all().size();
  WriteWorkspaceFile(staged.dir, staged);
  host::CloseAllRecordFiles();
  StopOnStoreFailure();

  // rename() replaces an empty directory at the target.
  fs::rename(staging.path(), target, ec);
  if (ec) {
    throw CommandError("cannot create workspace '" + options.dir + "': " + ec.message());
  }
  staging.Keep();

  PrintSummary(std::cout, options.case_file, summary);
  std::cout << "Created workspace '" << options.dir << "' (project " << options.project
            << ", scenario " << options.scenario << ") with " << block_count
            << (block_count == 1 ? " block" : " blocks") << " from '" << options.case_file
            << "'.\nNext: blockmap map " << options.dir << '\n';
}

}  // namespace

void AddInitCommand(CLI::App& app) {
  auto options = std::make_shared<InitOptions>();
  CLI::App* cmd =
      app.add_subcommand("init", "Make a workspace from a simulation case file, ready to map");
  cmd->add_option("DIR", options->dir, "Workspace directory to make (new or empty)")->required();
  cmd->add_option("--case", options->case_file,
                  "Simulation case file: JSON, or a DWSIM flowsheet (.dwxmz, .dwxml)")
      ->required();
  cmd->add_option("--project", options->project, "Project name")->capture_default_str();
  cmd->add_option("--scenario", options->scenario, "Scenario name")->capture_default_str();
  cmd->callback([options] { RunCommand([&] { RunInit(*options); }); });
}

}  // namespace blockmap_cli
