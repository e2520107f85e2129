// The host's list library: text lists in caller buffers, string lists,
// strings and pair lists.
//
// A text list is a zero-terminated buffer of items separated by one newline,
// with no newline after the last item; an item may be empty.
//
// Functions that write into a caller buffer take its capacity: either as a
// trailing size argument or, when called with a character array, deduced by
// the template overload. A pointer without a capacity does not compile, so
// no write can pass a buffer's end.
#ifndef BLOCKMAP_HOST_LISTS_H_
#define BLOCKMAP_HOST_LISTS_H_

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <vector>

// ---- Text lists in caller buffers ------------------------------------------

// Removes the first item and its newline from `list` in place and copies it
// into `item` (capacity `item_cap`, cut when longer). An empty list yields an
// empty item. Returns the full length of the removed item (which exceeds
// item_cap - 1 when the copy was cut); 0 for an empty item or list.
int list_pop_first(char* list, char* item, std::size_t item_cap);
template <std::size_t N>
int list_pop_first(char* list, char (&item)[N]) {
  return list_pop_first(list, item, N);
}

// Appends `item`, preceded by a newline when `list` is not empty. Appends
// nothing and returns 0 when the whole item would not fit in `list_cap`;
// else returns 1.
int list_append(char* list, const char* item, std::size_t list_cap);
template <std::size_t N>
int list_append(char (&list)[N], const char* item) {
  return list_append(list, item, N);
}

// Number of items of the text list (empty items count; an empty text has 0).
int list_length(const char* list);

// ---- Strings -----------------------------------------------------------------

class CtvString {
 public:
  CtvString(const char* text = nullptr);  // NOLINT: implicit by design
  CtvString(const CtvString& other) = default;
  CtvString& operator=(const CtvString& other) = default;
  CtvString& operator=(const char* text);
  // Sets the text to `text` up to its first NUL, as assigning its C text
  // would, without a copy of it first.
  void AssignText(std::string_view text);

  const char* Text() const { return text_.c_str(); }
  operator const char*() const { return text_.c_str(); }  // NOLINT
  // Nonzero when the text is empty or only blanks (spaces and tabs).
  int IsBlank() const;
  int IsEmpty() const { return text_.empty() ? 1 : 0; }
  void Empty() { text_.clear(); }

  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// ---- String lists --------------------------------------------------------------

// One element of a CDLList: a text item and an opaque data pointer.
class CListNode {
 public:
  explicit CListNode(std::string item, void* data = nullptr)
      : item_(std::move(item)), data_(data) {}
  const char* Item() const { return item_.c_str(); }
  void* Data() const { return data_; }

 private:
  std::string item_;
  void* data_;
};

// A list of nodes in insertion order.
class CDLList {
 public:
  CDLList() = default;
  CDLList(const CDLList&) = default;
  CDLList& operator=(const CDLList&) = default;
  virtual ~CDLList() = default;

  int GetLength() const { return static_cast<int>(nodes_.size()); }
  // The node at `index` (from 0), or null.
  CListNode* GetAt(int index);
  const CListNode* GetAt(int index) const;
  void RemoveAll() { nodes_.clear(); }

 protected:
  std::vector<CListNode> nodes_;
};

class CStrList : public CDLList {
 public:
  CStrList() = default;

  // Appends each item of the text list `text` split at `separator`
  // (empty items are skipped). Returns the number of items appended.
  int AddTextList(const char* text, char separator = '\n');
  // Joins the items with `separator` into `out` (capacity `size`). Stops
  // before the first item that would not fit whole. Returns 1 when every
  // item fit, else 0.
  int GetTextList(char* out, int size, const char* separator = "\n") const;
  // Item `index` (from 0), or null.
  const char* GetTextAt(int index, void* reserved = nullptr) const;
  // Exact (letter case counts) membership and position (-1 when absent).
  int IsMember(const char* text) const;
  int FindPos(const char* text) const;
  // Removes the first item equal to `text`; nonzero when one was removed.
  int Delete(const char* text);
  void Append(const char* text, int flag = 0);
  void AppendList(const CStrList& other, int flag = 0);

  // The items as C++ strings, for code of the host layer.
  std::vector<std::string> Items() const;
};

// ---- Pair lists ------------------------------------------------------------------

// An opaque list handle of texts; two of them, in parallel, hold an object's
// slot names and values.
struct TvList2;

TvList2* list2_create();
void list2_delete(TvList2* list);
int list2_length(const TvList2* list);
// Item `index` (from 0), or null. The text lives until the list changes.
// `scratch` is accepted for the host's call form and not written.
const char* list2_get_item(const TvList2* list, int index, void* scratch);
// Nonzero when `text` is an item (letter case counts).
int list2_member(const TvList2* list, const char* text);
// The value at the position of `name` among `names` (matched without regard
// to letter case, as slot names are), or null when absent.
const char* list2_get_slot_value(const TvList2* names, const TvList2* values, const char* name,
                                 void* scratch);
// Removes `name` and its value; nonzero when it was present.
int list2_delete_slot(TvList2* names, TvList2* values, const char* name);
// Appends an item; used to build pair lists.
int list2_append(TvList2* list, const char* text);

#endif  // BLOCKMAP_HOST_LISTS_H_
