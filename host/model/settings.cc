// Settings and installation directories: the per-user settings file (JSON,
// one object per section), process overrides, the install registry and the
// host's reload and sizing-costing flags.
#include "host/settings.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "host/messages.h"
#include "host/workspace.h"
#include "host_internal.h"

namespace host {
namespace {

using Json = nlohmann::json;

// The settings file as last read, kept while the file stays unchanged.
struct FileCache {
  // Tells "never looked" from "looked and found no file": an absent file is cached too, with
  // present false.
  bool valid = false;
  std::string path;
  bool present = false;
  long long mtime_ns = 0;
  long long size = 0;
  Json root;
};

struct SettingsState {
  // Unset means the default path under HOME. Set to an empty string it still counts as set, and
  // then no file is read at all.
  std::optional<std::string> file;                  // SetSettingsFile
  std::map<std::string, std::uint32_t> overrides;   // "SECTION\nNAME" upper-cased
  std::map<std::string, std::string> install_dirs;  // upper-cased name
  // Optional, so that a 0 set on purpose differs from no value set, where GetReloadParam asks
  // ReloadPending instead.
  std::optional<int> reload_param;    // SetReloadParam
  std::optional<int> sizing_costing;  // SetSizingCosting
  FileCache cache;
};

SettingsState& State() {
  static SettingsState state;
  return state;
}

// The line break keeps the two parts apart: sections "AB" and "A" with names "C" and "BC" give
// "AB\nC" and "A\nBC", not one shared key. Upper-casing makes overrides ignore letter case, as
// FindNoCase does for the file.
std::string OverrideKey(const std::string& section, const std::string& name) {
  return blockmap::ToUpperAscii(section) + '\n' + blockmap::ToUpperAscii(name);
}

// Worked out afresh on each call, so a changed HOME gives another path, which SettingsRoot then
// notices. An empty result means there is no settings file.
std::string SettingsPath() {
  if (State().file) return *State().file;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "";
  return std::string(home) + "/.config/blockmap/settings.json";
}

// The settings document; null when there is none. A damaged file is
// reported once each time it changes and then reads as no settings.
const Json* SettingsRoot() {
  FileCache& cache = State().cache;
  const std::string path = SettingsPath();
  struct stat st {};
  // A directory or device under this path counts as no file. Time and size then stay 0, so absence
  // compares equal from call to call.
  const bool present = !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const long long mtime_ns =
      present ? static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec : 0;
  const long long size = present ? static_cast<long long>(st.st_size) : 0;
  const bool fresh = cache.valid && cache.path == path && cache.present == present &&
                     cache.mtime_ns == mtime_ns && cache.size == size;
  if (!fresh) {
    // The new state is recorded before the file is parsed. A damaged file therefore leaves a valid
    // cache with a null root, and the message below is not repeated until path, presence, time or
    // size differs.
    cache = FileCache();
    cache.valid = true;
    cache.path = path;
    cache.present = present;
    cache.mtime_ns = mtime_ns;
    cache.size = size;
    if (present) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      // Without exceptions a syntax error gives a discarded value, which is not an object, so it
      // takes the same branch as a file holding a list or a bare number.
      Json root = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
      if (root.is_object()) {
        cache.root = std::move(root);
      } else {
        Message("Settings file " + path + " is damaged (not a JSON object of sections); " +
                "no settings are read from it.");
      }
    }
  }
  // The pointer leads into the cache and lasts only until the cache is next refilled or reset. Use
  // it at once and don't store it.
  return cache.root.is_object() ? &cache.root : nullptr;
}

// A JSON object's member, matching the key without regard to letter case.
const Json* FindNoCase(const Json& object, const std::string& key) {
  if (!object.is_object()) return nullptr;
  // The exact spelling wins, so a file with both "Debug" and "debug" still answers each by its own
  // key. Only without an exact match does the first key that differs in case count.
  auto exact = object.find(key);
  if (exact != object.end()) return &*exact;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (blockmap::EqualsNoCase(it.key(), key)) return &*it;
  }
  return nullptr;
}

