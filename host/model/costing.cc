// The host's evaluation data and the correlation arithmetic (host/costing.h).
#include "host/costing.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <vector>

#include "blockmap/text.h"
#include "host/host_data.h"
#include "host/records.h"
#include "host/settings.h"
#include "host/sizing.h"
#include "host/store.h"
#include "estimate_internal.h"
#include "host_internal.h"
#include "record_helpers.h"

namespace host {
namespace {

using Json = nlohmann::json;

// Trailing blanks go before the capitals are made, so "pump  " and "PUMP" find the same catalogue
// record. A code of blanks alone comes out empty, which CatalogueCosting takes as "no code".
std::string Upper(std::string code) {
  while (!code.empty() && code.back() == ' ') code.pop_back();
  return blockmap::ToUpperAscii(code);
}

// A number member, or the fallback when absent; throws when it is not a number.
double Number(const Json& object, const char* key, double fallback) {
  const auto it = object.find(key);
  // Only an absent key earns the fallback. A key that is present with null or a text throws on the
  // next line, so a typing slip in the data is reported instead of being replaced by a default.
  if (it == object.end()) return fallback;
  if (!it->is_number()) throw std::runtime_error(std::string("\"") + key + "\" is not a number");
  return it->get<double>();
}

// For members without which no cost can be computed. `where` names the entry in the message. An
// `object` that is not a JSON object ends here too, because find() then returns end().
double Required(const Json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) {
    throw std::runtime_error(where + ": \"" + key + "\" is missing or not a number");
  }
  return it->get<double>();
}

// The length must be exactly three, because the callers use the values as the constant, linear and
// quadratic coefficients of a polynomial in log10.
std::array<double, 3> Triple(const Json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array() || it->size() != 3) {
    throw std::runtime_error(where + ": \"" + key + "\" is not a list of three numbers");
  }
  std::array<double, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!(*it)[i].is_number()) throw std::runtime_error(where + ": \"" + key + "\" holds a text");
    out[i] = (*it)[i].get<double>();
  }
  return out;
}

// Never throws: an absent member and one that is not a text both give an empty string. Callers
// that depend on the text must check it themselves, as ParseCostData does for the tower and
// pressure-factor names.
std::string Text(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Overrides set by the program. An empty optional means "not set", and the getters then go on to
// the stored setting and to the default.
struct Settings {
  std::optional<int> year;
  std::optional<AboveRange> above;
};

Settings& State() {
  static Settings settings;
  return settings;
}

// Four significant digits for messages only, so 225 stays "225" while 279640 becomes "2.796e+05".
// Prices are computed from the unrounded values.
std::string Figure(double v) {
  std::ostringstream out;
  out.precision(4);
  out << v;
  return out.str();
}

}  // namespace

// The pointer refers into this object's map and is valid only as long as the entry stays there.
// Null means the name is unknown.
const CostCorrelation* CostData::Correlation(const std::string& name) const {
  const auto it = correlations.find(name);
  return it == correlations.end() ? nullptr : &it->second;
}

// An unknown name gives 0, the same as a stored 0, so a caller cannot tell the two apart by the
// result.
double CostData::Default(const std::string& name) const {
  const auto it = defaults.find(name);
  return it == defaults.end() ? 0 : it->second.value;
}

