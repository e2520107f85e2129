// The mapping options dialog: prepares its record from the project's stored
// settings and the run's values, shows it, and stores the choices back.
#include "session/options.h"

#include <memory>
#include <string>

#include "blockmap/bounded_copy.h"
#include "blockmap/session.h"
#include "blockmap/text.h"
#include "exports/boundary.h"
#include "host/project.h"
#include "host/records.h"
#include "host/services.h"
#include "host/settings.h"
#include "host/store.h"
#include "records/load_guard.h"
#include "session/run_files.h"
#include "session/vocabulary.h"

namespace blockmap::session {

void PutInt32(OptionsRecord& record, std::size_t offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) {
    record[offset + i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFFu);
  }
}

std::int32_t GetInt32(const OptionsRecord& record, std::size_t offset) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t{record[offset + i]} << (8 * i);
  return static_cast<std::int32_t>(bits);
}

void PutInt16(OptionsRecord& record, std::size_t offset, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  record[offset] = static_cast<unsigned char>(bits & 0xFFu);
  record[offset + 1] = static_cast<unsigned char>(bits >> 8);
}

std::int16_t GetInt16(const OptionsRecord& record, std::size_t offset) {
  const auto bits = static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
  return static_cast<std::int16_t>(bits);
}

namespace {

constexpr const char* kOptionLabels[] = {"Last Session", "Default", "Automatic Selection",
                                         "Default and Simulator Data", "Last Mapping"};
constexpr int kOptionCount = sizeof kOptionLabels / sizeof kOptionLabels[0];
constexpr int kDefaultOption = 1;
constexpr int kUnknownLabelOption = 3;

}  // namespace

const char* OptionLabel(int option_value) {
  return option_value >= 0 && option_value < kOptionCount ? kOptionLabels[option_value]
                                                          : kOptionLabels[kDefaultOption];
}

int OptionValue(const char* label) {
  for (int i = 0; i < kOptionCount; ++i) {
    if (EqualsNoCase(View(label), kOptionLabels[i])) return i;
  }
  return kUnknownLabelOption;
}

const char* FlagText(int flag) { return flag != 0 ? "Yes" : "No"; }
int TextFlag(const char* text) { return View(text) == "Yes" ? 1 : 0; }

VRX_MAP_BASIS MapBasisOfOption(int option_value) {
  switch (option_value) {
    case 0:
      return VRX_MAP_BASIS_LAST_SESSION;
    case 1:
      return VRX_MAP_BASIS_DEFAULT;
    case 2:
      return VRX_MAP_BASIS_SELECTION;
    case 3:
      return VRX_MAP_BASIS_SIM_DATA;
    case 4:
      return VRX_MAP_BASIS_LAST_MAPPING;
    default:
      return VRX_MAP_BASIS_NONE;
  }
}

namespace {

// The project's stored options: object "Project Information" of the
// record file "projinfo" in the project directory, held open while the
// dialog runs. When the directory is unknown, or the path would not fit
// its 260 characters, nothing is read or stored: a cut or rootless path
// would name another file.
class StoredOptions {
 public:
  StoredOptions(const char* project, const char* scenario) {
    type_ = StoredOptionsFile(project, scenario);
    if (type_.empty()) return;
    open_ = std::make_unique<ScopedOpen>(type_.c_str(), ScopedOpen::Mode::kUpdate);
    odb_ = std::make_unique<CtvODB>(0, type_.c_str());
  }

  int ReadFlag(const char* slot) const {
    if (!odb_) return 0;
    CtvString text;
    odb_->GetValue(kProjectInformation, slot, text);
    return TextFlag(text);
  }
  void Write(const char* slot, const char* text) {
    if (odb_) odb_->SetValue(kProjectInformation, slot, text);
  }
  void AddSlot(const char* slot) {
    if (odb_) odb_->AddSlots(kProjectInformation, slot);
  }

 private:
  std::string type_;
  std::unique_ptr<ScopedOpen> open_;
  std::unique_ptr<CtvODB> odb_;
};

constexpr char kUserInteractionOn[] = "yes";
constexpr char kUserInteractionOff[] = "no";
constexpr char kTextKind[] = "c";

// 1 when the review of the sizing selection is on by default for this user.
int ReviewDefault() {
  std::uint32_t value = 0;
  const int found = TvRegGetProductInfoNumeric(kTvRegCurrentUser, kSettingsSection,
                                               kSizingSelectionSetting, &value);
  return found != 0 && value != 0 ? 1 : 0;
}

}  // namespace

