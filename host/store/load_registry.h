// The registry of loads: load counts by file, one connection per directory
// (to its database of record files) and the idle connections kept open.
#ifndef BLOCKMAP_HOST_LOAD_REGISTRY_H_
#define BLOCKMAP_HOST_LOAD_REGISTRY_H_

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "file_group.h"
#include "record_store_internal.h"

namespace host::rf {

// Connections of directories not in use that stay open, most recently used
// first, so that the many short loads of a mapping run stay cheap.
constexpr std::size_t kIdleGroups = 8;

class Registry {
 public:
  static Registry& Get() {
    static Registry registry;
    return registry;
  }
  ~Registry() { CloseAll(); }

  // Load counts by path.
  std::map<std::string, int> loads;
  // One connection per directory.
  std::map<std::string, std::unique_ptr<FileGroup>> groups;
  std::list<std::string> idle;  // directories of idle groups, most recently used first
  std::set<std::string> reported;
  std::string first_failure;

  FileGroup& GroupOf(const std::string& path) { return GroupIn(DirectoryOf(path)); }
  FileGroup* FindGroup(const std::string& path) { return FindGroupIn(DirectoryOf(path)); }
  // The same, by the directory.
  FileGroup& GroupIn(const std::string& dir) {
    auto& g = groups[dir];
    if (!g) g = std::make_unique<FileGroup>(dir);
    return *g;
  }
  FileGroup* FindGroupIn(const std::string& dir) {
    auto it = groups.find(dir);
    return it == groups.end() ? nullptr : it->second.get();
  }

  // Keeps the idle list up to date after `g` was used; closes the least
  // recently used idle groups beyond the cache's size.
  void Settle(FileGroup& g) {
    const std::string& dir = g.dir();
    if (!idle.empty()) idle.remove(dir);
    if (!g.Idle()) return;
    idle.push_front(dir);
    while (idle.size() > kIdleGroups) {
      groups.erase(idle.back());
      idle.pop_back();
    }
  }

  // Closes an idle group.
  void Close(const std::string dir) {  // a copy: the group owns the text
    idle.remove(dir);
    groups.erase(dir);
  }

  void CloseAll();
};

// Begins the group's transaction when loads hold it but none is open.
void EnsureTransaction(FileGroup& g);

// The file's connection, attaching the file when needed. Returns null when
// the file is missing (and `create` is false), is not a record file, or
// cannot be opened or created (reported).
Connection* Connect(const std::string& path, bool create);

// The connection for a read, or null when the file reads as empty.
Connection* ForRead(const std::string& path);

// As Connect, for the record file of the type.
Connection* ConnectType(std::string_view type, bool create);

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_LOAD_REGISTRY_H_
