#include "cli/csv.h"

#include "blockmap/shown_text.h"
#include "cli/output_file.h"

namespace blockmap_cli {

namespace {

bool LooksLikeFormula(const std::string& text) {
  return !text.empty() && std::string("=+-@\t\r").find(text.front()) != std::string::npos;
}

std::string CsvField(const std::string& raw, CsvFormulas formulas) {
  std::string text = ValidUtf8(raw);
  if (formulas == CsvFormulas::kGuard) {
    // As a terminal shows them: format characters and C1 controls escaped,
    // the line breaks and tabs that quoting carries kept.
    text = blockmap::ShownText(text, "\t\r\n");
    if (LooksLikeFormula(text)) text.insert(0, 1, '\'');
  }
  const bool plain = text.find_first_of(",\"\r\n") == std::string::npos &&
                     (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::string CsvLine(const std::vector<std::string>& fields, CsvFormulas formulas) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvField(fields[i], formulas);
  }
  return line + "\r\n";
}

}  // namespace blockmap_cli
