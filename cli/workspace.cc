#include "cli/workspace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "blockmap/random_id.h"
#include "blockmap/shown_text.h"
#include "blockmap/text.h"
#include "host/host_data.h"
#include "host/messages.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/settings.h"
#include "host/workspace.h"
#include "session/run_files.h"

namespace blockmap_cli {

namespace fs = std::filesystem;

void RouteHostMessages() {
  host::SetMessageSink([](const std::string& text) {
    std::cerr << "blockmap: " << blockmap::ShownText(text) << '\n';
  });
}

void StopOnStoreFailure() {
  if (!host::StoreFailure().empty()) throw ReportedError();
}

std::string CacheDirectory(const std::string& dir) { return (fs::path(dir) / "cache").string(); }

std::string NewWorkspaceId() { return blockmap::RandomHexId(); }

void ActivateWorkspace(const Workspace& ws) {
  const std::string dir = fs::absolute(ws.dir).lexically_normal().string();
  host::SetWorkspace(dir);
  host::SetStoreIdentity(dir, ws.id);
  host::SetInstallDir("SystemCacheDir", CacheDirectory(dir));
  host::SetCurrentProjectScenario(ws.project, ws.scenario);
}

void CheckName(const std::string& what, const std::string& name) {
  if (name.empty()) throw CommandError(what + " name is empty", ErrorKind::kUsage);
  if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
    throw CommandError("bad " + what + " name '" + name + "': it must not be a path",
                       ErrorKind::kUsage);
  }
  if (blockmap::HasControlCharacter(name)) {
    throw CommandError("bad " + what + " name: it must not hold control characters",
                       ErrorKind::kUsage);
  }
}

Workspace OpenWorkspace(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    throw CommandError("no workspace '" + dir + "' (make one with: blockmap init " + dir +
                       " --case CASE.json)",
                       ErrorKind::kNoWorkspace);
  }
  const fs::path file = fs::path(dir) / kWorkspaceFile;
  std::ifstream in(file);
  if (!in) {
    throw CommandError("'" + dir + "' is not a workspace: it has no " + kWorkspaceFile,
                       ErrorKind::kNoWorkspace);
  }
  Workspace ws;
  ws.dir = dir;
  try {
    const nlohmann::json j = nlohmann::json::parse(in);
    ws.project = j.at("project").get<std::string>();
    ws.scenario = j.at("scenario").get<std::string>();
    if (j.contains("id")) ws.id = j.at("id").get<std::string>();
  } catch (const nlohmann::json::exception&) {
    throw CommandError("damaged workspace file '" + file.string() +
                       "': it must name a \"project\" and a \"scenario\"",
                       ErrorKind::kDamaged);
  }
  CheckName("project", ws.project);
  CheckName("scenario", ws.scenario);
  ActivateWorkspace(ws);
  if (!host::ScenarioExists(ws.project, ws.scenario)) {
    throw CommandError("workspace '" + dir + "' has no scenario " + ws.project + "/" + ws.scenario,
                       ErrorKind::kNoWorkspace);
  }
  return ws;
}

