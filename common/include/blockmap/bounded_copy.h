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

}  // namespace blockmap

#endif  // BLOCKMAP_COMMON_BOUNDED_COPY_H_
