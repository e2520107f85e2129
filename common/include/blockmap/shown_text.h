// Texts from a case (block, stream and flowsheet names, tags, display
// names) as a terminal or a message shows them: characters that are
// invisible or change how the rest of the line reads are written as escapes.
#ifndef BLOCKMAP_COMMON_SHOWN_TEXT_H_
#define BLOCKMAP_COMMON_SHOWN_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace blockmap {

// Whether `c` is a format character (Unicode general category Cf: the
// bidirectional overrides and isolates such as U+202E, zero-width
// characters such as U+200B, U+FEFF, the tag characters) or a line or
// paragraph separator (U+2028, U+2029).
constexpr bool IsFormatOrSeparator(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  constexpr Range kRanges[] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
      {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
      {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F},
  };
  for (const Range& r : kRanges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

// `text` as shown: C0 controls and DEL as \xNN (except those in `keep`,
// such as a report's line breaks), C1 controls, format characters and
// separators as \uNNNN (\UNNNNNNNN above U+FFFF), and bytes that are not
// part of valid UTF-8 as \xNN. Everything else is kept as it is.
inline std::string ShownText(std::string_view text, std::string_view keep = {}) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto hex = [](std::string& out, char32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
  };
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      if ((lead < 0x20 || lead == 0x7F) && keep.find(static_cast<char>(lead)) == keep.npos) {
        out += "\\x";
        hex(out, lead, 2);
      } else {
        out += static_cast<char>(lead);
      }
      ++i;
      continue;
    }
    // A multi-byte sequence: its length, the range of its second byte (no
    // overlong forms, no surrogates, nothing above U+10FFFF) and its value.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char c = byte(i + k);
      valid = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
      value = (value << 6) | (c & 0x3F);
    }
    if (!valid) {
      out += "\\x";
      hex(out, lead, 2);
      ++i;
    } else if (value <= 0x9F || IsFormatOrSeparator(value)) {  // C1 controls: U+0080 to U+009F
      out += value > 0xFFFF ? "\\U" : "\\u";
      hex(out, value, value > 0xFFFF ? 8 : 4);
      i += length;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace blockmap

#endif  // BLOCKMAP_COMMON_SHOWN_TEXT_H_
