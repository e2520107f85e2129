// The host's list library: text lists in caller buffers, strings, string
// lists and pair lists.
#include "host/lists.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "list2_impl.h"

// ---- Text lists in caller buffers ------------------------------------------

int list_pop_first(char* list, char* item, std::size_t item_cap) {
  // A null list still gets its item written, as empty text, so the caller never reads a stale
  // buffer. The result 0 is the same as for an empty first item, so it does not by itself mark the
  // end of the list.
  if (list == nullptr) {
    blockmap::CopyBounded(item, item_cap, "");
    return 0;
  }
  const std::size_t len = std::strlen(list);
  const char* nl = static_cast<const char*>(std::memchr(list, '\n', len));
  // The length is taken before the bounded copy and returned as it is, so a caller can tell that
  // an item was cut: a result of item_cap or more means that the buffer holds only its beginning.
  const std::size_t item_len = nl == nullptr ? len : static_cast<std::size_t>(nl - list);
  blockmap::CopyBounded(item, item_cap, std::string_view(list, item_len));
  // Shift the rest (after the newline) to the front, terminator included.
  const std::size_t rest = nl == nullptr ? len : item_len + 1;
  // The two ranges overlap, hence memmove. For "A\nB" len is 3 and rest is 2, so two bytes move,
  // "B" and the terminator. Without a newline rest equals len and only the terminator moves, which
  // leaves the list empty.
  std::memmove(list, list + rest, len - rest + 1);
  return static_cast<int>(item_len);
}

int list_append(char* list, const char* item, std::size_t list_cap) {
  return blockmap::AppendItemBounded(list, list_cap, blockmap::View(item)) ? 1 : 0;
}

int list_length(const char* list) {
  // Empty text has no items, although list_pop_first takes one empty item from it. The counts
  // differ for a trailing newline too: "A\n" counts as 2 here but is popped as one item.
  if (list == nullptr || *list == '\0') return 0;
  int count = 1;
  for (const char* p = list; *p != '\0'; ++p) {
    if (*p == '\n') ++count;
  }
  return count;
}

// ---- Strings -----------------------------------------------------------------

CtvString::CtvString(const char* text) : text_(blockmap::View(text)) {}

CtvString& CtvString::operator=(const char* text) {
  const std::string_view view = blockmap::View(text);
  text_.assign(view.data(), view.size());
  return *this;
}

void CtvString::AssignText(std::string_view text) {
  // Text after an embedded NUL would be lost to readers of the C string, so it is dropped here.
  // With no NUL, find gives npos and substr keeps everything.
  text = text.substr(0, text.find('\0'));
  text_.assign(text.data(), text.size());
}

int CtvString::IsBlank() const {
  return text_.find_first_not_of(" \t") == std::string::npos ? 1 : 0;
}

// ---- String lists --------------------------------------------------------------

CListNode* CDLList::GetAt(int index) {
  // The pointer leads into the list's own storage, so adding or deleting nodes can invalidate it.
  if (index < 0 || index >= GetLength()) return nullptr;
  return &nodes_[static_cast<std::size_t>(index)];
}

const CListNode* CDLList::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return nullptr;
  return &nodes_[static_cast<std::size_t>(index)];
}

int CStrList::AddTextList(const char* text, char separator) {
  int added = 0;
  std::string_view rest = blockmap::View(text);
  while (!rest.empty()) {
    const std::size_t pos = rest.find(separator);
    const std::string_view piece = rest.substr(0, pos);
    if (!piece.empty()) {
      nodes_.emplace_back(std::string(piece));
      ++added;
    }
    // This break must come before the prefix is removed: npos + 1 wraps to 0, so the last piece
    // would be added again without end.
    if (pos == std::string_view::npos) break;
    rest.remove_prefix(pos + 1);
  }
  return added;
}

int CStrList::GetTextList(char* out, int size, const char* separator) const {
  if (out == nullptr || size <= 0) return 0;
  const std::string_view sep = blockmap::View(separator);
  const std::size_t cap = static_cast<std::size_t>(size);
  std::string joined;
  bool all = true;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const std::string_view item = nodes_[i].Item();
    const std::size_t extra = (i > 0 ? sep.size() : 0) + item.size();
    // The 1 is for the terminator. The loop stops at the first item that does not fit, even if a
    // later one would, so the output is an unbroken run from the start of the list.
    if (joined.size() + extra + 1 > cap) {
      all = false;
      break;
    }
    if (i > 0) joined += sep;
    joined += item;
  }
  blockmap::CopyBounded(out, cap, joined);
  return all ? 1 : 0;
}

