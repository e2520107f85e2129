// The containers of DWSIM flowsheets: a .dwxmz is a zip whose ".xml" entry
// is the simulation document (beside it an attachments ".db", ignored); a
// .dwxml is the document alone. The zip is read in memory with libzip, so
// no entry is ever written to disk whatever its name says.
#include <zip.h>

#include <cstdlib>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "blockmap/text.h"
#include "dwsim_import.h"

namespace host::dwsim {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// libzip's error text for a code.
std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string MegaBytes(std::size_t bytes) {
  constexpr std::size_t kMega = std::size_t{1} << 20;
  if (bytes % kMega != 0) return std::to_string(bytes) + " bytes";
  return std::to_string(bytes / kMega) + " MB";
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         blockmap::EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool ReadZip(std::string_view bytes, std::size_t max_bytes, std::string* xml, std::string* error) {
  zip_error_t open_error;
  zip_error_init(&open_error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &open_error);
  if (source == nullptr) {
    *error = "cannot read the zip archive: " + std::string(zip_error_strerror(&open_error));
    zip_error_fini(&open_error);
    return false;
  }
  Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &open_error));
  if (!archive) {
    zip_source_free(source);  // on failure the source stays the caller's
    // libzip finds entries by the directory at the archive's end.
    *error = "broken or truncated zip archive: ";
    *error += zip_error_code_zip(&open_error) == ZIP_ER_NOZIP
                  ? "its directory of entries is missing"
                  : zip_error_strerror(&open_error);
    zip_error_fini(&open_error);
    return false;
  }
  zip_error_fini(&open_error);

  // The document is the first entry whose name ends in ".xml", as DWSIM
  // itself takes it.
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  zip_stat_t stat;
  zip_int64_t index = -1;
  for (zip_int64_t i = 0; i < count && index < 0; ++i) {
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
    if ((stat.valid & ZIP_STAT_NAME) != 0 && EndsWithNoCase(stat.name, ".xml")) index = i;
  }
  if (index < 0) {
    *error = "the zip archive holds no simulation document (no .xml entry)";
    return false;
  }
  const std::string entry_name = Quoted(stat.name);
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
    *error = "the zip archive is password-protected (entry " + entry_name +
             " is encrypted); save the flowsheet without a password";
    return false;
  }
  if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > max_bytes) {
    *error = "the simulation document " + entry_name + " inflates to " + std::to_string(stat.size) +
             " bytes, over the limit of " + MegaBytes(max_bytes);
    return false;
  }

  Entry entry(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
  if (!entry) {
    const int code = zip_error_code_zip(zip_get_error(archive.get()));
    if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD) {
      *error = "the zip archive is password-protected (entry " + entry_name + ")";
    } else {
      *error = "cannot read " + entry_name + " in the zip archive: " + ZipErrorText(code);
    }
    return false;
  }
  // Read in pieces and count, whatever size the directory claims: an entry
  // that inflates past the limit stops the read there.
  xml->clear();
  std::string piece(std::size_t{1} << 16, '\0');
  for (;;) {
    const zip_int64_t n = zip_fread(entry.get(), piece.data(), piece.size());
    if (n < 0) {
      *error = "broken zip archive: reading " + entry_name + " failed (" +
               std::string(zip_file_strerror(entry.get())) + ")";
      return false;
    }
    if (n == 0) break;
    if (xml->size() + static_cast<std::size_t>(n) > max_bytes) {
      *error = "the simulation document " + entry_name + " inflates to more than " +
               MegaBytes(max_bytes) + ", the limit";
      return false;
    }
    xml->append(piece.data(), static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// pugixml allocates through these once they are installed: plain malloc and
// free, with each allocation counted against the budget of the thread's
// parse when one is under way.
thread_local ParseBudget* current_budget = nullptr;

struct BudgetedAllocator {
  static void* Allocate(std::size_t size) {
    ParseBudget* budget = current_budget;
    if (budget != nullptr) {
      if (size > budget->left_) {
        budget->exceeded_ = true;
        return nullptr;
      }
      budget->left_ -= size;
    }
    return std::malloc(size);
  }
  static void Deallocate(void* p) { std::free(p); }
};

ParseBudget::ParseBudget(std::size_t max_bytes) : left_(max_bytes), outer_(current_budget) {
  // The default functions are malloc and free too, so memory allocated
  // before these were installed is freed the same way.
  static const bool installed = [] {
    pugi::set_memory_management_functions(&BudgetedAllocator::Allocate,
                                          &BudgetedAllocator::Deallocate);
    return true;
  }();
  (void)installed;
  current_budget = this;
}

ParseBudget::~ParseBudget() { current_budget = outer_; }

std::string ParsedTooLarge(std::size_t max_bytes) {
  return "the simulation document holds too many elements: parsed, they would take more than " +
         MegaBytes(max_bytes) + " of memory, the limit";
}

Container Detect(std::string_view bytes) {
  if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
      bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4)) {
    return Container::kZip;
  }
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && bytes[first] == '<') return Container::kXml;
  return Container::kNone;
}

bool HasDwsimExtension(std::string_view name) {
  return EndsWithNoCase(name, ".dwxmz") || EndsWithNoCase(name, ".dwxml");
}

bool ReadDocument(std::string_view bytes, std::size_t max_bytes, std::string* xml,
                  std::string* error) {
  switch (Detect(bytes)) {
    case Container::kZip:
      return ReadZip(bytes, max_bytes, xml, error);
    case Container::kXml:
      if (bytes.size() > max_bytes) {
        *error = "the simulation document is " + std::to_string(bytes.size()) +
                 " bytes, over the limit of " + MegaBytes(max_bytes);
        return false;
      }
      xml->assign(bytes.data(), bytes.size());
      return true;
    case Container::kNone:
      break;
  }
  *error = "not a DWSIM flowsheet: neither a zip archive (.dwxmz) nor an XML document (.dwxml)";
  return false;
}

}  // namespace host::dwsim
