// Unit conversion of the host: pressure, area, volumetric flow, length,
// temperature, power, mass flow and heat-transfer coefficients.
#include "host/units.h"

#include <string_view>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"

namespace {

// Two units convert only when they share a quantity, so M to M2 is refused although both have the
// factor 1.
enum class Quantity {
  kPressure, kArea, kFlow, kLength, kTemperature, kPower, kMassFlow, kHeatTransfer
};

// Entries leave out the offset unless their scale starts away from absolute zero, which here means
// only C and F.
struct Unit {
  const char* name;
  Quantity quantity;
  double to_si;         // one unit in Pa, m2, m3/s, m, K, W, kg/s or W/m2K
  double offset = 0.0;  // temperatures: the SI value of the unit's zero
};

// Area and flow factors are built from these: a square foot is 0.3048 * 0.3048 = 0.09290304 m2.
constexpr double kFoot = 0.3048;
constexpr double kInch = 0.0254;
constexpr double kPsi = 6894.757293168;
constexpr double kPound = 0.45359237;
constexpr double kBtuPerHour = 0.29307107017222;

// Spellings of one unit, such as FT and FEET, are separate rows and must carry equal factors. In
// the last row a degree F is a difference of 5/9 K, so the factor is multiplied by 9/5 and no
// offset applies.
constexpr Unit kUnits[] = {
    {"PSI", Quantity::kPressure, kPsi},
    {"PSIA", Quantity::kPressure, kPsi},
    {"ATM", Quantity::kPressure, 101325.0},
    {"BAR", Quantity::kPressure, 1e5},
    {"KPA", Quantity::kPressure, 1e3},
    {"PA", Quantity::kPressure, 1.0},
    {"MPA", Quantity::kPressure, 1e6},
    {"MMHG", Quantity::kPressure, 133.322387415},
    {"SF", Quantity::kArea, kFoot* kFoot},
    {"SQFT", Quantity::kArea, kFoot* kFoot},
    {"M2", Quantity::kArea, 1.0},
    {"CFM", Quantity::kFlow, kFoot* kFoot* kFoot / 60.0},
    {"M3/H", Quantity::kFlow, 1.0 / 3600.0},
    {"M3/S", Quantity::kFlow, 1.0},
    {"M3/MIN", Quantity::kFlow, 1.0 / 60.0},
    {"L/MIN", Quantity::kFlow, 1e-3 / 60.0},
    {"FEET", Quantity::kLength, kFoot},
    {"FT", Quantity::kLength, kFoot},
    {"M", Quantity::kLength, 1.0},
    {"MM", Quantity::kLength, 1e-3},
    {"IN", Quantity::kLength, kInch},
    {"K", Quantity::kTemperature, 1.0},
    {"C", Quantity::kTemperature, 1.0, 273.15},
    {"F", Quantity::kTemperature, 5.0 / 9.0, 459.67 * 5.0 / 9.0},
    {"R", Quantity::kTemperature, 5.0 / 9.0},
    {"W", Quantity::kPower, 1.0},
    {"KW", Quantity::kPower, 1e3},
    {"MW", Quantity::kPower, 1e6},
    {"HP", Quantity::kPower, 745.69987158227022},
    {"BTU/HR", Quantity::kPower, kBtuPerHour},
    {"MMBTU/HR", Quantity::kPower, kBtuPerHour * 1e6},
    {"KG/S", Quantity::kMassFlow, 1.0},
    {"KG/H", Quantity::kMassFlow, 1.0 / 3600.0},
    {"KG/HR", Quantity::kMassFlow, 1.0 / 3600.0},
    {"T/H", Quantity::kMassFlow, 1000.0 / 3600.0},
    {"LB/S", Quantity::kMassFlow, kPound},
    {"LB/H", Quantity::kMassFlow, kPound / 3600.0},
    {"LB/HR", Quantity::kMassFlow, kPound / 3600.0},
    {"W/M2-K", Quantity::kHeatTransfer, 1.0},
    {"KW/M2-K", Quantity::kHeatTransfer, 1e3},
    {"BTU/HR-FT2-F", Quantity::kHeatTransfer, kBtuPerHour / (kFoot * kFoot) * 9.0 / 5.0},
};

// Strips spaces and tabs at both ends only; a text of nothing but blanks gives an empty view.
std::string_view TrimBlanks(std::string_view s) {
  const std::size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const std::size_t end = s.find_last_not_of(" \t");
  return s.substr(begin, end - begin + 1);
}

// Gives a pointer into the constant table, valid for the whole run, or null for an unknown name.
const Unit* FindUnit(std::string_view name) {
  for (const Unit& u : kUnits) {
    if (blockmap::EqualsNoCase(name, u.name)) return &u;
  }
  return nullptr;
}

}  // namespace

// Converts by way of SI: 212 F is 212 * 5/9 + 255.372 = 373.15 K, and less the 273.15 of C that
// gives 100. The input is read before the output is written, so both pointers may name the same
// variable.
int units_adjust(const char* from_units, const char* to_units, double* value_in, double* value_out,
                 char* /*scratch*/, const char* /*empty*/, const char* /*mode*/) {
  if (value_in == nullptr || value_out == nullptr) return 0;
  const std::string_view from = TrimBlanks(blockmap::View(from_units));
  const std::string_view to = TrimBlanks(blockmap::View(to_units));
  // Comes before the lookup so that equal names, even ones not in the table or both blank, copy
  // the value unchanged.
  if (blockmap::EqualsNoCase(from, to)) {
    *value_out = *value_in;
    return 1;
  }
  const Unit* f = FindUnit(from);
  const Unit* t = FindUnit(to);
  // An unknown unit or a mismatch of quantities returns 0 with the output untouched, so callers
  // must check the result before using it.
  if (f == nullptr || t == nullptr || f->quantity != t->quantity) return 0;
  *value_out = (*value_in * f->to_si + f->offset - t->offset) / t->to_si;
  return 1;
}