const char* CStrList::GetTextAt(int index, void* /*reserved*/) const {
  const CListNode* node = GetAt(index);
  return node == nullptr ? nullptr : node->Item();
}

int CStrList::IsMember(const char* text) const { return FindPos(text) >= 0 ? 1 : 0; }

int CStrList::FindPos(const char* text) const {
  // The comparison is exact in case, and among duplicates the lowest position wins, so Delete
  // removes just the first of them.
  const std::string_view wanted = blockmap::View(text);
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (wanted == nodes_[i].Item()) return static_cast<int>(i);
  }
  return -1;
}

int CStrList::Delete(const char* text) {
  const int pos = FindPos(text);
  if (pos < 0) return 0;
  nodes_.erase(nodes_.begin() + pos);
  return 1;
}

void CStrList::Append(const char* text, int /*flag*/) {
  // Unlike AddTextList, this keeps an empty text as an item.
  nodes_.emplace_back(std::string(blockmap::View(text)));
}

void CStrList::AppendList(const CStrList& other, int /*flag*/) {
  // A vector may not insert a range of its own elements, as growing it invalidates the iterators
  // being read; a self-append therefore goes through a copy.
  if (&other == this) {
    const std::vector<CListNode> copy = nodes_;
    nodes_.insert(nodes_.end(), copy.begin(), copy.end());
    return;
  }
  nodes_.insert(nodes_.end(), other.nodes_.begin(), other.nodes_.end());
}

std::vector<std::string> CStrList::Items() const {
  std::vector<std::string> items;
  items.reserve(nodes_.size());
  for (const CListNode& node : nodes_) items.emplace_back(node.Item());
  return items;
}

// ---- Pair lists ------------------------------------------------------------------

// The caller owns the handle until it passes it to list2_delete.
TvList2* list2_create() { return std::make_unique<TvList2>().release(); }

// The temporary owner frees the list when the body ends; a null handle does nothing.
void list2_delete(TvList2* list) { std::unique_ptr<TvList2> owned(list); }

int list2_length(const TvList2* list) {
  return list == nullptr ? 0 : static_cast<int>(list->items.size());
}

const char* list2_get_item(const TvList2* list, int index, void* /*scratch*/) {
  if (list == nullptr || index < 0 || index >= list2_length(list)) return nullptr;
  return list->items[static_cast<std::size_t>(index)].c_str();
}

int list2_member(const TvList2* list, const char* text) {
  if (list == nullptr) return 0;
  const std::string_view wanted = blockmap::View(text);
  for (const std::string& item : list->items) {
    if (item == wanted) return 1;
  }
  return 0;
}

namespace {

int FindName(const TvList2* names, const char* name) {
  if (names == nullptr) return -1;
  const std::string_view wanted = blockmap::View(name);
  for (std::size_t i = 0; i < names->items.size(); ++i) {
    // Names match without regard to case, whereas list2_member compares exactly.
    if (blockmap::EqualsNoCase(names->items[i], wanted)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

const char* list2_get_slot_value(const TvList2* names, const TvList2* values, const char* name,
                                 void* scratch) {
  // An unknown name gives -1, which list2_get_item turns into null, as it does when values is
  // shorter than names. A value that is present but empty comes back as "", so the two can be told
  // apart.
  return list2_get_item(values, FindName(names, name), scratch);
}

int list2_delete_slot(TvList2* names, TvList2* values, const char* name) {
  const int pos = FindName(names, name);
  if (pos < 0) return 0;
  names->items.erase(names->items.begin() + pos);
  // Both lists lose the same position, which keeps later names beside their values. A shorter
  // value list has nothing there to erase.
  if (values != nullptr && pos < list2_length(values)) {
    values->items.erase(values->items.begin() + pos);
  }
  return 1;
}

int list2_append(TvList2* list, const char* text) {
  if (list == nullptr) return 0;
  list->items.emplace_back(blockmap::View(text));
  return 1;
}