// Reads the whole text or nothing. Every check throws, and the single handler at the end turns the
// exception into the `error` text, so callers test `error` instead of catching.
CostData ParseCostData(const std::string& json_text, const std::string& path) {
  CostData data;
  data.path = path;
  try {
    const Json root = Json::parse(json_text);
    if (!root.is_object()) throw std::runtime_error("not a JSON object");
    data.about = Text(root, "about");
    data.grade = Text(root, "grade");
    data.currency = Text(root, "currency");
    const Json& index = root.at("cost index");
    data.index_name = Text(index, "name");
    data.base_year = static_cast<int>(Required(index, "base year", "cost index"));
    data.base_index = Required(index, "base index", "cost index");
    for (const auto& [year, value] : index.at("years").items()) {
      // Written as !(x > 0) so that a NaN would be refused along with zero and negative numbers.
      // The index is a numerator of the price update.
      if (!value.is_number() || !(value.get<double>() > 0)) {
        throw std::runtime_error("cost index of " + year + " is not a positive number");
      }
      data.index_by_year[std::stoi(year)] = value.get<double>();
    }
    // Checked after the loop because an empty "years" object passes through it without complaint.
    // The base index is the divisor in PriceSize and must be positive.
    if (data.index_by_year.empty() || !(data.base_index > 0)) {
      throw std::runtime_error("the cost index has no years or no base index");
    }
    // The group is optional as a whole: without it both members keep the values CostData starts
    // with. With it, each absent member takes the fallback given here.
    if (root.contains("totals")) {
      const Json& totals = root.at("totals");
      data.total_module_factor = Number(totals, "total module factor", 1.18);
      data.grassroots_share = Number(totals, "grassroots share of purchased cost", 0.5);
    }
    for (const auto& [name, c] : root.at("correlations").items()) {
      CostCorrelation corr;
      corr.name = name;
      corr.k = Triple(c, "K", name);
      corr.size = Text(c, "size");
      corr.units = Text(c, "units");
      corr.min = Required(c, "min", name);
      corr.max = Required(c, "max", name);
      corr.exponent = Required(c, "exponent", name);
      // A positive `min` is needed because the correlation takes log10 of the size and CostInRange
      // divides by both ends.
      if (!(corr.min > 0) || !(corr.max > corr.min)) {
        throw std::runtime_error(name + ": the range is not 0 < min < max");
      }
      // A correlation needs either a fixed factor or the pair "B". Zero marks "no fixed factor";
      // when both are given, BareModule uses the fixed one and the pair has no effect.
      corr.bare_module_factor = Number(c, "bare module factor", 0);
      if (c.contains("B")) {
        const Json& b = c.at("B");
        if (!b.is_array() || b.size() != 2 || !b[0].is_number() || !b[1].is_number()) {
          throw std::runtime_error(name + ": \"B\" is not a list of two numbers");
        }
        corr.b1 = b[0].get<double>();
        corr.b2 = b[1].get<double>();
      } else if (!(corr.bare_module_factor > 0)) {
        throw std::runtime_error(name + ": neither \"B\" nor a bare module factor");
      }
      corr.pressure_factor = Text(c, "pressure factor");
      data.correlations[name] = corr;
    }
    for (const auto& [name, f] : root.at("pressure factors").items()) {
      PressureFactorEntry entry;
      // The presence of "C" chooses the kind: a polynomial in log10 of the pressure with its
      // range, or the wall-thickness formula for vessels. PressureFactor branches on the same
      // `vessel` flag.
      if (f.contains("C")) {
        entry.c = Triple(f, "C", name);
        entry.min = Required(f, "min", name);
        entry.max = Required(f, "max", name);
      } else {
        entry.vessel = true;
        entry.stress = Required(f, "allowable stress", name);
        entry.weld = Required(f, "weld factor", name);
        entry.corrosion = Required(f, "corrosion allowance", name);
        entry.minimum = Required(f, "minimum thickness", name);
        entry.vacuum_below = Number(f, "vacuum below", -0.5);
        entry.vacuum_factor = Number(f, "vacuum factor", 1.25);
      }
      data.pressure_factors[name] = entry;
    }
    // Done once both maps are filled. FactorFor looks the name up with at(), which would throw in
    // the middle of pricing if a reference did not resolve.
    for (const auto& [name, c] : data.correlations) {
      if (!c.pressure_factor.empty() && !data.pressure_factors.count(c.pressure_factor)) {
        throw std::runtime_error(name + ": unknown pressure factor \"" + c.pressure_factor + "\"");
      }
    }
    const Json& towers = root.at("towers");
    data.tower_shell = Text(towers, "shell");
    data.tower_trays = Text(towers, "trays");
    // PriceSize dereferences both tower correlations without a null check and relies on this test.
    if (!data.Correlation(data.tower_shell) || !data.Correlation(data.tower_trays)) {
      throw std::runtime_error("\"towers\" names a correlation the data lack");
    }
    for (const auto& [name, d] : root.at("sizing defaults").items()) {
      SizingDefault def;
      def.value = Required(d, "value", name);
      def.units = Text(d, "units");
      def.note = Text(d, "note");
      data.defaults[name] = def;
    }
  } catch (const std::exception& e) {
    // A new object is returned, not the half-filled `data`, so a failed read leaves no
    // correlations or index years that could be mistaken for usable ones.
    CostData failed;
    failed.path = path;
    failed.error = path + ": " + e.what();
    return failed;
  }
  return data;
}

