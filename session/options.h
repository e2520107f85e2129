// The mapping options dialog's record and the fixed conversions between
// option values, labels and flags that the options and the run share.
#ifndef BLOCKMAP_SESSION_OPTIONS_H_
#define BLOCKMAP_SESSION_OPTIONS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "blockmap/targets.h"
#include "host/win.h"

namespace blockmap::session {

// The 40-byte options record exchanged with the host's options dialog; all
// fields little-endian. Offset 26 is reserved and never set.
inline constexpr std::size_t kOptionsRecordSize = 40;
inline constexpr std::size_t kUserInteractionAt = 0;     // 32-bit flag
inline constexpr std::size_t kMultipleComponentsAt = 4;  // 32-bit flag
inline constexpr std::size_t kMapAndSelectAt = 8;        // 32-bit: size after mapping
inline constexpr std::size_t kWholeCaseAt = 12;          // 32-bit flag
inline constexpr std::size_t kReviewSizingAt = 16;       // 32-bit flag
inline constexpr std::size_t kAlwaysZeroAt = 20;         // 32-bit, 0
inline constexpr std::size_t kOptionValueAt = 24;        // 16-bit signed
inline constexpr std::size_t kAlwaysOneAt = 28;          // 32-bit, 1
inline constexpr std::size_t kMapAndEvaluateAt = 32;     // 32-bit flag
inline constexpr std::size_t kPartialCostingAt = 36;     // 32-bit flag

using OptionsRecord = std::array<unsigned char, kOptionsRecordSize>;

void PutInt32(OptionsRecord& record, std::size_t offset, std::int32_t value);
std::int32_t GetInt32(const OptionsRecord& record, std::size_t offset);
void PutInt16(OptionsRecord& record, std::size_t offset, std::int16_t value);
std::int16_t GetInt16(const OptionsRecord& record, std::size_t offset);

// Option value 0 to 4 to its label; any other value reads as "Default".
const char* OptionLabel(int option_value);
// Label to option value, without regard to letter case; an unknown label or
// none reads as 3 ("Default and Simulator Data").
int OptionValue(const char* label);
// Flags as the settings store them: "Yes" for nonzero, "No" for zero; only
// the exact text "Yes" reads as on.
const char* FlagText(int flag);
int TextFlag(const char* text);
// The map basis a run uses for an option value (0 for values outside 0 to 4).
VRX_MAP_BASIS MapBasisOfOption(int option_value);

// Shows the mapping options dialog and stores its choices (what
// map_gui_display does, for non-null out pointers); 1 when confirmed.
int ShowOptions(HWND window, const char* project, const char* scenario, const char* title,
                int* whole_case, int* size_flag, int* review_flag, int* evaluate_flag,
                int* option_value, int partial_costing);

}  // namespace blockmap::session

#endif  // BLOCKMAP_SESSION_OPTIONS_H_
