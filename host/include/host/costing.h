// The host's evaluation at study-estimate grade: the open purchased-cost
// correlations of data/cost_correlations.json (log10 Cp0 = K1 + K2 log10 A
// + K3 (log10 A)^2, pressure and bare-module factors, a cost index to
// update the base year), which of them the equipment catalogue names for a
// code, and the settings
// that choose the cost-index year and the handling of a size above a
// correlation's range.
#ifndef BLOCKMAP_HOST_COSTING_H_
#define BLOCKMAP_HOST_COSTING_H_

#include <array>
#include <map>
#include <string>
#include <vector>

namespace host {

struct CostCorrelation {
  std::string name;             // "pump, centrifugal"
  std::array<double, 3> k{};    // K1, K2, K3
  std::string size;             // what A is: "shaft power", "area", ...
  std::string units;            // A's units: "KW", "M2", "M3"
  double min = 0, max = 0;      // the range of A
  double exponent = 0;          // for scaling from the range's nearest end
  double bare_module_factor = 0;  // F_BM, when the table gives one
  double b1 = 0, b2 = 0;          // else C_BM = Cp0 (B1 + B2 FM FP)
  std::string pressure_factor;    // the pressure-factor entry, when one applies
};

struct PressureFactorEntry {
  bool vessel = false;         // the vessel form (wall thickness), else C1..C3
  std::array<double, 3> c{};   // log10 FP = C1 + C2 log10 P + C3 (log10 P)^2
  double min = 0, max = 0;     // barg
  // The vessel form's constants.
  double stress = 850, weld = 0.6, corrosion = 0.00315, minimum = 0.0063;
  double vacuum_below = -0.5, vacuum_factor = 1.25;
};

// What an equipment code is sized by and priced with: the fields "Sized By",
// "Correlation" and "Not Evaluated" of its entry in the equipment catalogue.
struct CodeCosting {
  std::string sizing;       // "power", "area", "volume" or "tower"
  std::string correlation;  // a correlation name, or "tower"; empty: not evaluated
  std::string reason;       // why it is not evaluated
};

// The code's fields in the project's own catalogue ("EQUIPMENT" of the
// scenario) when it lists the code, else in the installed one; empty
// fields for a code neither lists.
CodeCosting CatalogueCosting(const std::string& code);

// A stated default of the sizing (value, units, what it is).
struct SizingDefault {
  double value = 0;
  std::string units, note;
};

struct CostData {
  std::string error;  // why the data could not be read; empty when it could
  std::string path, about, grade, currency, index_name;
  int base_year = 0;
  double base_index = 0;
  std::map<int, double> index_by_year;
  double total_module_factor = 1.18, grassroots_share = 0.5;
  std::map<std::string, CostCorrelation> correlations;
  std::map<std::string, PressureFactorEntry> pressure_factors;
  std::string tower_shell, tower_trays;
  std::map<std::string, SizingDefault> defaults;

  const CostCorrelation* Correlation(const std::string& name) const;
  // A stated default (0 when the data lack it).
  double Default(const std::string& name) const;
};

// The cost data, read once per process from the data directory
// (DefaultDataDirectory()/cost_correlations.json); error says what went wrong.
const CostData& CostTables();
// Parses a cost-data document (for tests and other data files).
CostData ParseCostData(const std::string& json_text, const std::string& path);

// The cost-index year: the process override (SetCostIndexYear, 0 clears it),
// else the setting "Settings\\Process" "CostIndexYear", else the latest year
// of the data.
void SetCostIndexYear(int year);
int CostIndexYear();

// A size above a correlation's range: split into parallel units of equal
// size (the default) or scaled from the range's end with the exponent. The
// setting "Settings\\Process" "CostScaleAboveRange" nonzero scales.
enum class AboveRange { kParallel, kScale };
void SetAboveRange(AboveRange mode);
AboveRange AboveRangeMode();

// Purchased cost (base year, ambient pressure, carbon steel) of one unit of
// size `a` within the correlation's range.
double CorrelationCost(const CostCorrelation& c, double a);

// Purchased cost for any size: outside the range scaled from its nearest
// end or split into parallel units, flagged in `range`.
struct RangedCost {
  double purchased = 0;  // base year, all units together
  int units = 1;
  double unit_size = 0;
  bool in_range = true;
  std::string range;  // "within range (1-300 KW)", "below range ...", ...
};
RangedCost CostInRange(const CostCorrelation& c, double a, AboveRange mode);

// The pressure factor at `barg` (vessels also need the diameter); `note`
// says when the pressure lies outside the factor's range.
double PressureFactor(const PressureFactorEntry& f, double barg, double diameter_m,
                      std::string* note);

}  // namespace host

#endif  // BLOCKMAP_HOST_COSTING_H_