// The file is read on the first call and kept for the life of the process, a failure included. A
// later change of the file or of the data directory has no effect until a restart.
const CostData& CostTables() {
  static const CostData data = [] {
    const std::string path = DefaultDataDirectory() + "/cost_correlations.json";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      CostData missing;
      missing.path = path;
      missing.error = path + ": cannot open the cost data";
      return missing;
    }
    std::stringstream text;
    text << in.rdbuf();
    return ParseCostData(text.str(), path);
  }();
  return data;
}

// The texts come from the first type whose record is found, even when its correlation is empty;
// the types are not merged. An unknown or blank code gives an empty CodeCosting, which PriceSize
// reports as having no correlation.
CodeCosting CatalogueCosting(const std::string& code) {
  const std::string name = Upper(code);
  CodeCosting c;
  if (name.empty()) return c;
  for (const std::string& type : {std::string("EQUIPMENT"), internal::EquipmentType()}) {
    if (type.empty() || _tv_ld_27(type.c_str(), name.c_str()) == 0) continue;
    c.sizing = internal::ReadText(type, name, "Sized By");
    c.correlation = internal::ReadText(type, name, "Correlation");
    c.reason = internal::ReadText(type, name, "Not Evaluated");
    return c;
  }
  return c;
}

void SetCostIndexYear(int year) {
  // Zero removes the override, so CostIndexYear falls back to the stored setting and then to the
  // data.
  if (year == 0) {
    State().year.reset();
  } else {
    State().year = year;
  }
}

// The order is override, nonzero stored setting, latest year of the data, and 0 when the data have
// no years. The year is not checked against the data here; PriceSize refuses one that has no
// index.
int CostIndexYear() {
  if (State().year) return *State().year;
  std::uint32_t value = 0;
  if (TvRegGetProductInfoNumeric(kTvRegCurrentUser, "Settings\\Process", "CostIndexYear",
                                 &value) != 0 &&
      value != 0) {
    return static_cast<int>(value);
  }
  const CostData& data = CostTables();
  // The map is ordered by year, so its last entry is the latest: 2019 for the years 2001, 2017 and
  // 2019.
  return data.index_by_year.empty() ? 0 : data.index_by_year.rbegin()->first;
}

void SetAboveRange(AboveRange mode) { State().above = mode; }

// Follows the same order as CostIndexYear, with parallel units as the default. SetAboveRange has
// no value that clears the override; ResetEstimateState does that.
AboveRange AboveRangeMode() {
  if (State().above) return *State().above;
  std::uint32_t value = 0;
  return TvRegGetProductInfoNumeric(kTvRegCurrentUser, "Settings\\Process", "CostScaleAboveRange",
                                    &value) != 0 &&
                 value != 0
             ? AboveRange::kScale
             : AboveRange::kParallel;
}

// Gives the cost at the base index, before any update. `a` must be positive and in the
// correlation's own units. For 1000 kW, x is 3, and coefficients 2.2897, 1.3604 and -0.1027 give
// 10^5.4466, about 279,640.
double CorrelationCost(const CostCorrelation& c, double a) {
  const double x = std::log10(a);
  return std::pow(10.0, c.k[0] + c.k[1] * x + c.k[2] * x * x);
}

