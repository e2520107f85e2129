// The host's settings: the per-user settings file, installation
// directories, the reload indicator and the sizing-costing flag, with the
// overrides that the command and the tests set.
#ifndef BLOCKMAP_HOST_SETTINGS_H_
#define BLOCKMAP_HOST_SETTINGS_H_

#include <cstdint>
#include <string>

namespace host {

// Per-user settings file (default "$HOME/.config/blockmap/settings.json").
void SetSettingsFile(const std::string& path);
// Overrides a number setting for this process ("Settings\\Process",
// "MapUnsupportedModels").
void SetSettingNumber(const std::string& section, const std::string& name, std::uint32_t value);
void ClearSettingOverrides();
// Overrides an installation directory ("SystemCacheDir", "SourceDir").
void SetInstallDir(const std::string& name, const std::string& dir);
// Overrides the host's reload indicator (CtvArchivedScenario::GetReloadParam)
// and the sizing-costing setting (GetSizingCosting, else the per-user
// setting "Settings\\Process" "SizingCosting"), for tests.
void SetReloadParam(int value);
void SetSizingCosting(int value);

}  // namespace host

constexpr int kTvRegCurrentUser = 1;

// A per-user number; nonzero when found.
int TvRegGetUserInfoDW(const char* section, const char* name, std::uint32_t* value);
// A number under the product's settings; nonzero when found.
int TvRegGetProductInfoNumeric(int root, const char* section, const char* name,
                               std::uint32_t* value);
// An installation directory by name ("SystemCacheDir", "SourceDir") into
// `out` (capacity `size`); nonzero when known.
int VRXRegGetInstallDir(const char* name, char* out, int size);

// Host flag: nonzero when sizing and costing run with the mapping.
int GetSizingCosting();

class CtvArchivedScenario {
 public:
  // The host's reload indicator for the simulation case.
  static int GetReloadParam();
};

#endif  // BLOCKMAP_HOST_SETTINGS_H_
