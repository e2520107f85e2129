// The host's data (docs/host-data.md): the configuration catalogue, the
// resize filter and the equipment catalogue, installed into the system cache
// directory, and the
// default-mapping table, installed into the current scenario's "map".
#include "host/host_data.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <system_error>

#include "host/records_json.h"
#include "host/store.h"
#include "host/workspace.h"
#include "host_internal.h"

#ifndef BLOCKMAP_DATA_DIR
#define BLOCKMAP_DATA_DIR "data"
#endif
#ifndef BLOCKMAP_BUILD_LIBRARY_DIR
#define BLOCKMAP_BUILD_LIBRARY_DIR ""
#endif
#ifndef BLOCKMAP_INSTALLED_DATA_DIR
#define BLOCKMAP_INSTALLED_DATA_DIR "../share/blockmap/data"
#endif

namespace fs = std::filesystem;

namespace host {
namespace {

bool ReadFile(const fs::path& path, std::string* text, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path.string() + ": cannot open the data file";
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

// The directory of the file this library was loaded from; empty when the
// loader cannot say.
fs::path LibraryDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DefaultDataDirectory), &info) == 0 ||
      info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return {};
  }
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(fs::absolute(info.dli_fname, ec), ec);
  return ec ? fs::path() : file.parent_path();
}

bool SameDirectory(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

bool InstallHostData(const std::string& data_dir, std::string* error) {
  std::string why;
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
  };
  const fs::path dir(data_dir);
  const fs::path catalogue_path = dir / "MAP_CFG.json";
  const fs::path filter_path = dir / "m_filter.json";
  const fs::path map_path = dir / "map.json";
  const fs::path equipment_path = dir / "equipment.json";
  std::string catalogue, filter, map, equipment;
  if (!ReadFile(catalogue_path, &catalogue, &why) || !ReadFile(filter_path, &filter, &why) ||
      !ReadFile(map_path, &map, &why) || !ReadFile(equipment_path, &equipment, &why)) {
    return fail(why);
  }
  const std::pair<const fs::path*, const std::string*> sources[] = {{&catalogue_path, &catalogue},
                                                                    {&filter_path, &filter},
                                                                    {&map_path, &map},
                                                                    {&equipment_path, &equipment}};
  // Check them all before writing any, so a broken source leaves the
  // installed data as it was.
  for (const auto& [path, text] : sources) {
    if (!nlohmann::json::accept(*text)) {
      return fail(path->string() + ": not valid JSON");
    }
  }

  const std::string cache_dir = internal::InstallDir("SystemCacheDir");
  if (cache_dir.empty()) {
    return fail("no system cache directory (set SystemCacheDir or BLOCKMAP_SYSTEM_CACHE_DIR)");
  }
  const std::string project = CurrentProject();
  if (project.empty() || !ScenarioExists(project, CurrentScenario())) {
    return fail("no current project scenario to install the default-mapping table into");
  }
  std::error_code ec;
  fs::create_directories(cache_dir, ec);
  if (!fs::is_directory(cache_dir, ec)) {
    return fail("cannot create the system cache directory " + cache_dir);
  }
  // A source can be valid JSON and still not a valid record file: load each
  // into a scratch file first, so that one bad source installs nothing.
  for (const auto& [path, text] : sources) {
    const std::string scratch = cache_dir + "/.install-check";
    const bool ok = LoadRecordsJson(scratch, *text, path->string(), /*replace=*/true, &why);
    CtvODB(0, scratch.c_str()).Delete();
    if (!ok) return fail(why);
  }
  if (!LoadRecordsJson(internal::CatalogueType(), catalogue, catalogue_path.string(),
                       /*replace=*/true, &why) ||
      !LoadRecordsJson(internal::FilterType(), filter, filter_path.string(), /*replace=*/true,
                       &why) ||
      !LoadRecordsJson(internal::EquipmentType(), equipment, equipment_path.string(),
                       /*replace=*/true, &why) ||
      // The table's objects are rewritten whole; the last-mapping objects
      // of "map" stay as they are.
      !LoadRecordsJson("map", map, map_path.string(), /*replace=*/false, &why)) {
    return fail(why);
  }
  return true;
}

std::string DefaultDataDirectory() {
  const char* env = std::getenv("BLOCKMAP_DATA_DIR");
  if (env != nullptr && *env != '\0') return env;
  // Anywhere but its build directory the library is an installed one, and
  // its data is where the install put it relative to the library.
  const fs::path library_dir = LibraryDirectory();
  if (!library_dir.empty() && !SameDirectory(library_dir, BLOCKMAP_BUILD_LIBRARY_DIR)) {
    return (library_dir / BLOCKMAP_INSTALLED_DATA_DIR).lexically_normal().string();
  }
  return BLOCKMAP_DATA_DIR;
}

}  // namespace host