// Keeps the polynomial inside its fitted range: outside it, the cost is taken at an end or at a
// smaller unit size and carried on from there. `range` tells the user which way was taken.
RangedCost CostInRange(const CostCorrelation& c, double a, AboveRange mode) {
  RangedCost r;
  r.unit_size = a;
  const std::string span = "(" + Figure(c.min) + "-" + Figure(c.max) + " " + c.units + ")";
  if (a < c.min) {
    r.in_range = false;
    // For 0.5 kW on a range from 1 kW with exponent 0.67, the cost at 1 kW is multiplied by
    // 0.5^0.67, about 0.63. This holds in both modes, since `mode` matters only above the range.
    r.purchased = CorrelationCost(c, c.min) * std::pow(a / c.min, c.exponent);
    r.range = "below range " + span + ": scaled from " + Figure(c.min) + " " + c.units +
              " with exponent " + Figure(c.exponent);
  } else if (a > c.max && mode == AboveRange::kScale) {
    r.in_range = false;
    r.purchased = CorrelationCost(c, c.max) * std::pow(a / c.max, c.exponent);
    r.range = "above range " + span + ": scaled from " + Figure(c.max) + " " + c.units +
              " with exponent " + Figure(c.exponent);
  } else if (a > c.max) {
    r.in_range = false;
    // Rounds up so that no unit exceeds the end of the range: 450 on a limit of 300 gives 2 units
    // of 225. The small subtraction keeps a quotient such as 2.0000000001, caused by rounding,
    // from becoming 3 units.
    r.units = static_cast<int>(std::ceil(a / c.max - 1e-9));
    r.unit_size = a / r.units;
    r.purchased = r.units * CorrelationCost(c, r.unit_size);
    r.range = "above range " + span + ": " + std::to_string(r.units) + " parallel units of " +
              Figure(r.unit_size) + " " + c.units;
  } else {
    r.purchased = CorrelationCost(c, a);
    r.range = "within range " + span;
  }
  return r;
}

// `note` may be null. It is written only when there is something to tell and is otherwise left
// alone, so the caller passes an empty string and tests it afterwards. The diameter matters only
// for vessels.
double PressureFactor(const PressureFactorEntry& f, double barg, double diameter_m,
                      std::string* note) {
  if (f.vessel) {
    if (barg < f.vacuum_below) {
      if (note) *note = "vacuum: factor " + Figure(f.vacuum_factor);
      return f.vacuum_factor;
    }
    // The wall formula uses the pressure plus 1 bar. At 10 barg and 1.6 m, with stress 850, weld
    // term 0.6, corrosion 0.00315 and minimum 0.0063, it is (11 x 1.6 / (2 x 843.4) + 0.00315) /
    // 0.0063 = 2.156.
    const double p = barg + 1;
    const double fp =
        (p * diameter_m / (2 * (f.stress - f.weld * p)) + f.corrosion) / f.minimum;
    // A ratio below 1 means the minimum wall already carries the pressure, and the base cost
    // includes that wall.
    return fp > 1 ? fp : 1;
  }
  // This return also keeps zero and negative gauge pressures away from the log10 below, provided
  // `min` is positive.
  if (barg < f.min) return 1;
  double p = barg;
  if (p > f.max) {
    if (note) {
      *note = "pressure " + Figure(barg) + " barg above the factor's range (" + Figure(f.min) +
              "-" + Figure(f.max) + " barg): factor at " + Figure(f.max) + " barg";
    }
    // The polynomial is held at the end of its range, not extrapolated: 200 barg on a limit of 140
    // is computed as 140, and the note says so.
    p = f.max;
  }
  const double x = std::log10(p);
  return std::pow(10.0, f.c[0] + f.c[1] * x + f.c[2] * x * x);
}

}  // namespace host

// ---- Pricing a component -------------------------------------------------------------

