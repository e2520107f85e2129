// Bounded text copies into fixed-capacity caller buffers.
//
// Every write of a text into a caller-supplied buffer goes through these
// helpers, so no write can pass a buffer's end and every result is
// zero-terminated. Header-only: the module and the host layer both use it.
#ifndef BLOCKMAP_COMMON_BOUNDED_COPY_H_
#define BLOCKMAP_COMMON_BOUNDED_COPY_H_

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace blockmap {

// Copies `src` into `dst` (capacity `cap` bytes, terminator included),
// cutting it to cap - 1 characters. Returns true when the whole text fit.
// A null `dst` or a zero capacity writes nothing and returns false.
inline bool CopyBounded(char* dst, std::size_t cap, std::string_view src) {
  if (dst == nullptr || cap == 0) return false;
  const std::size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  if (n > 0) std::memmove(dst, src.data(), n);
  dst[n] = '\0';
  return n == src.size();
}

// Null-safe view of a C text: a null pointer reads as the empty text.
inline std::string_view View(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text);
}

// Length of the text in `buf`, looking at no more than `cap` bytes.
inline std::size_t BoundedLength(const char* buf, std::size_t cap) {
  if (buf == nullptr) return 0;
  const void* end = std::memchr(buf, '\0', cap);
  return end == nullptr ? cap : static_cast<std::size_t>(static_cast<const char*>(end) - buf);
}

// Joins text lists: appends `item` to the text list in `list` (capacity
// `cap`), with a newline first when the list is not empty. Appends nothing
// and returns false when the whole item would not fit, so a list never ends
// in a half item.
inline bool AppendItemBounded(char* list, std::size_t cap, std::string_view item) {
  if (list == nullptr || cap == 0) return false;
  const std::size_t len = BoundedLength(list, cap);
  if (len >= cap) return false;
  const std::size_t sep = len > 0 ? 1 : 0;
  if (len + sep + item.size() + 1 > cap) return false;
  if (sep) list[len] = '\n';
  if (!item.empty()) std::memmove(list + len + sep, item.data(), item.size());
  list[len + sep + item.size()] = '\0';
  return true;
}

// The longest prefix of the text list `list` made of whole items that fits
// a buffer of `cap` bytes with its terminator.
inline std::string_view ListPrefixWithin(std::string_view list, std::size_t cap) {
  if (list.size() < cap) return list;
  const std::size_t cut = cap == 0 ? std::string_view::npos : list.rfind('\n', cap - 1);
  return cut == std::string_view::npos ? std::string_view() : list.substr(0, cut);
}

// The longest prefix of `text` that a buffer of `cap` bytes holds as the
// host's record functions cut a slot's text: a text list (a text holding
// newlines) after its last whole item that fits, a plain text at the
// capacity.
inline std::string_view TextPrefixWithin(std::string_view text, std::size_t cap) {
  if (text.find('\n') != std::string_view::npos) return ListPrefixWithin(text, cap);
  return text.substr(0, cap == 0 ? 0 : (text.size() < cap ? text.size() : cap - 1));
}

// Copies the text list `list` into `out` (capacity `cap`). A list that does
// not fit is cut after its last whole item that does, so the copy never ends
// in a half item. Returns true when the whole list fit.
inline bool CopyListBounded(char* out, std::size_t cap, std::string_view list) {
  if (out == nullptr || cap == 0) return false;
  const std::string_view kept = ListPrefixWithin(list, cap);
  CopyBounded(out, cap, kept);
  return kept.size() == list.size();
}

// A writable, zero-terminated copy of `text` in a buffer of `capacity`
// bytes, or larger when the whole text needs more; for host calls that work
// on a caller buffer in place.
inline std::vector<char> WritableCopy(std::string_view text, std::size_t capacity) {
  std::vector<char> buf(capacity > text.size() ? capacity : text.size() + 1, '\0');
  CopyBounded(buf.data(), buf.size(), text);
  return buf;
}

}  // namespace blockmap

#endif  // BLOCKMAP_COMMON_BOUNDED_COPY_H_
