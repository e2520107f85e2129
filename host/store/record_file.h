// The record-file layer of the host: the record files of a directory as
// parts of one SQLite database, a process-wide registry of nested loads and
// a small cache of connections.
// Internal to libblockmap_host; the record functions (records.cc) and the
// handle classes (store.cc) are thin wrappers over it.
//
// docs/record-files.md describes the schema.
#ifndef BLOCKMAP_HOST_RECORD_FILE_H_
#define BLOCKMAP_HOST_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::rf {

// The kinds of slot values, as stored in the `kind` column.
enum class SlotKind { kText = 0, kNumber = 1, kList = 2 };

struct SlotValue {
  SlotKind kind = SlotKind::kText;
  std::string text;                // a text
  double number = 0;               // a number
  std::string units;               // the number's units
  std::vector<std::string> items;  // a list

  static SlotValue Text(std::string text);
  static SlotValue Number(double number, std::string units);
  static SlotValue List(std::vector<std::string> items);

  // The value as one text: a text as it is, a number in its shortest
  // round-trip form, a list's items joined with newlines.
  std::string AsText() const;
};

struct Slot {
  std::string name;
  SlotValue value;
};

struct Object {
  std::string name;
  std::string attribute;
  std::vector<Slot> slots;
};

// The shortest text that reads back as `number` ("100", "0.1", "1e+20").
std::string FormatNumber(double number);
// Reads a whole text (blanks around allowed) as a number.
bool ParseNumber(const std::string& text, double* number);
// Copies the value's text form into a caller buffer of `cap` bytes. A text
// list (a list, or a text holding newlines) that does not fit is cut after
// its last whole item, so a reader never sees half an item; a plain text is
// cut at the capacity.
void CopyTextBounded(const SlotValue& value, char* out, std::size_t cap);
// Copies a slot's text form into `out`; 1 when the slot exists (even with
// an empty text), else 0 with `out` empty.
int CopySlotText(const std::optional<SlotValue>& value, char* out, std::size_t out_cap);

// ---- Loads -------------------------------------------------------------------

// One load of the type: for reading, or for update (which creates a missing
// file). Returns false only when nothing was loaded.
bool Load(std::string_view type, bool update);
// Releases one load. The files of one directory share a transaction: it
// begins with the first load there and commits at the last release there,
// in all of its files or in none. Returns false when the type was not
// loaded, or a failure lost the transaction's work (it is then rolled back
// at that last release).
bool Release(std::string_view type);
int LoadCount(std::string_view type);
void CloseAll();
// The first failure reported since ClearFailure (host::StoreFailure).
std::string FirstFailure();
void ClearFailure();
// host::CheckRecordFile.
bool CheckFile(const std::string& type, bool must_exist, std::string* error);
// Whether the record file exists: through the open connection of its
// directory (a part the open transaction created counts), else as the
// files on disk say, without converting or changing anything.
bool FileExists(const std::string& type);
// Removes the record file from its directory's database. Fails while a
// load holds it, or when it is not a record file.
bool RemoveFile(const std::string& type);
// Removes a scratch record file (one made anew at every use) whatever is
// wrong with its tables; a file that was not sound is named to the message
// function as removed. Fails (reported) when it cannot be removed.
bool RemoveScratchFile(const std::string& type);

// ---- Reads (absent or foreign files read as empty; failures are reported) ---------

bool ObjectExists(std::string_view type, std::string_view object);
// The object's stored name and attribute.
std::optional<Object> FindObject(std::string_view type, std::string_view object);
std::optional<SlotValue> ReadSlot(std::string_view type, std::string_view object,
                                  std::string_view slot);
// As ReadSlot, then through the chain of parents named by the attributes
// (each object visited once, so a cycle ends the walk).
std::optional<SlotValue> ReadSlotInherited(std::string_view type, std::string_view object,
                                           std::string_view slot);