namespace host::internal {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Takes the cost by value and changes only status and reason, so the grade, year and index filled
// in so far reach the caller with the refusal.
ComponentCost NotEvaluated(ComponentCost c, std::string reason) {
  c.status = ComponentCost::Status::kNotEvaluated;
  c.reason = std::move(reason);
  return c;
}

// The pressure factor of correlation `c` for `size`, with a note when the
// data lack what it needs.
double FactorFor(const CostData& data, const CostCorrelation& c, const ComponentSize& size,
                 std::vector<std::string>* notes) {
  if (c.pressure_factor.empty()) return 1;
  // at() cannot throw for data that ParseCostData accepted, as it checked each of these names.
  const PressureFactorEntry& f = data.pressure_factors.at(c.pressure_factor);
  if (!size.has_pressure) {
    notes->push_back("no pressure in the data: pressure factor 1");
    return 1;
  }
  // Only the wall formula needs a diameter. The note tells the user that the factor 1 stems from
  // missing data and not from a low pressure.
  if (f.vessel && !(size.diameter_m > 0)) {
    notes->push_back("no diameter: pressure factor 1");
    return 1;
  }
  std::string note;
  const double fp = PressureFactor(f, size.pressure_barg, size.diameter_m, &note);
  if (!note.empty()) notes->push_back(note);
  return fp;
}

double BareModule(const CostCorrelation& c, double purchased, double fp) {
  return c.bare_module_factor > 0 ? purchased * c.bare_module_factor
                                  : purchased * (c.b1 + c.b2 * fp);
}

}  // namespace

// The checks run from the data to the year, the catalogue and the size, and the first that fails
// supplies the reason. Costs are gathered at the base index and updated once at the end.
ComponentCost PriceSize(const CostData& data, const CodeCosting& entry, const std::string& code,
                        const ComponentSize& size, int year, AboveRange mode) {
  ComponentCost c;
  c.grade = data.grade;
  c.year = year;
  // Must precede the year lookup: failed data have no years, and the user would be told of a
  // missing year instead of the unreadable file.
  if (!data.error.empty()) return NotEvaluated(c, "the cost data cannot be read: " + data.error);
  const auto index = data.index_by_year.find(year);
  if (index == data.index_by_year.end()) {
    std::string years;
    for (const auto& [y, value] : data.index_by_year) years += (years.empty() ? "" : ", ") + std::to_string(y);
    return NotEvaluated(c, "cost-index year " + std::to_string(year) +
                               " is not in the data (years " + years + ")");
  }
  c.index = index->second;
  // The catalogue's own explanation wins over the general message, for example when it states that
  // no open correlation exists for a code.
  if (entry.correlation.empty()) {
    return NotEvaluated(c, !entry.reason.empty()
                               ? entry.reason
                               : "the equipment catalogue names no correlation for \"" + code +
                                     "\"");
  }
  switch (size.status) {
    case ComponentSize::Status::kNone: return NotEvaluated(c, "not sized");
    case ComponentSize::Status::kUnknown: return NotEvaluated(c, "size unknown: " + size.reason);
    case ComponentSize::Status::kLeftOut: return NotEvaluated(c, "left out of sizing");
    case ComponentSize::Status::kSized: break;
  }
  // With an index of 607.5 on a base of 397 the factor is about 1.5302. It applies to purchased
  // and bare-module cost alike.
  const double update = c.index / data.base_index;
  std::vector<std::string> notes;
  double purchased = 0, bare_module = 0;
  // "tower" is a reserved word in the catalogue, not the name of a correlation: it combines the
  // shell and tray correlations named in the data.
  if (entry.correlation == "tower") {
    const CostCorrelation& shell = *data.Correlation(data.tower_shell);
    const CostCorrelation& trays = *data.Correlation(data.tower_trays);
    if (!(size.diameter_m > 0) || size.trays < 1) return NotEvaluated(c, "the tower has no diameter or trays");
    // A tower is one shell: above the ranges it is scaled, never split.
    const RangedCost s = CostInRange(shell, size.value, AboveRange::kScale);
    // One tray is priced by the cross-section of the column, 3.1416 m2 for a diameter of 2 m, and
    // then multiplied by the number of trays.
    const RangedCost t = CostInRange(trays, kPi * size.diameter_m * size.diameter_m / 4.0,
                                     AboveRange::kScale);
    const double fp = FactorFor(data, shell, size, &notes);
    c.pressure_factor = fp;
    purchased = s.purchased + size.trays * t.purchased;
    // The pressure factor belongs to the shell alone; trays do not hold the pressure and are taken
    // with 1.
    bare_module = BareModule(shell, s.purchased, fp) + size.trays * BareModule(trays, t.purchased, 1);
    c.correlation = shell.name + " and " + std::to_string(size.trays) + " x " + trays.name;
    c.range = "shell " + s.range + "; trays " + t.range;
  } else {
    const CostCorrelation* found = data.Correlation(entry.correlation);
    // Tested here because the name comes from the catalogue, which ParseCostData never sees.
    if (found == nullptr) {
      return NotEvaluated(c, "the correlation \"" + entry.correlation + "\" of \"" + code +
                                 "\" is not in " + data.path);
    }
    const CostCorrelation& corr = *found;
    // Units are compared, not converted: the size has to arrive in the correlation's units, though
    // letter case does not matter.
    if (!blockmap::EqualsNoCase(corr.units, size.units)) {
      return NotEvaluated(c, "the size is in " + size.units + ", the correlation " + corr.name +
                                 " needs " + corr.units);
    }
    // Without this, a size of zero would be scaled down to a cost of 0, and a negative one would
    // raise a negative number to a fractional power and give NaN.
    if (!(size.value > 0)) return NotEvaluated(c, "the size is not positive");
    const RangedCost r = CostInRange(corr, size.value, mode);
    const double fp = FactorFor(data, corr, size, &notes);
    c.pressure_factor = fp;
    c.units = r.units;
    purchased = r.purchased;
    bare_module = BareModule(corr, r.purchased, fp);
    c.correlation = corr.name;
    c.range = r.range;
  }
  for (const std::string& note : notes) c.range += "; " + note;
  c.purchased = purchased * update;
  c.bare_module = bare_module * update;
  c.status = ComponentCost::Status::kEvaluated;
  return c;
}

