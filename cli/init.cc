// blockmap init DIR --case CASE.json [--project P --scenario S]: makes a
// workspace with one scenario, the host's data and the imported case.
//
// The workspace is built in a staging directory beside DIR and renamed into
// place only when everything succeeded, so a bad case file (or a failure of
// any step) leaves nothing behind.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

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
  if (!host::ImportCaseText(case_text, options.case_file, &error)) throw CommandError(error);
  const std::size_t block_count = ListCaseBlocks(staged).all().size();
  WriteWorkspaceFile(staged.dir, staged);
  host::CloseAllRecordFiles();

  // rename() replaces an empty directory at the target.
  fs::rename(staging.path(), target, ec);
  if (ec) {
    throw CommandError("cannot create workspace '" + options.dir + "': " + ec.message());
  }
  staging.Keep();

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
  cmd->add_option("--case", options->case_file, "Simulation case file (JSON)")->required();
  cmd->add_option("--project", options->project, "Project name")->capture_default_str();
  cmd->add_option("--scenario", options->scenario, "Scenario name")->capture_default_str();
  cmd->callback([options] { RunCommand([&] { RunInit(*options); }); });
}

}  // namespace blockmap_cli
