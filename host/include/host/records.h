// The host's record library: numbered functions on whole record files.
//
// A record file is addressed by its type: a plain name ("proj", "proc",
// "map", ...) resolves in the store directory; a type holding '/' or '\' is a
// path without the ".rmq" extension. Object and slot names match without
// regard to ASCII letter case.
//
// Loads nest per file in one process-wide registry shared with the handle
// classes of store.h: the first load opens the file and begins a
// transaction, the last release commits. A write with no load open commits
// at once. Loading a missing file for reading creates nothing (reads see it
// as empty); loading it for update creates it.
//
// Functions that copy a text into a caller buffer take its capacity, as a
// trailing size argument or deduced from a character array.
#ifndef BLOCKMAP_HOST_RECORDS_H_
#define BLOCKMAP_HOST_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/lists.h"

// Nonzero when the type's records are loaded.
int _tv_ld_57(const char* type);
// Load for reading / for update. Nonzero on success.
int _tv_ld_31(const char* type);
int _tv_ld_32(const char* type);
// Release one load; the last release commits. _tv_ld_34 after objects were
// created or slot sets rewritten, else _tv_ld_33; writes persist either way.
int _tv_ld_33(const char* type);
int _tv_ld_34(const char* type);

// Copies the slot's text into `out`. Nonzero when the slot exists, even when
// its text is empty; else 0 with `out` empty. A number slot reads as its
// number in the shortest form that reads back exactly ("100", "0.1"); a list
// slot as its items joined with newlines. A text list that does not fit
// `out_cap` is cut after its last whole item. Qualifier: "" or "inherit"
// (also find values inherited through the object's attribute).
int _tv_ld_10(const char* type, const char* object, const char* slot, char* out,
              const char* qualifier, std::size_t out_cap);
template <std::size_t N>
int _tv_ld_10(const char* type, const char* object, const char* slot, char (&out)[N],
              const char* qualifier) {
  return _tv_ld_10(type, object, slot, out, qualifier, N);
}

// The object's slot names as a text list of at most `size` characters
// (terminator included; names that do not fit whole are left out).
// Nonzero on success (the object exists).
int _tv_ld_6(const char* type, const char* object, char* out, int size);

// Creates or replaces the slot's text (creating the object when missing).
int _tv_ld_13(const char* type, const char* object, const char* slot, const char* text);
// Appends `item` to the slot's text list (newline first when not empty),
// creating the slot.
int _tv_ld_14(const char* type, const char* object, const char* slot, const char* item);
// Replaces the text of a slot of an existing object (0 when the object is missing).
int _tv_ld_17(const char* type, const char* object, const char* slot, const char* text);
// Creates the object; an existing object keeps its slots (and its attribute).
// The attribute names the parent object for inherited reads.
int _tv_ld_20(const char* type, const char* object, const char* attribute);
// Delete the slot / the object; absent ones are no error.
int _tv_ld_24(const char* type, const char* object, const char* slot);
int _tv_ld_25(const char* type, const char* object);
// Nonzero when the object exists.
int _tv_ld_27(const char* type, const char* object);

// Create a record file (an existing one is kept) and open it for update /
// open for update / open for reading. Opens are loads of the registry.
int _tv_af3_11(const char* type);
int _tv_af3_2(const char* type);
int _tv_af3_3(const char* type);
// Close (release); changes made while open persist.
int _tv_af3_4(const char* type);
int _tv_af3_5(const char* type);
// Reads the slot's text into `out` (as _tv_ld_10) and its number into
// `*number` (left as it was when the slot holds no number). Nonzero when the
// slot exists, even with an empty text.
int _tv_af3_9(const char* type, const char* object, const char* slot, char* out, double* number,
              int flag, std::size_t out_cap);
template <std::size_t N>
int _tv_af3_9(const char* type, const char* object, const char* slot, char (&out)[N],
              double* number, int flag) {
  return _tv_af3_9(type, object, slot, out, number, flag, N);
}
// Writes the slot's text (`kind` "c"; the number is accepted and not stored).
int _tv_af3_18(const char* type, const char* object, const char* slot, const char* kind,
               const char* text, double number);
// Create / delete an object / nonzero when it exists.
int _tv_af3_12(const char* type, const char* object);
int _tv_af3_16(const char* type, const char* object);
int _tv_af3_32(const char* type, const char* object);

// Text-list helpers of the record library.
int _tv_af3_22(const char* list);  // number of non-empty items
// As list_pop_first.
int _tv_af3_24(char* list, char* item, std::size_t item_cap);
template <std::size_t N>
int _tv_af3_24(char* list, char (&item)[N]) {
  return _tv_af3_24(list, item, N);
}
// Copies the list's first item; the list is unchanged. Returns its length.
int _tv_af3_25(const char* list, char* item, std::size_t item_cap);
template <std::size_t N>
int _tv_af3_25(const char* list, char (&item)[N]) {
  return _tv_af3_25(list, item, N);
}
// Nonzero when `item` is an item of the list (letter case counts).
int _tv_af3_33(const char* list, const char* item);

// All slots of the object as pair lists. A null handle is created; an
// existing handle is emptied and filled. Nonzero on success (object found).
// The caller frees both with list2_delete.
int lo_load_list2_all(const char* type, const char* object, TvList2** names, TvList2** values);
// Replaces the object's slots by the pair lists (created when missing).
// Nonzero on success.
int lo_unload_list2_all(const char* type, const char* object, const TvList2* names,
                        const TvList2* values);
// One list handle of the object's slot values, in slot order (null when the
// object is missing). Freed with list2_delete.
TvList2* lo_load_list2(const char* type, const char* object);
// The slot's number converted to `units` ("FEET", "PSI", ...). Nonzero when
// the slot holds a number and the conversion is known.
int ob_get_and_adjust(const char* type, const char* object, const char* slot, double* value,
                      const char* units);

// A stamp of the record file's state, for readers that keep what they read
// of a file nobody writes during a run (the catalogue, the default-mapping
// table, the resize filter). It changes when the file is written by this
// process through LoadRecordsJson or removed, and when its file changes on
// disk (a commit by any connection, a new file in its place): its identity,
// size or modification time, looked at again after 20 ms. A commit that
// leaves the size alone within the same step of the file system's clock
// (a few milliseconds) as the last change goes unseen. 0 when the file is
// missing.
std::uint64_t RecordFileStamp(const char* type);

// Reads the objects ahead, each with its slots, for a caller about to read
// them one after another while the file is loaded: the reads that follow in
// the same transaction then cost no statement. Only the first
// kRecordPrefetchObjects names count; without a load it does nothing.
inline constexpr std::size_t kRecordPrefetchObjects = 50;
void RecordPrefetch(const char* type, const std::vector<std::string>& objects);

#endif  // BLOCKMAP_HOST_RECORDS_H_