// Clears both overrides, so the stored settings decide again. The tables held by CostTables stay
// loaded.
void ResetEstimateState() {
  ForgetLeftOut();
  SetCostIndexYear(0);
  State() = Settings();
}

bool WriteCost(const std::string& component, const ComponentCost& cost) {
  static const char* const kSlots[] = {kCostStatusSlot,    kCostReasonSlot,      kCostCorrelationSlot,
                                       kPurchasedCostSlot, kPressureFactorSlot,  kBareModuleCostSlot,
                                       kCostUnitsSlot,     kCostRangeSlot,       kCostYearSlot,
                                       kCostIndexSlot,     kCostGradeSlot};
  CtvGenericObject o(0, "proj", component.c_str(), 0);
  if (!o.IsValid()) return false;
  // Goes over all eleven slots before any value is written, because the two outcomes fill
  // different sets: status and reason, or status and the nine others.
  for (const char* slot : kSlots) _tv_ld_24("proj", component.c_str(), slot);
  const bool evaluated = cost.status == ComponentCost::Status::kEvaluated;
  bool ok = o.SetValue(kCostStatusSlot, evaluated ? "evaluated" : "not evaluated") != 0;
  // The call stands before `&& ok` here and below, so that each value is still written after an
  // earlier one failed, while the result remembers the failure.
  if (!evaluated) return o.SetValue(kCostReasonSlot, cost.reason.c_str()) != 0 && ok;
  const CostData& data = CostTables();
  // Currency and index name come from the loaded tables, since ComponentCost does not carry them.
  const std::string currency = data.currency.empty() ? "USD" : data.currency;
  ok = o.SetValue(kCostCorrelationSlot, cost.correlation.c_str()) != 0 && ok;
  ok = o.SetValue(kPurchasedCostSlot, cost.purchased, currency.c_str()) != 0 && ok;
  ok = o.SetValue(kPressureFactorSlot, cost.pressure_factor, "") != 0 && ok;
  ok = o.SetValue(kBareModuleCostSlot, cost.bare_module, currency.c_str()) != 0 && ok;
  ok = o.SetValue(kCostUnitsSlot, cost.units, "") != 0 && ok;
  ok = o.SetValue(kCostRangeSlot, cost.range.c_str()) != 0 && ok;
  ok = o.SetValue(kCostYearSlot, cost.year, "") != 0 && ok;
  ok = o.SetValue(kCostIndexSlot, cost.index, data.index_name.c_str()) != 0 && ok;
  ok = o.SetValue(kCostGradeSlot, cost.grade.c_str()) != 0 && ok;
  return ok;
}

}  // namespace host::internal
