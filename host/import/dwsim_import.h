// The DWSIM flowsheet importer: reads a .dwxmz (a zip holding the
// simulation document) or a .dwxml (the document alone) into the JSON case
// it stands for, which the case importer then checks and writes like any
// case file.
#ifndef BLOCKMAP_HOST_DWSIM_IMPORT_H_
#define BLOCKMAP_HOST_DWSIM_IMPORT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "host/case_import.h"

namespace host::dwsim {

// The largest simulation document read, inflated: far above the largest
// flowsheets seen (16 MB) and low enough that a hostile zip cannot exhaust
// memory.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{512} << 20;

// The most memory the parsed document may take beyond its text (its
// elements and attributes): a flowsheet takes about
// 2.5 times its size, so this is 6 times what the largest seen need, and it
// bounds a document made of millions of tiny elements, which inflates to
// well under kMaxDocumentBytes but would take some 20 times its size.
inline constexpr std::size_t kMaxParsedBytes = std::size_t{256} << 20;

enum class Container { kNone, kZip, kXml };

// What the bytes are by their content: a zip archive (local-file or
// end-of-directory signature), an XML document (after a byte-order mark and
// blanks, a '<', which no JSON text begins with), or neither.
Container Detect(std::string_view bytes);

// True when the file name ends in .dwxmz or .dwxml (any letter case).
bool HasDwsimExtension(std::string_view name);

struct Options {
  std::size_t max_document_bytes = kMaxDocumentBytes;
  std::size_t max_parsed_bytes = kMaxParsedBytes;
  std::string model_table;  // path of dwsim_models.json; empty: the data directory's
};

// A text from the file for a one-line message, in double quotes, as
// blockmap::ShownText writes it (control and format characters escaped).
std::string Quoted(std::string_view text);

// Reads the document out of a zip archive or an XML file into `xml`,
// nothing written to disk. On failure returns false with `error` saying
// what is wrong (without the file name).
bool ReadDocument(std::string_view bytes, std::size_t max_bytes, std::string* xml,
                  std::string* error);

// While it lives, the XML parser's allocations on this thread are counted,
// and fail once they pass `max_bytes` (the parse then stops with
// pugixml's status_out_of_memory).
class ParseBudget {
 public:
  explicit ParseBudget(std::size_t max_bytes);
  ~ParseBudget();
  ParseBudget(const ParseBudget&) = delete;
  ParseBudget& operator=(const ParseBudget&) = delete;
  // Whether an allocation was refused.
  bool exceeded() const { return exceeded_; }

 private:
  friend struct BudgetedAllocator;
  std::size_t left_;
  bool exceeded_ = false;
  ParseBudget* outer_;
};

// The message for a document whose parse passed `max_bytes`.
std::string ParsedTooLarge(std::size_t max_bytes);

// Converts a DWSIM flowsheet into case-file JSON. `name` is the file as
// the user gave it: messages begin with it and the flowsheet is named after
// it. On failure returns false with `error` set to one line.
bool ToCaseJson(const std::string& bytes, const std::string& name, const Options& options,
                std::string* case_json, CaseImportSummary* summary, std::string* error);

}  // namespace host::dwsim

#endif  // BLOCKMAP_HOST_DWSIM_IMPORT_H_
