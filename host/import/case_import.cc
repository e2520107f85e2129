// The entry point of case import: tells a DWSIM flowsheet from a JSON case
// file and hands each to its importer (dwsim_import.h, case_passes.h).
#include "host/case_import.h"

#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "case_import_internal.h"
#include "case_passes.h"
#include "dwsim_import.h"

namespace host {

using case_import::ImportCase;

namespace internal {

// The one entry point of case import: a DWSIM flowsheet (told by its
// content, zip or XML) is read into the JSON case it stands for, which is
// then checked and written like any case file.
bool ImportCaseText(const std::string& text, const std::string& name, ImportExtension* extension,
                    std::string* error, CaseImportSummary* summary) {
  try {
    std::string why;
    const bool ok = [&] {
      if (dwsim::Detect(text) != dwsim::Container::kNone) {
        std::string case_json;
        return dwsim::ToCaseJson(text, name, dwsim::Options(), &case_json, summary, &why) &&
               ImportCase(case_json, name, extension, &why);
      }
      if (dwsim::HasDwsimExtension(name)) {
        why = name + ": not a DWSIM flowsheet: neither a zip archive nor an XML document";
        return false;
      }
      if (summary != nullptr) {
        *summary = CaseImportSummary();
        summary->format = "JSON case file";
      }
      return ImportCase(text, name, extension, &why);
    }();
    if (!ok && error != nullptr) *error = why;
    return ok;
  } catch (const std::bad_alloc&) {
    if (error != nullptr) *error = name + ": out of memory; nothing was imported";
    return false;
  } catch (const std::exception& e) {
    // The import's transaction, when one was open, failed on the way out.
    if (error != nullptr) *error = name + ": " + e.what() + "; nothing was imported";
    return false;
  }
}

bool ImportCaseFile(const std::string& path, ImportExtension* extension, std::string* error,
                    CaseImportSummary* summary) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = path + ": cannot open the case file";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    if (error != nullptr) *error = path + ": cannot read the case file";
    return false;
  }
  return ImportCaseText(text.str(), path, extension, error, summary);
}

}  // namespace internal

bool ImportCaseText(const std::string& text, const std::string& name, std::string* error,
                    CaseImportSummary* summary) {
  return internal::ImportCaseText(text, name, nullptr, error, summary);
}

bool ImportCaseFile(const std::string& path, std::string* error, CaseImportSummary* summary) {
  return internal::ImportCaseFile(path, nullptr, error, summary);
}

}  // namespace host