bool ReadNumber(const char* section, const char* name, std::uint32_t* value) {
  if (section == nullptr || name == nullptr) return false;
  // Overrides come before the file, so an overridden setting works with no file or a damaged one.
  auto over = State().overrides.find(OverrideKey(section, name));
  if (over != State().overrides.end()) {
    // The value pointer may be null; the call then only tells whether the setting can be read.
    if (value != nullptr) *value = over->second;
    return true;
  }
  const Json* root = SettingsRoot();
  if (root == nullptr) return false;
  const Json* sec = FindNoCase(*root, section);
  if (sec == nullptr) return false;
  const Json* entry = FindNoCase(*sec, name);
  if (entry == nullptr) return false;
  std::uint32_t number = 0;
  if (entry->is_boolean()) {
    number = entry->get<bool>() ? 1 : 0;
  } else if (entry->is_number_unsigned()) {
    const auto n = entry->get<std::uint64_t>();
    // Refused rather than cut: 4294967296 would otherwise wrap to 0 and pass for a real setting.
    if (n > UINT32_MAX) return false;
    number = static_cast<std::uint32_t>(n);
  } else {
    return false;  // negative, fractional or not a number: not a setting we can read
  }
  // Reached only on success. On each failure above the caller's variable keeps what it held.
  if (value != nullptr) *value = number;
  return true;
}

}  // namespace

void SetSettingsFile(const std::string& path) {
  State().file = path;
  // Dropping the cache forces a new read even when the same path is named again.
  State().cache = FileCache();
}

void SetSettingNumber(const std::string& section, const std::string& name, std::uint32_t value) {
  State().overrides[OverrideKey(section, name)] = value;
}

void ClearSettingOverrides() { State().overrides.clear(); }

void SetInstallDir(const std::string& name, const std::string& dir) {
  State().install_dirs[blockmap::ToUpperAscii(name)] = dir;
}

void SetReloadParam(int value) { State().reload_param = value; }

void SetSizingCosting(int value) { State().sizing_costing = value; }

namespace internal {

// Clears everything at once: file path, overrides, registered directories, both flags and the
// cached document.
void ResetSettingsState() { State() = SettingsState(); }

// A registered directory comes first, then the environment variable, then a folder of the
// workspace. A name registered with an empty directory stops at the first step and gives "". Names
// other than the two known here have only the registry.
std::string InstallDir(const std::string& name) {
  const std::string key = blockmap::ToUpperAscii(name);
  auto it = State().install_dirs.find(key);
  if (it != State().install_dirs.end()) return it->second;
  const char* env = nullptr;
  if (key == "SYSTEMCACHEDIR") env = std::getenv("BLOCKMAP_SYSTEM_CACHE_DIR");
  if (key == "SOURCEDIR") env = std::getenv("BLOCKMAP_SOURCE_DIR");
  // A variable that is set but empty counts as not set.
  if (env != nullptr && *env != '\0') return env;
  const std::string workspace = Workspace();
  if (workspace.empty()) return "";
  if (key == "SYSTEMCACHEDIR") return workspace + "/cache";
  if (key == "SOURCEDIR") return workspace + "/source";
  return "";
}

std::string CatalogueType() {
  const std::string dir = InstallDir("SystemCacheDir");
  // With no directory the result is empty, not a bare "\\MAP_CFG" that would look like a usable
  // type. The two functions below do the same.
  return dir.empty() ? std::string() : dir + "\\MAP_CFG";
}

std::string FilterType() {
  const std::string dir = InstallDir("SystemCacheDir");
  return dir.empty() ? std::string() : dir + "\\m_filter";
}

std::string EquipmentType() {
  const std::string dir = InstallDir("SystemCacheDir");
  return dir.empty() ? std::string() : dir + "\\EQUIPMENT";
}

}  // namespace internal
}  // namespace host

int TvRegGetUserInfoDW(const char* section, const char* name, std::uint32_t* value) {
  return host::ReadNumber(section, name, value) ? 1 : 0;
}

int TvRegGetProductInfoNumeric(int /*root*/, const char* section, const char* name,
                               std::uint32_t* value) {
  return host::ReadNumber(section, name, value) ? 1 : 0;
}

// With a usable buffer the caller finds either the whole path or an empty string. With a null
// buffer or a size of 0 or less nothing is written.
int VRXRegGetInstallDir(const char* name, char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  const std::string dir = name == nullptr ? std::string() : host::internal::InstallDir(name);
  // A cut path would name another directory: give nothing rather than that.
  if (dir.empty() || !blockmap::CopyBounded(out, static_cast<std::size_t>(size), dir)) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

// A value from SetSizingCosting is returned as it was given, while the stored setting is reduced
// to 0 or 1. A missing or unreadable setting gives 0.
int GetSizingCosting() {
  if (host::State().sizing_costing) return *host::State().sizing_costing;
  std::uint32_t value = 0;
  return host::ReadNumber("Settings\\Process", "SizingCosting", &value) && value != 0 ? 1 : 0;
}

int CtvArchivedScenario::GetReloadParam() {
  if (host::State().reload_param) return *host::State().reload_param;
  return host::internal::ReloadPending() ? 1 : 0;
}
