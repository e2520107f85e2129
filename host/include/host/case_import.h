// The case importer: JSON case files and DWSIM flowsheets
// (docs/case-format.md).
#ifndef BLOCKMAP_HOST_CASE_IMPORT_H_
#define BLOCKMAP_HOST_CASE_IMPORT_H_

#include <string>
#include <utility>
#include <vector>

namespace host {

// What an import brought in, for the user. For a JSON case file only
// `format` is set; for a DWSIM flowsheet, the rest too.
struct CaseImportSummary {
  struct UnitOps {
    std::string dwsim_class;  // "Compressor", "DistillationColumn", ...
    std::string model;        // the simulator model the blocks became
    bool supported = true;    // false: a model the default-mapping table does not know
    int count = 0;
    std::string configuration;  // a column's, by the condenser and reboiler it has
  };
  std::string format;             // "JSON case file", "DWSIM flowsheet (zip)", ...
  std::vector<UnitOps> unit_ops;  // by class and model, in first-seen order
  int material_streams = 0;
  int energy_streams = 0;
  std::vector<std::pair<std::string, int>> left_out;  // class, count (solver blocks)
};

// Imports a case file into the current scenario ("proc" and the areas of
// "proj"): a JSON case file (docs/case-format.md) or a DWSIM flowsheet
// (.dwxmz zip or .dwxml XML), told apart by content. On a bad file returns
// false, imports nothing and sets `error` to one line naming the file and
// what is wrong (the line and column, or the field or object).
bool ImportCaseFile(const std::string& path, std::string* error,
                    CaseImportSummary* summary = nullptr);
// The same from the file's bytes; `name` stands for the file in messages
// (and names the flowsheet of a DWSIM file).
bool ImportCaseText(const std::string& text, const std::string& name, std::string* error,
                    CaseImportSummary* summary = nullptr);

}  // namespace host

#endif  // BLOCKMAP_HOST_CASE_IMPORT_H_
