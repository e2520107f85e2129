// The host's sizing and the figures that sizing and evaluation leave on a
// component. A component's characteristic size comes from its block's own
// data (powers, duties with stream temperatures, volumes, flows, stages and
// diameters); where the data are missing the size is unknown with the
// reason, never a guessed number. CtvAppTasks::Sizing writes the sizes as
// slots of the component, the evaluation (CtvAppTasks::EvaluateEquipments,
// CtvProject::Evaluate) writes the costs beside them.
#ifndef BLOCKMAP_HOST_SIZING_H_
#define BLOCKMAP_HOST_SIZING_H_

#include <string>
#include <vector>

namespace host {

// The slots of a component that sizing and evaluation write.
inline constexpr char kSizeStatusSlot[] = "Size Status";  // "sized", "unknown", "left out"
inline constexpr char kSizeBasisSlot[] = "Size Basis";    // "shaft power", "area", ...
inline constexpr char kSizeSlot[] = "Size";               // number with units
inline constexpr char kSizeSourceSlot[] = "Size Source";  // the data it came from
inline constexpr char kSizeReasonSlot[] = "Size Reason";  // why unknown or left out
inline constexpr char kSizeDiameterSlot[] = "Size Diameter";  // M
inline constexpr char kSizeHeightSlot[] = "Size Height";      // M
inline constexpr char kSizeTraysSlot[] = "Size Trays";
inline constexpr char kDesignPressureSlot[] = "Design Pressure";  // BARG
inline constexpr char kDesignPressureSourceSlot[] = "Design Pressure Source";
inline constexpr char kCostStatusSlot[] = "Cost Status";  // "evaluated", "not evaluated"
inline constexpr char kCostReasonSlot[] = "Cost Reason";
inline constexpr char kCostCorrelationSlot[] = "Cost Correlation";
inline constexpr char kPurchasedCostSlot[] = "Purchased Cost";  // USD of the cost year
inline constexpr char kPressureFactorSlot[] = "Pressure Factor";
inline constexpr char kBareModuleCostSlot[] = "Bare Module Cost";  // USD of the cost year
inline constexpr char kCostUnitsSlot[] = "Cost Units";             // parallel units
inline constexpr char kCostRangeSlot[] = "Cost Range";             // range handling, flagged
inline constexpr char kCostYearSlot[] = "Cost Year";
inline constexpr char kCostIndexSlot[] = "Cost Index";
inline constexpr char kCostGradeSlot[] = "Cost Grade";

struct ComponentSize {
  enum class Status { kNone, kSized, kUnknown, kLeftOut };
  Status status = Status::kNone;  // kNone: never sized
  std::string basis;              // "fluid power", "shaft power", "area", "volume", "tower"
  double value = 0;               // the characteristic size (a tower: its shell volume)
  std::string units;              // "KW", "M2", "M3"
  std::string source;             // which data the size came from
  std::string reason;             // why it is unknown or left out
  double diameter_m = 0, height_m = 0;
  int trays = 0;
  bool has_pressure = false;
  double pressure_barg = 0;
  std::string pressure_source;
};

// The size of a component from its block's data, as sizing would write it
// (nothing is written).
ComponentSize SizeComponent(const std::string& component);

// The components the selection review left out of sizing: the next
// CtvAppTasks::Sizing marks them "left out" instead of sizing them, then
// forgets the choice.
void LeaveOutOfSizing(const std::vector<std::string>& components);
std::vector<std::string> LeftOutOfSizing();

struct ComponentCost {
  enum class Status { kNone, kEvaluated, kNotEvaluated };
  Status status = Status::kNone;  // kNone: never evaluated
  std::string reason, correlation, range, grade;
  double purchased = 0, pressure_factor = 1, bare_module = 0, index = 0;
  int units = 1, year = 0;
};

// What sizing and evaluation left on a component.
struct ComponentEstimate {
  ComponentSize size;
  ComponentCost cost;
};
ComponentEstimate ReadEstimate(const std::string& component);

// The sums over evaluated components (all of one cost year when `mixed_years`
// is false): purchased, bare module, total module (1.18 x bare module) and
// grassroots (total module + 0.5 x purchased) costs.
struct CostTotals {
  int evaluated = 0, not_evaluated = 0, sized = 0, unknown = 0, left_out = 0;
  double purchased = 0, bare_module = 0, total_module = 0, grassroots = 0;
  int year = 0;
  double index = 0;
  bool mixed_years = false;
};
CostTotals SumEstimates(const std::vector<ComponentEstimate>& estimates);

// One line for a size ("shaft power 45 KW", "tower 2.00 m x 18.3 m, 30 trays",
// "unknown: ...") and the text of a money amount ("1 234 567").
std::string SizeText(const ComponentSize& size);
std::string MoneyText(double amount);

}  // namespace host

#endif  // BLOCKMAP_HOST_SIZING_H_