// A slot as stored, seen without copying: its kind, text (a list's items
// joined with newlines; empty for a number), number (a list's item count)
// and units. The texts stay valid until the thread's next record call.
struct SlotView {
  SlotKind kind = SlotKind::kText;
  std::string_view text;
  double number = 0;
  std::string_view units;
};
// The slot, as ReadSlot finds it, without making a value of it.
std::optional<SlotView> ViewSlot(std::string_view type, std::string_view object,
                                 std::string_view slot);
// The slot's text form (SlotValue::AsText of its value); a number's is
// made in `number_text`.
std::string_view TextForm(const SlotView& slot, std::string* number_text);
// As CopySlotText, for a viewed slot.
int CopySlotText(const std::optional<SlotView>& slot, char* out, std::size_t out_cap);
// The object's slots (names only when `with_values` is false), in order.
// Nullopt when the object is missing.
std::optional<std::vector<Slot>> ReadSlots(std::string_view type, std::string_view object,
                                           bool with_values);
// The object's slots whose names begin with `prefix` (without regard to
// ASCII letter case), in name order. Nullopt when the object is missing.
std::optional<std::vector<Slot>> ReadSlotsWithPrefix(std::string_view type,
                                                     std::string_view object,
                                                     const std::string& prefix);
// The objects whose `slot` holds a text, with that text, in creation order:
// the file's object list and one indexed lookup per object.
std::vector<std::pair<std::string, std::string>> TextSlotOfEach(const std::string& type,
                                                               const std::string& slot);
// Reads the objects ahead, with their slots, for the reads of them that
// follow in the open transaction (at most the first kPrefetchObjects
// names; nothing outside a transaction).
void PrefetchObjects(const std::string& type, const std::vector<std::string>& objects);
// Whether the record file holds any object.
bool HasObjects(const std::string& type);
// A number that changes when the record file changes: a write of this
// process, a commit of another connection to its directory's database, the
// database reopened or replaced. Nullopt when the record file is missing.
std::optional<std::uint64_t> PartState(const std::string& type);
// Every object with its slots, in creation order; nullopt when the file
// is missing or not a record file (`error` says which).
std::optional<std::vector<Object>> ReadAll(const std::string& type, std::string* error);

// ---- Writes (each all or nothing; committed at once when no load is open) --------

// Creates the object; an existing one keeps its slots and attribute.
bool CreateObject(std::string_view type, std::string_view object, std::string_view attribute);
// Creates or replaces the slot's value; with `create_object` a missing
// object is created, else the write fails for it.
bool WriteSlot(std::string_view type, std::string_view object, std::string_view slot,
               const SlotValue& value, bool create_object);
// As WriteSlot, of a text, without making a value of it.
bool WriteSlotText(std::string_view type, std::string_view object, std::string_view slot,
                   std::string_view text, bool create_object);
// Appends an item to the slot's text (newline first when not empty).
bool AppendToSlot(std::string_view type, std::string_view object, std::string_view slot,
                  std::string_view item);
bool DeleteSlot(std::string_view type, std::string_view object, std::string_view slot);
bool DeleteObject(std::string_view type, std::string_view object);
// Replaces all slots of the object (created when missing) by `slots`.
bool ReplaceSlots(std::string_view type, std::string_view object,
                  const std::vector<Slot>& slots);
// Writes whole objects (their slots replace any existing ones); with
// `replace_all` the file's other objects are removed first.
bool WriteObjects(const std::string& type, const std::vector<Object>& objects, bool replace_all);

// Runs `body`, turning any exception into `failure`: no call of the host's
// libraries throws into the module.
template <typename Result, typename Body>
Result Safe(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// A C text as a string; null reads as empty.
inline std::string Str(const char* text) { return text == nullptr ? std::string() : text; }

}  // namespace host::rf

namespace host::internal {

// Marks that record files were rewritten as a whole (loaded from JSON,
// removed): every RecordFileStamp changes.
void NoteRecordFilesRewritten();

}  // namespace host::internal

#endif  // BLOCKMAP_HOST_RECORD_FILE_H_
