// Fuzzes the host's list library on caller buffers sized exactly, with
// guard bytes after them, against a plain model of text lists: items
// separated by one newline, an empty text holding no item.
//
// Input: byte 0 sets a capacity (1 to 256), byte 1 a spare capacity; the
// rest splits at zero bytes into a text list, an item and a separator.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/lists.h"
#include "host/records.h"

namespace {

using blockmap_fuzz::Fail;
using blockmap_fuzz::GuardedBuffer;
using blockmap_fuzz::Quote;

// The model that the checks compare against. A trailing newline counts as one more, empty item:
// "a\n" gives "a" and "", while an empty text gives nothing.
std::vector<std::string> Items(const std::string& list) {
  std::vector<std::string> items;
  if (list.empty()) return items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = list.find('\n', start);
    items.push_back(list.substr(start, nl == std::string::npos ? nl : nl - start));
    if (nl == std::string::npos) return items;
    start = nl + 1;
  }
}

// list_pop_first and _tv_af3_24: the first item, cut to the capacity, and
// the rest of the list.
void CheckPopFirst(const char* what, int (*pop)(char*, char*, std::size_t), const std::string& list,
                   std::size_t item_cap) {
  // The buffer has no spare byte beyond the list and its terminator, so a pop that writes even one
  // character too many hits the guards.
  GuardedBuffer buf(list.size() + 1, list);
  GuardedBuffer item(item_cap, "old item");
  const int length = pop(buf.data(), item.data(), item_cap);
  buf.Check(what);
  item.Check(what);
  const std::size_t nl = list.find('\n');
  const std::string first = list.substr(0, nl);
  const std::string rest = nl == std::string::npos ? std::string() : list.substr(nl + 1);
  // The returned length is that of the whole first item, even when the copy is cut. For "abcd\nef"
  // with item_cap 3 the call must return 4, leave "ab" in the item and "ef" in the list.
  if (length != static_cast<int>(first.size()) || buf.text() != rest ||
      item.text() != first.substr(0, item_cap - 1)) {
    Fail(what, "list " + Quote(list) + " cap " + std::to_string(item_cap) + ": returned " +
                   std::to_string(length) + ", item " + Quote(item.text()) + ", rest " +
                   Quote(buf.text()));
  }
}

// list_append at the exact capacity the item needs, one less, and with
// spare room.
void CheckAppend(const std::string& list, const std::string& item, std::size_t spare) {
  // The separator is needed only when the list already holds text: "ab" plus "cd" needs 2 + 1 + 2
  // + 1 = 6 characters, while an empty list plus "cd" needs 3.
  const std::size_t needed = list.size() + (list.empty() ? 0 : 1) + item.size() + 1;
  const std::string joined = list.empty() ? item : list + "\n" + item;
  // One character too few must be refused with 0 and leave the list as it was; the other two
  // capacities must give 1 and the joined text.
  const std::size_t caps[] = {needed, needed - 1, needed + spare};
  for (std::size_t cap : caps) {
    if (cap <= list.size()) continue;  // the list itself must fit its buffer
    GuardedBuffer buf(cap, list);
    const int result = list_append(buf.data(), item.c_str(), cap);
    buf.Check("list_append");
    const bool fits = cap >= needed;
    if (result != (fits ? 1 : 0) || buf.text() != (fits ? joined : list)) {
      Fail("list_append", "list " + Quote(list) + " item " + Quote(item) + " cap " +
                              std::to_string(cap) + ": returned " + std::to_string(result) +
                              ", list " + Quote(buf.text()));
    }
  }
}

// list_length counts empty items and _tv_af3_22 does not: "a\n\nb" must give 3 and 2. Membership
// is checked only for an item with text, and there any nonzero result counts as found.
void CheckCounts(const std::string& list, const std::string& item) {
  const std::vector<std::string> items = Items(list);
  const int length = list_length(list.c_str());
  if (length != static_cast<int>(items.size())) {
    Fail("list_length", Quote(list) + " gave " + std::to_string(length));
  }
  const int non_empty = static_cast<int>(
      std::count_if(items.begin(), items.end(), [](const std::string& s) { return !s.empty(); }));
  const int count = _tv_af3_22(list.c_str());
  if (count != non_empty) Fail("_tv_af3_22", Quote(list) + " gave " + std::to_string(count));
  if (!item.empty()) {
    const bool member = std::find(items.begin(), items.end(), item) != items.end();
    if ((_tv_af3_33(list.c_str(), item.c_str()) != 0) != member) {
      Fail("_tv_af3_33", Quote(list) + " item " + Quote(item));
    }
  }
}