void CheckWorkspaceFiles(const Workspace& ws, FileUse use) {
  struct File {
    std::string type;
    bool host_data;  // installed with the workspace, and needed
  };
  std::vector<File> files = {
      {"proc", true}, {"proj", false}, {"projmap", false}, {"vrxproc", false}, {"dispmap", false}};
  // Every file the command may write is checked, so that none fails it part
  // way: a deletion also deletes the components' report and sizing records,
  // a run writes its stored options too.
  if (use != FileUse::kReading) {
    for (const char* type : {"REP_GEN", "SIZE"}) files.push_back({type, false});
  }
  if (use == FileUse::kMapping) {
    const fs::path cache = fs::absolute(CacheDirectory(ws.dir));
    files.push_back({"map", true});
    for (const std::string& type :
         blockmap::session::MappingRunFiles(ws.project.c_str(), ws.scenario.c_str())) {
      const bool listed = std::any_of(files.begin(), files.end(),
                                      [&](const File& f) { return f.type == type; });
      if (!listed) files.push_back({type, false});
    }
    files.push_back({(cache / "MAP_CFG").string(), true});
    files.push_back({(cache / "m_filter").string(), true});
    files.push_back({(cache / "EQUIPMENT").string(), true});
  }
  for (const File& f : files) {
    std::string error;
    const std::string path = host::RecordFilePath(f.type);
    if (!host::CheckRecordFile(f.type, false, &error)) {
      throw CommandError(error + "; nothing was changed", ErrorKind::kDamaged);
    }
    // A record file of host data that holds nothing is as good as missing:
    // the mapping would silently change without it.
    if (f.host_data && !host::RecordFileHasObjects(f.type)) {
      const std::string name = fs::path(f.type).filename().string();
      if (name == "proc") {
        throw CommandError("workspace '" + ws.dir + "' has no simulation case (" + path +
                           " is missing); make the workspace again with: blockmap init DIR "
                           "--case CASE.json",
                         ErrorKind::kDamaged);
      }
      // Each source is named by its record file, the equipment catalogue's in lower case.
      const fs::path source = fs::path(host::DefaultDataDirectory()) /
                              ((name == "EQUIPMENT" ? std::string("equipment") : name) + ".json");
      throw CommandError("workspace '" + ws.dir + "' is missing the host's data " + path +
                         " (install it with: blockmap load " + source.string() + " " + path + ")",
                         ErrorKind::kDamaged);
    }
  }
  // The mapping names components: they live in "proj", which must be there.
  if (host::RecordFileHasObjects("projmap") && !host::RecordFileHasObjects("proj")) {
    char blocks[256] = "";  // the first blocks of the mapping are enough to tell
    const bool named = _tv_ld_6("projmap", "Mapped Names (Source-TALVEK)", blocks,
                                static_cast<int>(sizeof blocks)) != 0 &&
                       blocks[0] != '\0';
    if (named) {
      throw CommandError("workspace '" + ws.dir + "' has a mapping that names components, but " +
                             host::RecordFilePath("proj") +
                             " is missing or empty; nothing was changed",
                         ErrorKind::kDamaged);
    }
  }
}

void GiveWorkspaceAnId(const Workspace& ws) {
  if (!ws.id.empty()) return;
  Workspace with_id = ws;
  // The id the scenario's database already records, if any (a workspace
  // file from before that lost it), so that its own databases stay its.
  with_id.id = host::RecordedWorkspaceId("proc");
  if (with_id.id.empty()) with_id.id = NewWorkspaceId();
  WriteWorkspaceFile(ws.dir, with_id);
  // The databases opened so far (the checks') are opened again, and so
  // record the id; nothing is loaded yet.
  host::CloseAllRecordFiles();
  host::SetStoreIdentity(fs::absolute(ws.dir).lexically_normal().string(), with_id.id);
}

void SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int error = fd < 0 ? errno : (fsync(fd) != 0 ? errno : 0);
  if (fd >= 0) close(fd);
  if (error != 0) {
    throw CommandError("cannot sync the folder '" + dir + "': " + std::strerror(error));
  }
}

void WriteWorkspaceFile(const std::string& dir, const Workspace& ws) {
  nlohmann::json j = {{"project", ws.project}, {"scenario", ws.scenario}};
  if (!ws.id.empty()) j["id"] = ws.id;
  const std::string text = j.dump(2) + "\n";
  // Written beside, synced, renamed into place and the folder synced, so
  // that the file is whole or absent, also after a power cut.
  const fs::path file = fs::path(dir) / kWorkspaceFile;
  const fs::path temporary = fs::path(dir) / (std::string(kWorkspaceFile) + ".new");
  auto fail = [&](int error) {
    std::error_code ec;
    fs::remove(temporary, ec);
    throw CommandError("cannot write '" + file.string() + "': " + std::strerror(error));
  };
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                        0644);
  if (fd < 0) fail(errno);
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      close(fd);
      fail(error);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fsync(fd) != 0) {
    const int error = errno;
    close(fd);
    fail(error);
  }
  if (close(fd) != 0) fail(errno);
  if (rename(temporary.c_str(), file.c_str()) != 0) fail(errno);
  SyncFolder(dir);
}

}  // namespace blockmap_cli
