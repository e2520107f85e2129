/*
 * Lists a mapping run's record files and opens each for reading, taking the verdict from the
 * host's store-failure text, not from the loads.
 */
#include "session/run_files.h"

#include "host/record_store.h"
#include "host/project.h"
#include "records/load_guard.h"
#include "records/vocabulary.h"
#include "session/batch.h"
#include "session/vocabulary.h"

namespace blockmap::session {

std::string StoredOptionsFile(const char* project, const char* scenario) {
  char dir[kPathCap] = "";
  CtvVRXLib::GetProjectDir(project, dir, 0, scenario, 0);
  std::string path = dir;
  path += "\\";
  path += kProjinfo;
  // The terminator counts towards kPathCap: a 250-character directory plus the 9 added gives 259
  // and passes, 251 gives 260 and returns "".
  if (dir[0] == '\0' || path.size() >= kPathCap) return std::string();
  return path;
}

std::vector<std::string> MappingRunFiles(const char* project, const char* scenario) {
  std::vector<std::string> files = {kProcFile, kProjFile,       kProjmapFile, kMapFile,
                                    kPremapFile, kDispmap, kReportGenFile, kSizeFile};
  const std::string options = StoredOptionsFile(project, scenario);
  if (!options.empty()) files.push_back(options);
  return files;
}

bool RunFilesUsable(const char* project, const char* scenario) {
  // Only a failure first appearing during these loads gives false; one recorded earlier makes the
  // result true.
  const bool failed_before = !host::StoreFailure().empty();
  for (const std::string& type : MappingRunFiles(project, scenario)) {
    const ScopedLoad read(type.c_str(), ScopedLoad::Mode::kRead);
  }
  return failed_before || host::StoreFailure().empty();
}

PinnedStore::PinnedStore(const char* type) { host::PinRecordStore(type); }
// The unpin call takes no type, so it cannot single out this object's file.
PinnedStore::~PinnedStore() { host::UnpinRecordStores(); }

}  // namespace blockmap::session
