// The record store's controls: the store directory and the record-file
// path of each type (cached per directory), the loads, failures and check
// of the record files as a command sees them; and the path helpers of the
// record-file layer.
#include "host/record_store.h"

#include <filesystem>
#include <unordered_map>

#include "file_group.h"
#include "record_file.h"
#include "record_store_internal.h"

namespace fs = std::filesystem;

namespace host {

namespace {

std::string& StoreDirectoryRef() {
  static std::string dir;
  return dir;
}

// Record-file paths by type, for the store directory `dir`: every record
// call resolves its type, and resolving (normalizing the path) costs more
// than the rest of a small call.
struct PathCache {
  static constexpr std::size_t kMaxEntries = 1024;
  std::string dir;
  std::unordered_map<std::string, std::string> paths;
};

PathCache& RecordPaths() {
  static PathCache cache;
  return cache;
}

}  // namespace

void SetStoreDirectory(const std::string& dir) {
  StoreDirectoryRef() = dir;
  RecordPaths().paths.clear();
  rf::NoteConnectionsChanged();  // a type may now name another file
}

std::string StoreDirectory() {
  std::string& dir = StoreDirectoryRef();
  if (dir.empty()) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    dir = ec ? std::string(".") : cwd.string();
  }
  return dir;
}

std::string ResolvePath(const std::string& path) {
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  fs::path resolved(p);
  if (resolved.is_relative()) resolved = fs::path(StoreDirectory()) / resolved;
  return resolved.lexically_normal().string();
}

std::string RecordFilePath(const std::string& type) {
  if (StoreDirectoryRef().empty()) StoreDirectory();  // fixes the default directory
  const std::string& dir = StoreDirectoryRef();
  PathCache& cache = RecordPaths();
  if (cache.dir != dir) {
    cache.paths.clear();
    cache.dir = dir;
    rf::NoteConnectionsChanged();
  }
  auto it = cache.paths.find(type);
  if (it != cache.paths.end()) return it->second;
  if (cache.paths.size() >= PathCache::kMaxEntries) cache.paths.clear();
  return cache.paths.emplace(type, ResolvePath(type + ".rmq")).first->second;
}

void CloseAllRecordFiles() { rf::CloseAll(); }

bool CheckRecordFile(const std::string& type, bool must_exist, std::string* error) {
  return rf::CheckFile(type, must_exist, error);
}

int LoadCount(const std::string& type) { return rf::LoadCount(type); }

bool RecordFileExists(const std::string& type) {
  return rf::Safe(false, [&] { return rf::FileExists(type); });
}

bool RecordFileHasObjects(const std::string& type) {
  return rf::Safe(false, [&] { return rf::HasObjects(type); });
}

bool RemoveRecordFile(const std::string& type) {
  return rf::Safe(false, [&] {
    internal::NoteRecordFilesRewritten();
    return rf::RemoveFile(type);
  });
}

std::string StoreFailure() { return rf::FirstFailure(); }

void ClearStoreFailure() { rf::ClearFailure(); }

}  // namespace host

namespace host::rf {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string PathOf(const std::string& type) { return host::RecordFilePath(type); }

}  // namespace host::rf
