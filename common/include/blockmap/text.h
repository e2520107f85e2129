// Small text helpers shared by the host layer and the module: ASCII
// letter-case folding and newline-separated text lists.
#ifndef BLOCKMAP_COMMON_TEXT_H_
#define BLOCKMAP_COMMON_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace blockmap {

inline char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Equal without regard to ASCII letter case.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

inline std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// Splits a text list at newlines. Empty items are kept, so that callers that
// must see them can; use SplitListSkipEmpty where readers skip them.
inline std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> items;
  if (list.empty()) return items;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = list.find('\n', start);
    if (nl == std::string_view::npos) {
      items.emplace_back(list.substr(start));
      break;
    }
    items.emplace_back(list.substr(start, nl - start));
    start = nl + 1;
  }
  return items;
}

inline std::vector<std::string> SplitListSkipEmpty(std::string_view list) {
  std::vector<std::string> items;
  for (auto& item : SplitList(list)) {
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

// Joins items into a text list: one newline between items, none after the last.
inline std::string JoinList(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += '\n';
    out += items[i];
  }
  return out;
}

// Removes the first item and its newline from `list` and returns it; an
// empty list gives an empty item.
inline std::string PopFirstItem(std::string& list) {
  const std::size_t nl = list.find('\n');
  std::string item;
  if (nl == std::string::npos) {
    item.swap(list);
  } else {
    item = list.substr(0, nl);
    list.erase(0, nl + 1);
  }
  return item;
}

// Appends `item` to `list`, after a newline when the list is not empty.
inline void AppendItem(std::string& list, std::string_view item) {
  if (!list.empty()) list += '\n';
  list += item;
}

// Number of items, empty ones included; an empty text has none.
inline std::size_t CountItems(std::string_view list) {
  if (list.empty()) return 0;
  std::size_t n = 1;
  for (char c : list) n += c == '\n' ? 1 : 0;
  return n;
}

// The longest block, stream or flowsheet name: names travel in the
// module's buffers of 256 characters.
inline constexpr std::size_t kMaxNameLength = 255;

// The longest flowsheet name: a flowsheet's components go to the area
// "__AREA__<name> ", whose name travels in the same buffers.
inline constexpr std::size_t kMaxFlowsheetNameLength = kMaxNameLength - 9;

// Whether the text holds a control character: C0, DEL, or C1 in UTF-8
// (U+0080 to U+009F).
inline bool HasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

}  // namespace blockmap

#endif  // BLOCKMAP_COMMON_TEXT_H_