// Same rule as for popping, but the list is passed as constant text, so only the item buffer needs
// checking. The result is again the uncut length, which tells a caller that the item was cut.
void CheckFirstItem(const std::string& list, std::size_t item_cap) {
  GuardedBuffer item(item_cap, "old item");
  const int length = _tv_af3_25(list.c_str(), item.data(), item_cap);
  item.Check("_tv_af3_25");
  const std::string first = list.substr(0, list.find('\n'));
  if (length != static_cast<int>(first.size()) || item.text() != first.substr(0, item_cap - 1)) {
    Fail("_tv_af3_25", Quote(list) + " cap " + std::to_string(item_cap) + " gave " +
                           std::to_string(length) + ", " + Quote(item.text()));
  }
}

// CStrList: AddTextList skips empty pieces; GetTextList keeps the whole
// items that fit, in order.
void CheckStrList(const std::string& text, char separator, const std::string& joiner,
                  std::size_t size) {
  // Splits the text the way AddTextList is expected to, dropping empty pieces: "a,,b" with a comma
  // gives two pieces, and both the returned count and GetLength() must be 2.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t pos = text.find(separator, start);
    const std::string piece = text.substr(start, pos == std::string::npos ? pos : pos - start);
    if (!piece.empty()) pieces.push_back(piece);
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  CStrList list;
  const int added = list.AddTextList(text.c_str(), separator);
  if (added != static_cast<int>(pieces.size()) || list.GetLength() != added) {
    Fail("CStrList::AddTextList", Quote(text) + " gave " + std::to_string(added));
  }
  // Works out the expected text by adding whole pieces until one no longer fits with its
  // terminator. Pieces "ab", "cd", "e" with joiner "," and size 6 give "ab,cd", since 5 + 1 fits
  // and 7 + 1 does not, and the result must be 0. It stops at the first piece that fails, even if
  // a later one is shorter.
  std::string expected;
  bool all = true;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string next = i == 0 ? pieces[i] : expected + joiner + pieces[i];
    if (next.size() + 1 > size) {
      all = false;
      break;
    }
    expected = next;
  }
  GuardedBuffer out(size, "old text");
  const int result = list.GetTextList(out.data(), static_cast<int>(size), joiner.c_str());
  out.Check("CStrList::GetTextList");
  if (result != (all ? 1 : 0) || out.text() != expected) {
    Fail("CStrList::GetTextList", Quote(text) + " size " + std::to_string(size) + " joiner " +
                                      Quote(joiner) + ": returned " + std::to_string(result) +
                                      ", " + Quote(out.text()));
  }
  // Size 0 leaves no room even for a terminator, so only the guards are checked here; Check()
  // would fail on this buffer.
  GuardedBuffer none(0);
  list.GetTextList(none.data(), 0, joiner.c_str());
  none.CheckGuards("CStrList::GetTextList size 0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Adding 1 keeps the capacity at 1 or more, which the "item_cap - 1" in the checks relies on.
  const std::size_t cap = 1 + data[0];
  const std::size_t spare = data[1];
  const std::vector<std::string> parts = blockmap_fuzz::SplitInput(data + 2, size - 2, 3);
  const std::string& list = parts[0];
  const std::string item = parts.size() > 1 ? parts[1] : std::string();
  // A missing third part falls back to a newline as joiner, but a part that is present and empty
  // stays an empty joiner. The separator is a single character, so it takes the joiner's first
  // one, or a newline when there is none.
  const std::string joiner = parts.size() > 2 ? parts[2] : std::string("\n");
  const char separator = joiner.empty() ? '\n' : joiner[0];

  CheckPopFirst("list_pop_first", list_pop_first, list, cap);
  CheckPopFirst("_tv_af3_24", _tv_af3_24, list, cap);
  CheckFirstItem(list, cap);
  CheckCounts(list, item);
  CheckAppend(list, item, spare);
  CheckStrList(list, separator, joiner, cap);
  return 0;
}
