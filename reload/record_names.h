// Names and capacities that only reload reconciliation uses (internal to
// reload/); the shared record names are in records/vocabulary.h.
#ifndef BLOCKMAP_RELOAD_RECORD_NAMES_H_
#define BLOCKMAP_RELOAD_RECORD_NAMES_H_

#include <cstddef>

namespace blockmap::reload {

// A refinery column block's main column is a block of its own, named
// "<block> - MAIN COLUMN"; names containing "- MAIN COLUMN" refer to it.
inline constexpr char kMainColumnModel[] = "REFINECOL";
inline constexpr char kMainColumnMark[] = "- MAIN COLUMN";
inline constexpr char kMainColumnSuffix[] = " - MAIN COLUMN";

// Capacities, terminator included.
inline constexpr std::size_t kTypeCap = 256;      // a record-file name
inline constexpr std::size_t kNameCap = 512;      // a component or block name (511 characters)
inline constexpr std::size_t kKeyCap = 256;       // keys, ids and first names of re-keying
inline constexpr std::size_t kModelCodeCap = 64;  // an equipment model code

}  // namespace blockmap::reload

#endif  // BLOCKMAP_RELOAD_RECORD_NAMES_H_
