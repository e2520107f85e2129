// The record store's controls: the store directory and the record-file
// path of each type (cached per directory), the loads, failures and check
// of the record files as a command sees them; and the path helpers of the
// record-file layer.
#include "host/record_store.h"

#include <array>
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
// than the rest of a small call. A full or outdated map is retired, not
// freed, until the next time, so that a reference handed out by PathsOf
// outlives the call that asked for it.
struct PathCache {
  static constexpr std::size_t kMaxEntries = 1024;
  std::string dir;
  std::unordered_map<std::string, rf::TypePaths> paths;
  std::unordered_map<std::string, rf::TypePaths> retired;
  // The types found last, each with its entry, checked before the map
  // (a run alternates between a few types); emptied with the map.
  static constexpr std::size_t kRecent = 4;
  struct Recent {
    std::string type;
    const rf::TypePaths* paths = nullptr;
  };
  std::array<Recent, kRecent> recent;
  std::size_t next_recent = 0;

  void Retire() {
    retired = std::move(paths);
    paths.clear();
    for (Recent& r : recent) r.paths = nullptr;
  }
  const rf::TypePaths* FindRecent(std::string_view type) const {
    for (const Recent& r : recent) {
      if (r.paths != nullptr && r.type == type) return r.paths;
    }
    return nullptr;
  }
  const rf::TypePaths& Remember(std::string_view type, const rf::TypePaths& found) {
    Recent& r = recent[next_recent];
    next_recent = (next_recent + 1) % kRecent;
    r.type.assign(type.data(), type.size());
    r.paths = &found;
    return found;
  }
};

PathCache& RecordPaths() {
  static PathCache cache;
  return cache;
}

// The record file's name in its directory's database: the path's last
// element without ".rmq".
std::string PartOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string part = slash == std::string::npos ? path : path.substr(slash + 1);
  if (part.size() > 4 && part.compare(part.size() - 4, 4, ".rmq") == 0) part.resize(part.size() - 4);
  return part;
}

}  // namespace

void SetStoreDirectory(const std::string& dir) {
  StoreDirectoryRef() = dir;
  RecordPaths().Retire();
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

std::string RecordFilePath(const std::string& type) { return rf::PathsOf(type).path; }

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

std::string PathOf(std::string_view type) { return PathsOf(type).path; }

const TypePaths& PathsOf(std::string_view type) {
  if (StoreDirectoryRef().empty()) StoreDirectory();  // fixes the default directory
  const std::string& dir = StoreDirectoryRef();
  PathCache& cache = RecordPaths();
  if (cache.dir != dir) {
    cache.Retire();
    cache.dir = dir;
    NoteConnectionsChanged();
  }
  if (const TypePaths* recent = cache.FindRecent(type)) return *recent;
  // The key is made in a buffer that is reused: a lookup allocates nothing.
  thread_local std::string key;
  key.assign(type.data(), type.size());
  auto it = cache.paths.find(key);
  if (it != cache.paths.end()) return cache.Remember(type, it->second);
  if (cache.paths.size() >= PathCache::kMaxEntries) cache.Retire();
  TypePaths paths;
  paths.path = ResolvePath(key + ".rmq");
  paths.dir = DirectoryOf(paths.path);
  paths.part = PartOfPath(paths.path);
  return cache.Remember(type, cache.paths.emplace(key, std::move(paths)).first->second);
}

}  // namespace host::rf
