// Error texts for JSON inputs of the host layer (case files, record-file
// JSON): where a parse failed, and why, in words a user can act on.
#ifndef BLOCKMAP_HOST_JSON_ERRORS_H_
#define BLOCKMAP_HOST_JSON_ERRORS_H_

#include <cstddef>
#include <string>

namespace host::internal {

// "line L, column C" of a byte offset (1-based, as the parser counts it).
inline std::string JsonPosition(const std::string& text, std::size_t byte) {
  if (byte > text.size()) byte = text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i + 1 < byte; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  const std::size_t column = byte > line_start ? byte - line_start : 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The parser's own explanation without its prefix and position.
inline std::string JsonParseReason(const std::string& what) {
  const std::size_t column = what.find("column ");
  if (column != std::string::npos) {
    const std::size_t colon = what.find(": ", column);
    if (colon != std::string::npos) return what.substr(colon + 2);
  }
  const std::size_t bracket = what.find("] ");
  return bracket == std::string::npos ? what : what.substr(bracket + 2);
}

}  // namespace host::internal

#endif  // BLOCKMAP_HOST_JSON_ERRORS_H_
