// Maps every block of a simulation case file with the module's exported
// functions and prints each block's components:
//
//   map_case WORKSPACE CASE.json
//
// WORKSPACE is made (it must not hold a scenario yet); the host layer gets
// its data from the installed prefix. Exit status 0 when at least one block
// was mapped.
#include <cstdio>
#include <string>
#include <vector>

// Every contract header, so that one which does not stand alone in an
// installed tree fails to compile here.
#include "blockmap/components.h"
#include "blockmap/configs.h"
#include "blockmap/deletion.h"
#include "blockmap/preview.h"
#include "blockmap/records.h"
#include "blockmap/reload.h"
#include "blockmap/session.h"
#include "blockmap/targets.h"
#include "blockmap/version.h"
#include "host/case_import.h"
#include "host/host_data.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/settings.h"
#include "host/simcase.h"
#include "host/workspace.h"

namespace {

constexpr char kProject[] = "PLANT";
constexpr char kScenario[] = "BASE";
constexpr char kOtherArea[] = "Miscellaneous Flowsheet Area";

// Sets up the workspace: scenario, the host's data, the imported case.
bool Prepare(const std::string& workspace, const std::string& case_file) {
  host::SetWorkspace(workspace);
  host::SetInstallDir("SystemCacheDir", workspace + "/cache");
  std::string error;
  if (!host::CreateScenario(kProject, kScenario, &error)) {
    std::fprintf(stderr, "map_case: %s\n", error.c_str());
    return false;
  }
  host::SetCurrentProjectScenario(kProject, kScenario);
  const std::string data_dir = host::DefaultDataDirectory();
  std::printf("data: %s\n", data_dir.c_str());
  if (!host::InstallHostData(data_dir, &error) || !host::ImportCaseFile(case_file, &error)) {
    std::fprintf(stderr, "map_case: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Maps every simulator block of the case; returns how many got components.
int MapAll() {
  CtvSimCase sim_case(0, "proc", kProject, kScenario, 0, 4);
  CtvProject project(0, kProject, kScenario);
  if (!sim_case.IsValid() || !project.IsValid()) return 0;
  CStrList names;
  sim_case.GetUnitOps(names);
  int mapped = 0;
  for (const std::string& name : names.Items()) {
    CtvSimCaseObject block(name.c_str(), kTvClassBlock, &sim_case);
    if (!block.IsValid()) continue;  // hierarchy blocks carry no mapping
    char flowsheet[512] = "";
    block.GetParentFlowsheet(flowsheet);
    const std::string area = flowsheet[0] != '\0' ? flowsheet : kOtherArea;

    // The module takes the block key in a writable buffer of 512 characters.
    std::vector<char> key(512, '\0');
    name.copy(key.data(), key.size() - 1);
    char kind[] = "PROJ";
    Map_A_Block(&project, kind, area.c_str(), key.data(), VRX_MAP_BASIS_SIM_DATA);

    char components[4096] = "";
    const bool has = GetMappedNames2(key.data(), components) == 1;
    std::string line = components;
    for (char& c : line) c = c == '\n' ? '|' : c;
    std::printf("%s: %s\n", name.c_str(), has ? line.c_str() : "(not mapped)");
    if (has) ++mapped;
  }
  return mapped;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: map_case WORKSPACE CASE.json\n");
    return 2;
  }
  int major = 0, minor = 0, patch = 0;
  const char* version = blockmap_version(&major, &minor, &patch);
  std::printf("blockmap %s (%d.%d.%d)\n", version, major, minor, patch);

  const bool ok = Prepare(argv[1], argv[2]);
  const int mapped = ok ? MapAll() : 0;
  host::CloseAllRecordFiles();
  if (ok) std::printf("mapped blocks: %d\n", mapped);
  return mapped > 0 ? 0 : 1;
}
