// The case importer's entry points inside libblockmap_host, with the hook
// through which a reload (reload.cc) takes part in an import.
#ifndef BLOCKMAP_HOST_CASE_IMPORT_INTERNAL_H_
#define BLOCKMAP_HOST_CASE_IMPORT_INTERNAL_H_

#include <string>
#include <vector>

#include "host/case_import.h"
#include "store/record_file.h"

namespace host::internal {

// Work that a reload adds to an import.
class ImportExtension {
 public:
  virtual ~ImportExtension() = default;
  // Called once the new case is checked whole and before anything is
  // written, with every object of "proc" as it is (the previous case) and
  // the objects of the new case's blocks and hierarchy blocks. May add
  // objects for "proc" (they replace kept objects of the same names). False
  // (with `error`) stops the import with nothing written.
  virtual bool Prepare(const std::vector<rf::Object>& previous_proc,
                       const std::vector<rf::Object>& new_units, std::vector<rf::Object>* extra,
                       std::string* error) = 0;
  // Called with "proj" loaded for update once "proc" is written.
  virtual bool WriteProject(std::string* error) = 0;
};

// The importer of docs/case-format.md (JSON case files and DWSIM
// flowsheets); `extension` and `summary` may be null.
bool ImportCaseText(const std::string& text, const std::string& name, ImportExtension* extension,
                    std::string* error, CaseImportSummary* summary = nullptr);
bool ImportCaseFile(const std::string& path, ImportExtension* extension, std::string* error,
                    CaseImportSummary* summary = nullptr);

}  // namespace host::internal

#endif  // BLOCKMAP_HOST_CASE_IMPORT_INTERNAL_H_
