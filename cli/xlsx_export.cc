// The mapping as an xlsx workbook, written with libxlsxwriter into a
// private temporary directory and handed to an OutputFile whole.
#include "cli/xlsx_export.h"

#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "blockmap/shown_text.h"
#include "cli/case_blocks.h"
#include "cli/operations.h"
#include "cli/output_file.h"
#include "cli/workspace.h"
#include "records/equipment.h"

namespace blockmap_cli {

namespace {

namespace fs = std::filesystem;

using Table = std::vector<std::vector<std::string>>;

// Column widths in characters: the longest text of the column, within
// bounds that keep a sheet readable.
constexpr std::size_t kMinWidth = 8;
constexpr std::size_t kMaxWidth = 60;
// The longest text a cell holds.
constexpr std::size_t kMaxCellText = 32767;

// The Components sheet: the export's table (with its status and reason).
Table ComponentsSheet(const std::vector<BlockRow>& rows) { return ExportTable(rows); }

// The Blocks sheet: one row per block, with its status and, when it has no
// components, the reason.
Table BlocksSheet(const std::vector<BlockRow>& rows) {
  Table table = {{"Block", "Display Name", "Simulator Model", "Configuration", "Area", "Hierarchy",
                  "Components", "Status", "Reason"}};
  for (const BlockRow& row : rows) {
    const CaseBlock& b = *row.block;
    table.push_back({b.name, b.display_name, b.model, row.configuration, b.area,
                     b.hierarchy ? "yes" : "no", std::to_string(row.components.size()), row.status,
                     row.components.empty() ? row.reason : ""});
  }
  return table;
}

// The Catalogue sheet: each code the components use, in the order of first
// use, with what the equipment catalogue says of it.
Table CatalogueSheet(const std::vector<BlockRow>& rows) {
  Table table = {{"Code", "Description", "Category", "Sizing Units", "Components"}};
  std::vector<std::string> order;
  std::map<std::string, std::size_t> count;
  for (const BlockRow& row : rows) {
    for (const ComponentRow& c : row.components) {
      if (count[c.model]++ == 0) order.push_back(c.model);
    }
  }
  const blockmap::EquipmentCatalogue& catalogue = blockmap::Equipment();
  for (const std::string& code : order) {
    const blockmap::EquipmentCode* known = catalogue.Find(code);
    table.push_back({code, known != nullptr ? known->description : "",
                     known != nullptr ? known->category : "",
                     known != nullptr ? known->sizing_units : "", std::to_string(count[code])});
  }
  return table;
}

// Texts that are numbers in the export (counts, sizes, costs, years) go in
// as numbers; the export's own texts of them are what `%.6g` and whole
// numbers print, so reading them back gives the same text.
bool IsNumberColumn(const std::string& header) {
  static const std::set<std::string> kNumbers = {"Size", "Purchased Cost USD",
                                                 "Bare Module Cost USD", "Cost Year", "Components"};
  return kNumbers.count(header) != 0;
}

bool AsNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size();
}

class Workbook {
 public:
  explicit Workbook(const fs::path& file, const std::string& shown)
      : shown_(shown), book_(workbook_new(file.c_str())) {
    if (book_ == nullptr) Fail("the workbook cannot be made");
    header_ = workbook_add_format(book_);
    format_set_bold(header_);
    format_set_bg_color(header_, 0xDDE7F5);
    format_set_bottom(header_, LXW_BORDER_THIN);
  }
  ~Workbook() {
    if (book_ != nullptr) workbook_close(book_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  void AddSheet(const char* name, const Table& table) {
    lxw_worksheet* sheet = workbook_add_worksheet(book_, name);
    if (sheet == nullptr) Fail(std::string("the sheet ") + name + " cannot be added");
    const std::vector<std::string>& header = table.front();
    std::vector<std::size_t> widths(header.size(), kMinWidth);
    for (std::size_t r = 0; r < table.size(); ++r) {
      for (std::size_t c = 0; c < table[r].size() && c < header.size(); ++c) {
        // As the CSV export shows names: invisible and reordering characters
        // escaped; a text cut to what a cell holds stays valid UTF-8.
        const std::string text =
            ValidUtf8(blockmap::ShownText(table[r][c]).substr(0, kMaxCellText - 3));
        widths[c] = std::max(widths[c], std::min(kMaxWidth, text.size() + 2));
        const auto row = static_cast<lxw_row_t>(r);
        const auto col = static_cast<lxw_col_t>(c);
        double number = 0;
        lxw_error written = LXW_NO_ERROR;
        if (r > 0 && IsNumberColumn(header[c]) && AsNumber(text, &number)) {
          written = worksheet_write_number(sheet, row, col, number, nullptr);
        } else if (!text.empty()) {
          // Always a text cell: a text beginning with "=" stays a text.
          written =
              worksheet_write_string(sheet, row, col, text.c_str(), r == 0 ? header_ : nullptr);
        }
        if (written != LXW_NO_ERROR) Fail(lxw_strerror(written));
      }
    }
    for (std::size_t c = 0; c < widths.size(); ++c) {
      worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                           static_cast<double>(widths[c]), nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(table.size() - 1),
                         static_cast<lxw_col_t>(header.size() - 1));
  }

  // Writes the file; throws when it could not be written whole.
  void Close() {
    lxw_workbook* book = book_;
    book_ = nullptr;
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) Fail(lxw_strerror(closed));
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw CommandError("cannot write '" + shown_ + "': " + why, ErrorKind::kOutput);
  }

  std::string shown_;
  lxw_workbook* book_;
  lxw_format* header_ = nullptr;
};

// A directory of our own under the temporary directory, removed with all
// it holds.
class PrivateDirectory {
 public:
  PrivateDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/blockmap-xlsx-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw CommandError(std::string("cannot make a temporary directory: ") + std::strerror(errno),
                         ErrorKind::kOutput);
    }
    path_ = pattern;
  }
  ~PrivateDirectory() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

void WriteXlsxExport(const WorkspaceMapping& mapping, const std::string& path) {
  const PrivateDirectory scratch;
  const fs::path file = scratch.path() / "export.xlsx";
  {
    Workbook book(file, path);
    book.AddSheet("Components", ComponentsSheet(mapping.rows));
    book.AddSheet("Blocks", BlocksSheet(mapping.rows));
    book.AddSheet("Catalogue", CatalogueSheet(mapping.rows));
    book.Close();
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (!in.good() && !in.eof()) {
    throw CommandError("cannot write '" + path + "': the workbook cannot be read back",
                       ErrorKind::kOutput);
  }
  OutputFile out(path);
  out.Write(bytes.str());
  out.Commit();
}

}  // namespace blockmap_cli
