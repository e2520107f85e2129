// CSV as RFC 4180 has it, for the mapping export.
#ifndef BLOCKMAP_CLI_CSV_H_
#define BLOCKMAP_CLI_CSV_H_

#include <string>
#include <vector>

namespace blockmap_cli {

// One record: the fields separated by commas and ended by CRLF. A field is
// quoted when it holds a comma, a quote, a line break or blanks at its
// ends, with its quotes doubled; bytes that are not valid UTF-8 become
// U+FFFD.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_CSV_H_
