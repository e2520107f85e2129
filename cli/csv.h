// CSV as RFC 4180 has it, for the mapping export.
#ifndef BLOCKMAP_CLI_CSV_H_
#define BLOCKMAP_CLI_CSV_H_

#include <string>
#include <vector>

namespace blockmap_cli {

// How a field that a spreadsheet would take for a formula is written.
enum class CsvFormulas {
  kGuard,  // prefixed with an apostrophe, so a spreadsheet shows it as text; names escaped
  kRaw,    // as it stands, for programs that read the file
};

// One record: the fields separated by commas and ended by CRLF. A field is
// quoted when it holds a comma, a quote, a line break or blanks at its
// ends, with its quotes doubled; bytes that are not valid UTF-8 become
// U+FFFD. With kGuard, a field beginning with "=", "+", "-", "@", a tab or
// a carriage return (names come from simulation files, and a spreadsheet
// would run such a field as a formula) gets a leading apostrophe, and
// format characters (such as U+202E, which reverses how the rest of the
// line reads) and C1 controls are written as blockmap::ShownText escapes
// them; kRaw keeps every field as it stands.
std::string CsvLine(const std::vector<std::string>& fields,
                    CsvFormulas formulas = CsvFormulas::kGuard);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_CSV_H_