int ShowOptions(HWND window, const char* project, const char* scenario, const char* title,
                int* whole_case, int* size_flag, int* review_flag, int* evaluate_flag,
                int* option_value, int partial_costing) {
  OptionsRecord record{};
  char title_text[kTitleCap] = "";
  const int review = ReviewDefault();

  StoredOptions stored(project, scenario);
  ScopedOpen proc(kProc, ScopedOpen::Mode::kUpdate);

  // The dialog always opens with "Map and select" off, whatever is stored.
  PutInt32(record, kMapAndSelectAt, 0);
  PutInt32(record, kMultipleComponentsAt, stored.ReadFlag(kMultipleComponentsSlot));
  PutInt32(record, kMapAndEvaluateAt, stored.ReadFlag(kMapAndEvaluateSlot));

  // The basis shown is the run's; values outside 0 to 4 show "Default".
  const char* label = OptionLabel(*option_value);
  stored.Write(kMapBasisSlot, label);
  PutInt16(record, kOptionValueAt, static_cast<std::int16_t>(OptionValue(label)));

  stored.AddSlot(kReviewSizingSlot);
  stored.Write(kReviewSizingSlot, FlagText(review));
  PutInt32(record, kReviewSizingAt, review);

  char interaction[kNameCap] = "";
  double unused = 0;
  _tv_af3_9(kProc, kEquipmentInformation, kUserInteractionSlot, interaction, &unused, 0);
  PutInt32(record, kUserInteractionAt, EqualsNoCase(interaction, kUserInteractionOn) ? 1 : 0);

  PutInt32(record, kWholeCaseAt, *whole_case);
  PutInt32(record, kAlwaysZeroAt, 0);
  PutInt32(record, kAlwaysOneAt, 1);
  PutInt32(record, kPartialCostingAt, partial_costing);
  CopyBounded(title_text, sizeof title_text, View(title));

  const int result = mapspcs_map_function(window, title_text, record.data());

  // The choices are stored and returned also when the dialog was cancelled.
  stored.Write(kMapBasisSlot, OptionLabel(GetInt16(record, kOptionValueAt)));
  stored.Write(kMapAndSelectSlot, FlagText(GetInt32(record, kMapAndSelectAt)));
  stored.Write(kMultipleComponentsSlot, FlagText(GetInt32(record, kMultipleComponentsAt)));
  stored.Write(kReviewSizingSlot, FlagText(GetInt32(record, kReviewSizingAt)));
  stored.Write(kMapAndEvaluateSlot, FlagText(GetInt32(record, kMapAndEvaluateAt)));
  _tv_af3_18(kProc, kEquipmentInformation, kUserInteractionSlot, kTextKind,
             GetInt32(record, kUserInteractionAt) != 0 ? kUserInteractionOn : kUserInteractionOff,
             0);

  *whole_case = GetInt32(record, kWholeCaseAt);
  *size_flag = GetInt32(record, kMapAndSelectAt);
  *review_flag = GetInt32(record, kReviewSizingAt);
  *evaluate_flag = GetInt32(record, kMapAndEvaluateAt);
  *option_value = GetInt16(record, kOptionValueAt);
  return result < 1 ? 0 : 1;
}

}  // namespace blockmap::session

// Shows the mapping options dialog (see session.h). 0 also when a pointer
// is null; then nothing is read or written.
BLOCKMAP_C_API int map_gui_display(std::intptr_t window, const char* project, const char* scenario,
                                   const char* title, int* whole_case, int* size_flag,
                                   int* review_flag, int* evaluate_flag, int* option_value,
                                   int partial_costing) {
  return blockmap::Guard(0, [&] {
    if (whole_case == nullptr || size_flag == nullptr || review_flag == nullptr ||
        evaluate_flag == nullptr || option_value == nullptr) {
      return 0;
    }
    return blockmap::session::ShowOptions(reinterpret_cast<HWND>(window), project, scenario, title,
                                          whole_case, size_flag, review_flag, evaluate_flag,
                                          option_value, partial_costing);
  });
}
