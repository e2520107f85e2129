// The host's sizing from the block's own data, the slots that sizing and
// evaluation leave on a component, and their sums (host/sizing.h).
//
// A component's block is the one it was mapped from ("__UNITOP__"); a
// component of a configuration block ("T-100-cond") is sized from the
// block's data for its role (tower, condenser, reboiler, reflux drum,
// reflux pump). Numbers with units are converted by the host's unit
// library; a number whose units it does not know makes the size unknown.
#include "host/sizing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>

#include "blockmap/text.h"
#include "host/costing.h"
#include "host/records.h"
#include "host/store.h"
#include "host/units.h"
#include "host_internal.h"
#include "record_helpers.h"

namespace host {
namespace {

using internal::kProcType;
using internal::kProjType;
using internal::ReadItems;
using internal::ReadText;

// Taken off absolute pressures to get gauge pressures.
constexpr double kAtmosphereBar = 1.01325;
constexpr double kPi = 3.14159265358979323846;
// A component's name starts with a field of this width holding its catalogue code, padded with
// blanks; the rest of the name follows directly after it.
constexpr std::size_t kModelField = 14;

// One set for the whole process. It keeps its names until LeaveOutOfSizing replaces them or
// ForgetLeftOut empties it.
std::set<std::string>& LeftOut() {
  static std::set<std::string> names;
  return names;
}

// Changes only A to Z, so the result does not depend on the locale.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

// A figure for the texts: `digits` significant digits, whole numbers from 10^digits.
std::string Figure(double v, int digits = 4) {
  char buf[64];
  // With 4 digits, 12345.6 becomes "12346", where %g would give "1.235e+04". Below the limit %g
  // rounds to the digits asked for, so 54.848 with 3 digits becomes "54.8".
  if (std::fabs(v) >= std::pow(10.0, digits) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  }
  return buf;
}

// The value and units count only while found is true.
struct Reading {
  bool found = false;  // the slot holds a number
  double value = 0;
  std::string units;
};

Reading ReadNumber(const std::string& object, const std::string& slot) {
  Reading r;
  CtvGenericObject handle(0, kProcType, object.c_str(), 0);
  if (!handle.IsValid()) return r;
  CtvSlot value;
  if (handle.GetValue(slot.c_str(), value) == 0 || value.IsNumber() == 0) return r;
  // An infinite or not-a-number value is treated as if the slot held no number, so the sizing
  // rules need no check of their own for it.
  r.found = std::isfinite(value.Number());
  r.value = value.Number();
  r.units = value.Units();
  return r;
}

// The reading in `to` units; false when its units are not known.
bool InUnits(const Reading& r, const char* to, double* out) {
  // The conversion works on a copy, so the caller's variable keeps its old value when the units
  // are not known.
  double v = r.value;
  if (units_adjust(r.units.c_str(), to, &v, &v, nullptr, "", "b") == 0) return false;
  *out = v;
  return true;
}

// Carries no value. The reason is what WriteSize stores and SizeText shows in place of a figure.
ComponentSize Unknown(std::string basis, std::string reason) {
  ComponentSize s;
  s.status = ComponentSize::Status::kUnknown;
  s.basis = std::move(basis);
  s.reason = std::move(reason);
  return s;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::vector<std::string> Port(const std::string& block, const char* port) {
  return ReadItems(kProcType, block, std::string(internal::kPortPrefix) + port);
}

// ---- Design pressure --------------------------------------------------------------

// The block's "PRESSURE" (none asked for with an empty block), else the
// highest pressure of the given streams.
void AddPressure(ComponentSize* s, const std::string& block,
                 const std::vector<std::string>& streams) {
  double best = 0;
  std::string source;
  // An empty block name leaves this reading not found, which sends the search straight to the
  // streams. A block pressure in unknown units ends up there as well.
  const Reading own = block.empty() ? Reading() : ReadNumber(block, "PRESSURE");
  double bar = 0;
  if (own.found && InUnits(own, "BAR", &bar)) {
    best = bar;
    source = "PRESSURE of block " + block;
  } else {
    for (const std::string& stream : streams) {
      const Reading p = ReadNumber(stream, "PRESSURE");
      // The test for an empty source lets the first readable stream in even at 0 bar, which would
      // not beat the starting value. Streams without a usable pressure are skipped. On a tie the
      // earlier stream is kept.
      if (p.found && InUnits(p, "BAR", &bar) && (source.empty() || bar > best)) {
        best = bar;
        source = "PRESSURE of stream " + stream;
      }
    }
  }
  // With no pressure found, has_pressure stays false, which is different from a known pressure of
  // 0 barg.
  if (source.empty()) return;
  s->has_pressure = true;
  // The reading is taken as absolute: 3 bar becomes 1.98675 barg, and a vacuum gives a negative
  // figure. The source text keeps the absolute value.
  s->pressure_barg = best - kAtmosphereBar;
  s->pressure_source = source + " (" + Figure(best) + " bar absolute)";
}

std::vector<std::string> AllPorts(const std::string& block) {
  std::vector<std::string> all = Port(block, "INLET STREAM");
  for (const std::string& s : Port(block, "EXIT STREAM")) all.push_back(s);
  return all;
}

// ---- Power --------------------------------------------------------------------------

ComponentSize SizePower(const std::string& block, const std::string& role,
                        const std::string& basis) {
  // A power belongs to the block as a whole, so a component with a role is refused, the "pump" of
  // a configuration included.
  if (!role.empty()) {
    return Unknown(basis, "block " + block + " gives no power for its " + role + " component");
  }
  // In order of preference. The first slot that holds a number decides: if its units are not a
  // power or it is 0, the size is unknown and the later slots are not tried.
  for (const char* slot : {"DRIVER POWER (SIM)", "DRIVER POWER", "POWER"}) {
    const Reading r = ReadNumber(block, slot);
    if (!r.found) continue;
    double kw = 0;
    if (!InUnits(r, "KW", &kw)) {
      return Unknown(basis, std::string(slot) + " of block " + block + " has units " +
                                Quoted(r.units) + " that are not a power");
    }
    if (std::fabs(kw) < 1e-6) {
      return Unknown(basis, std::string(slot) + " of block " + block + " is 0 kW");
    }
    ComponentSize s;
    s.status = ComponentSize::Status::kSized;
    s.basis = basis;
    // The sign only tells the direction of the power, so -250 kW is sized as 250 kW and the source
    // says "magnitude of".
    s.value = std::fabs(kw);
    s.units = "KW";
    s.source = std::string(kw < 0 ? "magnitude of " : "") + slot + " of block " + block;
    // The empty block name skips the block's own PRESSURE, so the design pressure is the highest
    // among the exit streams.
    AddPressure(&s, "", Port(block, "EXIT STREAM"));
    return s;
  }
  return Unknown(basis, "block " + block + " gives no driver power");
}

// ---- Area ---------------------------------------------------------------------------

struct Side {
  std::string in, out;
  double t_in = 0, t_out = 0;  // K
};

ComponentSize SizeArea(const std::string& block, const std::string& role, const CostData& data) {
  const std::string basis = "area";
  // The condenser and the reboiler of a configuration each have a duty slot of their own; the
  // plain block uses DUTY.
  std::string duty_slot = "DUTY";
  if (role == "cond") duty_slot = "CONDENSER DUTY";
  if (role == "reb") duty_slot = "REBOILER DUTY";
  if (!role.empty() && role != "cond" && role != "reb") {
    return Unknown(basis, "block " + block + " gives no area for its " + role + " component");
  }
  ComponentSize s;
  s.basis = basis;
  s.units = "M2";
  const std::vector<std::string> inlets = Port(block, "INLET STREAM");
  const std::vector<std::string> exits = Port(block, "EXIT STREAM");
  // A stated AREA wins over a calculated one, but only for the plain block. An AREA that is not
  // positive or has unknown units is passed over, and the duty is tried instead.
  if (role.empty()) {
    const Reading area = ReadNumber(block, "AREA");
    double m2 = 0;
    if (area.found && InUnits(area, "M2", &m2) && m2 > 0) {
      s.status = ComponentSize::Status::kSized;
      s.value = m2;
      s.source = "AREA of block " + block;
      AddPressure(&s, "", AllPorts(block));
      return s;
    }
  }
  const Reading duty = ReadNumber(block, duty_slot);
  double kw = 0;
  if (!duty.found) {
    return Unknown(basis, "block " + block + " gives no " + duty_slot + (role.empty() ? " or AREA" : ""));
  }
  if (!InUnits(duty, "KW", &kw)) {
    return Unknown(basis, duty_slot + " of block " + block + " has units " + Quoted(duty.units) +
                              " that are not a duty");
  }
  if (std::fabs(kw) < 1e-6) return Unknown(basis, duty_slot + " of block " + block + " is 0 kW");
  // A condenser or reboiler ends here at the latest. Its duty is put in the reason so that the
  // reader still gets the figure. From here on the role is empty.
  if (!role.empty()) {
    return Unknown(basis, "block " + block + " gives the " + duty_slot + " (" + Figure(std::fabs(kw)) +
                              " kW) but not the temperatures of the utility side");
  }
  // Told apart from the other wrong stream counts below so that the reason can say what is
  // lacking: the temperatures of the other side.
  if (inlets.size() == 1 && exits.size() == 1) {
    return Unknown(basis, "block " + block + " has one stream side (" + inlets[0] + " to " +
                              exits[0] + "): the other side's temperatures, needed for the "
                              "log-mean temperature difference, are not in the simulation");
  }
  if (inlets.size() != 2 || exits.size() != 2) {
    return Unknown(basis, "block " + block + " has " + std::to_string(inlets.size()) +
                              " inlet and " + std::to_string(exits.size()) +
                              " exit streams, not the two sides of an exchanger");
  }
  // Sides are paired by position: the first inlet goes with the first exit, the second with the
  // second. The order of the names in the two port slots therefore decides the result.
  Side sides[2];
  for (int i = 0; i < 2; ++i) {
    sides[i].in = inlets[i];
    sides[i].out = exits[i];
    // Each pair holds a stream and the place for its temperature, so the loop fills both ends of
    // the side. One missing temperature makes the size unknown.
    for (const auto& [stream, t] : {std::pair<std::string, double*>{inlets[i], &sides[i].t_in},
                                    {exits[i], &sides[i].t_out}}) {
      const Reading r = ReadNumber(stream, "TEMPERATURE");
      if (!r.found || !InUnits(r, "K", t)) {
        return Unknown(basis, "stream " + stream + " of block " + block + " has no temperature");
      }
    }
  }
  // The hot side cools, the cold side warms; a side that keeps its
  // temperature (boiling, condensing) takes the other role.
  int hot = -1;
  const bool cools0 = sides[0].t_in > sides[0].t_out, cools1 = sides[1].t_in > sides[1].t_out;
  const bool warms0 = sides[0].t_in < sides[0].t_out, warms1 = sides[1].t_in < sides[1].t_out;
  // Either sign is enough: side 0 is the only one that cools, or side 1 is the only one that
  // warms. With side 0 steady at 400 K and side 1 going from 300 to 350 K, side 0 is hot. If both
  // cool, both warm or both keep their temperature, neither this line nor the next picks a side
  // and hot stays -1.
  if ((cools0 && !cools1) || (warms1 && !warms0)) hot = 0;
  if ((cools1 && !cools0) || (warms0 && !warms1)) hot = hot == 0 ? -1 : 1;
  if (hot < 0) {
    return Unknown(basis, "the stream temperatures of block " + block +
                              " show no hot and cold side");
  }
  const Side& h = sides[hot];
  const Side& c = sides[1 - hot];
  // The ends are matched for counter-current flow. With a hot side from 400 to 350 K and a cold
  // side from 300 to 340 K, the differences are 60 K and 50 K.
  const double dt1 = h.t_in - c.t_out, dt2 = h.t_out - c.t_in;
  // Both must be above zero for the logarithm below. Written as a negated test, so that a
  // not-a-number fails as well.
  if (!(dt1 > 0) || !(dt2 > 0)) {
    return Unknown(basis, "the stream temperatures of block " + block +
                              " cross: no counter-current temperature difference");
  }
  // Equal differences would give 0 divided by 0; the mean is then the difference itself. For 60 K
  // and 50 K it is 10 / ln(1.2), about 54.8 K.
  const double lmtd = std::fabs(dt1 - dt2) < 1e-9 ? dt1 : (dt1 - dt2) / std::log(dt1 / dt2);
  double u = 0;
  std::string u_source;
  const Reading own_u = ReadNumber(block, "U");
  // The block's own U is used only when it converts and is positive; otherwise the default from
  // the cost data steps in, and the source text says so.
  if (own_u.found && InUnits(own_u, "W/M2-K", &u) && u > 0) {
    u_source = "U of block " + block;
  } else {
    u = data.Default("exchanger U");
    u_source = "U " + Figure(u) + " W/m2K (stated default)";
    if (!(u > 0)) return Unknown(basis, "the data give no default U");
  }
  s.status = ComponentSize::Status::kSized;
  // The factor 1000 turns kW into W to match U. A duty of 500 kW with a U of 500 and 54.8 K gives
  // about 18.2 m2.
  s.value = std::fabs(kw) * 1000.0 / (u * lmtd);
  s.source = duty_slot + " " + Figure(std::fabs(kw)) + " kW of block " + block + ", " + u_source +
             ", LMTD " + Figure(lmtd, 3) + " K from streams " + h.in + ", " + h.out + ", " + c.in +
             ", " + c.out;
  AddPressure(&s, "", AllPorts(block));
  return s;
}

// ---- Volume -------------------------------------------------------------------------

void AddVesselDiameter(ComponentSize* s, const CostData& data) {
  // Solves V = pi/4 * D^2 * L with L = ratio * D for D. A volume of 10 m3 with a ratio of 3 gives
  // a diameter of about 1.62 m and a height of about 4.86 m. Without a usable ratio both stay
  // unset and the volume still stands.
  const double ratio = data.Default("vessel length to diameter");
  if (!(ratio > 0) || !(s->value > 0)) return;
  s->diameter_m = std::cbrt(4.0 * s->value / (kPi * ratio));
  s->height_m = s->diameter_m * ratio;
}

ComponentSize SizeVolume(const std::string& block, const std::string& role, bool vessel,
                         const CostData& data) {
  const std::string basis = "volume";
  if (!role.empty()) {
    return Unknown(basis, "block " + block + " gives no volume or flows for its " + role +
                              " component");
  }
  ComponentSize s;
  s.basis = basis;
  s.units = "M3";
  const Reading volume = ReadNumber(block, "VOLUME");
  if (volume.found) {
    // The units must be M3 by name; nothing is converted here. A VOLUME that fails this test makes
    // the size unknown and does not lead on to the estimate from the flows.
    if (!blockmap::EqualsNoCase(volume.units, "M3") || !(volume.value > 0)) {
      return Unknown(basis, "VOLUME of block " + block + " is not a positive number of M3");
    }
    s.status = ComponentSize::Status::kSized;
    s.value = volume.value;
    s.source = "VOLUME of block " + block;
    AddVesselDiameter(&s, data);
    AddPressure(&s, block, AllPorts(block));
    return s;
  }
  // Only a vessel may be estimated from its flows; other equipment sized by volume needs a stated
  // VOLUME.
  if (!vessel) return Unknown(basis, "block " + block + " gives no VOLUME");
  // A vessel holds its liquid outflow for the residence time.
  const std::vector<std::string> exits = Port(block, "EXIT STREAM");
  if (exits.empty()) return Unknown(basis, "block " + block + " gives no VOLUME and no exit stream");
  double liquid = 0;  // m3/s
  std::vector<std::string> used;
  for (const std::string& stream : exits) {
    Reading fraction = ReadNumber(stream, "VAPOR FRACTION");
    const Reading flow = ReadNumber(stream, "VOLUMETRIC FLOW");
    // A stream given as all liquid has no vapour fraction of its own.
    const Reading liquid_fraction = ReadNumber(stream, "LIQUID FRACTION");
    if (!fraction.found && liquid_fraction.found && liquid_fraction.value >= 1) {
      fraction.found = true;
      fraction.value = 0;
    }
    double q = 0;
    // One exit stream with missing data stops the estimate, since a sum over the others would be
    // too small. This holds for an all-vapour stream too, because the check comes before it is
    // skipped.
    if (!fraction.found || !flow.found || !InUnits(flow, "M3/S", &q)) {
      return Unknown(basis, "block " + block + " gives no VOLUME, and stream " + stream +
                                " lacks its volumetric flow or vapour fraction");
    }
    if (fraction.value >= 1) continue;
    // Stays 0 for a stream without vapour, so its whole flow counts as liquid. Only a mixed stream
    // needs a vapour flow to subtract.
    double vapour = 0;
    if (fraction.value > 0) {
      const Reading v = ReadNumber(stream, "VAPOR VOLUMETRIC FLOW");
      if (!v.found || !InUnits(v, "M3/S", &vapour)) {
        return Unknown(basis, "stream " + stream + " of block " + block +
                                  " is part vapour and gives no vapour volumetric flow");
      }
    }
    // Only streams that add liquid are counted, and only these are named in the source text.
    if (q - vapour > 0) {
      liquid += q - vapour;
      used.push_back(stream);
    }
  }
  if (!(liquid > 0)) return Unknown(basis, "no liquid leaves block " + block);
  const double minutes = data.Default("vessel residence time");
  const double fraction = data.Default("vessel liquid fraction");
  if (!(minutes > 0) || !(fraction > 0)) return Unknown(basis, "the data give no residence time");
  s.status = ComponentSize::Status::kSized;
  // The vessel is larger than the liquid it holds because it is only partly full: 0.01 m3/s for 5
  // minutes is 3 m3, and at a fraction of 0.5 the volume is 6 m3.
  s.value = liquid * minutes * 60.0 / fraction;
  s.source = "liquid flow " + Figure(liquid * 3600.0) + " m3/h of stream(s) " +
             blockmap::JoinList(used) + "; residence time " + Figure(minutes) + " min, " +
             Figure(fraction * 100) + " % full (stated defaults)";
  // Turns line breaks from the joined stream names into blanks, so that the source stays one line.
  std::replace(s.source.begin(), s.source.end(), '\n', ' ');
  AddVesselDiameter(&s, data);
  AddPressure(&s, block, AllPorts(block));
  return s;
}

// ---- Tower --------------------------------------------------------------------------

ComponentSize SizeTower(const std::string& block, const std::string& role, const CostData& data) {
  const std::string basis = "tower";
  if (!role.empty() && role != "tower") {
    return Unknown(basis, "block " + block + " gives no tower data for its " + role + " component");
  }
  const Reading stages = ReadNumber(block, "NUMBER OF STAGES");
  // The negated test also turns away a not-a-number. At least one stage is needed, or the height
  // would be 0.
  if (!stages.found || !(stages.value >= 1)) {
    return Unknown(basis, "block " + block + " gives no NUMBER OF STAGES");
  }
  const Reading diameter = ReadNumber(block, "DIAMETER");
  double d = 0;
  if (!diameter.found) {
    // Read only to give a better reason: a list of section diameters is quoted for the reader but
    // never used as a size.
    const std::string list = ReadText(kProcType, block, "DESIGN DIAMETER");
    if (!list.empty()) {
      return Unknown(basis, "the section diameters of " + Quoted(list) + " (DESIGN DIAMETER of block " +
                                block + ") carry no units");
    }
    return Unknown(basis, "block " + block + " gives no DIAMETER");
  }
  if (!InUnits(diameter, "M", &d) || !(d > 0)) {
    return Unknown(basis, "DIAMETER of block " + block + " is not a positive length");
  }
  const double spacing = data.Default("tray spacing");
  if (!(spacing > 0)) return Unknown(basis, "the data give no tray spacing");
  ComponentSize s;
  s.status = ComponentSize::Status::kSized;
  s.basis = basis;
  // Fractional stages are rounded to whole trays before the height is worked out. With 20 stages,
  // 0.6 m spacing and a diameter of 2 m, the height is 12 m and the volume about 37.7 m3.
  s.trays = static_cast<int>(std::lround(stages.value));
  s.diameter_m = d;
  s.height_m = s.trays * spacing;
  s.value = kPi * d * d / 4.0 * s.height_m;
  s.units = "M3";
  s.source = "DIAMETER and NUMBER OF STAGES of block " + block + "; one tray per stage, " +
             Figure(spacing) + " m spacing (stated default)";
  AddPressure(&s, block, AllPorts(block));
  return s;
}

// The role of a configuration component: the text after "<block>-" in the
// component's name, when the block is a configuration of the catalogue.
std::string RoleOf(const std::string& component, const std::string& block) {
  // For block "T-100", a name whose text after the code field is "T-100-cond" gives the role
  // "cond". A name no longer than the code field has no role.
  const std::string rest = component.size() > kModelField ? component.substr(kModelField) : "";
  const std::string prefix = block + "-";
  if (rest.size() <= prefix.size() || !blockmap::EqualsNoCase(rest.substr(0, prefix.size()), prefix)) {
    return "";
  }
  const std::string role = blockmap::ToUpperAscii(rest.substr(prefix.size()));
  // A suffix outside this list gives no role, so the component is then sized like the plain block.
  // The sizing functions compare with the lower-case forms.
  for (const char* known : {"TOWER", "COND", "DRUM", "PUMP", "REB"}) {
    if (role == known) return Lower(role);
  }
  return "";
}

// ---- Slots ----------------------------------------------------------------------------

const char* const kSizeSlots[] = {kSizeStatusSlot,   kSizeBasisSlot,       kSizeSlot,
                                  kSizeSourceSlot,   kSizeReasonSlot,      kSizeDiameterSlot,
                                  kSizeHeightSlot,   kSizeTraysSlot,       kDesignPressureSlot,
                                  kDesignPressureSourceSlot};

// ReadEstimate compares the stored text with these same words, so the two must change together. An
// empty text reads back as kNone.
const char* StatusText(ComponentSize::Status s) {
  switch (s) {
    case ComponentSize::Status::kSized: return "sized";
    case ComponentSize::Status::kUnknown: return "unknown";
    case ComponentSize::Status::kLeftOut: return "left out";
    case ComponentSize::Status::kNone: break;
  }
  return "";
}

double NumberSlot(const CtvGenericObject& o, const char* slot, double fallback = 0) {
  double v = fallback;
  // Returns the fallback itself, not v, so it does not matter what a failed read leaves in v.
  if (o.GetValue(slot, &v, nullptr) == 0) return fallback;
  return v;
}

std::string TextSlot(const CtvGenericObject& o, const char* slot) {
  CtvString text;
  o.GetValue(slot, text);
  return text.str();
}

}  // namespace

// Checks run from the general to the particular: cost data, catalogue entry, block, then the
// sizing rule. Each failure returns an unknown size with its reason. Nothing is stored here;
// WriteSize does that.
ComponentSize SizeComponent(const std::string& component) {
  const CostData& data = CostTables();
  // The basis is empty here because the sizing rule is not known yet. Once the catalogue entry is
  // found, failures carry the rule's name.
  if (!data.error.empty()) return Unknown("", "the cost data cannot be read: " + data.error);
  const std::string code = Trim(component.substr(0, std::min(kModelField, component.size())));
  const CodeCosting entry = CatalogueCosting(code);
  if (entry.sizing.empty()) {
    return Unknown("", "the equipment catalogue gives no sizing for " + Quoted(code));
  }
  const std::string block = ReadText(kProjType, component, internal::kUnitOpSlot);
  // The project can name a block that "proc" does not have, so the block's presence is checked
  // before its slots are read.
  if (block.empty() || _tv_ld_27(kProcType, block.c_str()) == 0) {
    return Unknown(entry.sizing, "the component's block is not in the simulation case");
  }
  const std::string role = RoleOf(component, block);
  const CostCorrelation* corr = data.Correlation(entry.correlation);
  if (entry.sizing == "power") {
    // The basis takes the name of the size the correlation is given in, and plain "power" when
    // there is no correlation or it names none.
    return SizePower(block, role, corr != nullptr && !corr->size.empty() ? corr->size : "power");
  }
  if (entry.sizing == "area") return SizeArea(block, role, data);
  if (entry.sizing == "volume") {
    // The residence-time estimate is allowed only when the correlation itself works on volume.
    return SizeVolume(block, role, corr != nullptr && corr->size == "volume", data);
  }
  if (entry.sizing == "tower") return SizeTower(block, role, data);
  return Unknown(entry.sizing, "unknown sizing rule " + Quoted(entry.sizing));
}

void LeaveOutOfSizing(const std::vector<std::string>& components) {
  // Each call replaces the earlier list; names do not add up over several calls.
  LeftOut().clear();
  for (const std::string& c : components) LeftOut().insert(c);
}

std::vector<std::string> LeftOutOfSizing() {
  // Comes from a set, so the names are sorted and without duplicates, whatever order they were
  // given in.
  return std::vector<std::string>(LeftOut().begin(), LeftOut().end());
}

namespace internal {

// Only looks the name up and does not remove it, so asking again gives the same answer until
// ForgetLeftOut or a new list.
bool TakeLeftOut(const std::string& component) { return LeftOut().count(component) != 0; }
void ForgetLeftOut() { LeftOut().clear(); }

bool WriteSize(const std::string& component, const ComponentSize& size) {
  CtvGenericObject o(0, kProjType, component.c_str(), 0);
  if (!o.IsValid()) return false;
  // Goes over all the size slots before any is written. The branches below fill only some of them,
  // and a figure from an earlier sizing must not stand beside a new status. A slot added below
  // belongs in kSizeSlots too.
  for (const char* slot : kSizeSlots) _tv_ld_24(kProjType, component.c_str(), slot);
  bool ok = o.SetValue(kSizeStatusSlot, StatusText(size.status)) != 0;
  // The write stands before "&& ok" here and below, so that each one is still tried after an
  // earlier one failed.
  if (!size.basis.empty()) ok = o.SetValue(kSizeBasisSlot, size.basis.c_str()) != 0 && ok;
  if (size.status == ComponentSize::Status::kSized) {
    ok = o.SetValue(kSizeSlot, size.value, size.units.c_str()) != 0 && ok;
    ok = o.SetValue(kSizeSourceSlot, size.source.c_str()) != 0 && ok;
    // A diameter, height or tray count of 0 means not known and is not written; NumberSlot reads
    // it back as 0.
    if (size.diameter_m > 0) ok = o.SetValue(kSizeDiameterSlot, size.diameter_m, "M") != 0 && ok;
    if (size.height_m > 0) ok = o.SetValue(kSizeHeightSlot, size.height_m, "M") != 0 && ok;
    if (size.trays > 0) ok = o.SetValue(kSizeTraysSlot, size.trays, "") != 0 && ok;
    // Goes by the flag and not by the figure, since 0 barg or a vacuum is a real design pressure.
    if (size.has_pressure) {
      ok = o.SetValue(kDesignPressureSlot, size.pressure_barg, "BARG") != 0 && ok;
      ok = o.SetValue(kDesignPressureSourceSlot, size.pressure_source.c_str()) != 0 && ok;
    }
  } else {
    // Every status other than sized ends up here and stores its reason instead of figures.
    ok = o.SetValue(kSizeReasonSlot, size.reason.c_str()) != 0 && ok;
  }
  return ok;
}

}  // namespace internal

ComponentEstimate ReadEstimate(const std::string& component) {
  ComponentEstimate e;
  CtvGenericObject o(0, kProjType, component.c_str(), 0);
  if (!o.IsValid()) return e;
  ComponentSize& s = e.size;
  const std::string status = TextSlot(o, kSizeStatusSlot);
  const std::string cost = TextSlot(o, kCostStatusSlot);
  if (status.empty() && cost.empty()) return e;  // never sized nor evaluated
  if (status == "sized") s.status = ComponentSize::Status::kSized;
  if (status == "unknown") s.status = ComponentSize::Status::kUnknown;
  if (status == "left out") s.status = ComponentSize::Status::kLeftOut;
  s.basis = TextSlot(o, kSizeBasisSlot);
  CtvSlot size;
  // Read through a slot value because the units are needed along with the number. Without a number
  // the size stays unset.
  if (o.GetValue(kSizeSlot, size) != 0 && size.IsNumber() != 0) {
    s.value = size.Number();
    s.units = size.Units();
  }
  s.source = TextSlot(o, kSizeSourceSlot);
  s.reason = TextSlot(o, kSizeReasonSlot);
  s.diameter_m = NumberSlot(o, kSizeDiameterSlot);
  s.height_m = NumberSlot(o, kSizeHeightSlot);
  s.trays = static_cast<int>(NumberSlot(o, kSizeTraysSlot));
  double p = 0;
  // The presence of the slot restores has_pressure, so 0 barg survives being written and read
  // back.
  if (o.GetValue(kDesignPressureSlot, &p, nullptr) != 0) {
    s.has_pressure = true;
    s.pressure_barg = p;
    s.pressure_source = TextSlot(o, kDesignPressureSourceSlot);
  }
  ComponentCost& c = e.cost;
  if (cost == "evaluated") c.status = ComponentCost::Status::kEvaluated;
  if (cost == "not evaluated") c.status = ComponentCost::Status::kNotEvaluated;
  c.reason = TextSlot(o, kCostReasonSlot);
  c.correlation = TextSlot(o, kCostCorrelationSlot);
  c.range = TextSlot(o, kCostRangeSlot);
  c.grade = TextSlot(o, kCostGradeSlot);
  c.purchased = NumberSlot(o, kPurchasedCostSlot);
  // Falls back to 1, which leaves a product unchanged, where 0 would wipe it out. The number of
  // units below falls back to 1 as well.
  c.pressure_factor = NumberSlot(o, kPressureFactorSlot, 1);
  c.bare_module = NumberSlot(o, kBareModuleCostSlot);
  c.units = static_cast<int>(NumberSlot(o, kCostUnitsSlot, 1));
  c.year = static_cast<int>(NumberSlot(o, kCostYearSlot));
  c.index = NumberSlot(o, kCostIndexSlot);
  return e;
}

CostTotals SumEstimates(const std::vector<ComponentEstimate>& estimates) {
  CostTotals t;
  // Stand in when the cost data cannot be read, so that stored estimates can still be summed.
  double share = 0.5, factor = 1.18;
  const CostData& data = CostTables();
  if (data.error.empty()) {
    share = data.grassroots_share;
    factor = data.total_module_factor;
  }
  for (const ComponentEstimate& e : estimates) {
    // Size and cost are counted separately: a component can count as sized and as not evaluated at
    // once.
    switch (e.size.status) {
      case ComponentSize::Status::kSized: ++t.sized; break;
      case ComponentSize::Status::kUnknown: ++t.unknown; break;
      case ComponentSize::Status::kLeftOut: ++t.left_out; break;
      case ComponentSize::Status::kNone: break;
    }
    if (e.cost.status == ComponentCost::Status::kNotEvaluated) ++t.not_evaluated;
    // Only evaluated costs go into the sums.
    if (e.cost.status != ComponentCost::Status::kEvaluated) continue;
    ++t.evaluated;
    // Year 0 means none taken yet. The first evaluated estimate sets year and index for the
    // totals; a later one from another year only raises mixed_years, and its amounts are added as
    // they are.
    if (t.year == 0) {
      t.year = e.cost.year;
      t.index = e.cost.index;
    } else if (t.year != e.cost.year) {
      t.mixed_years = true;
    }
    t.purchased += e.cost.purchased;
    t.bare_module += e.cost.bare_module;
  }
  // With a factor of 1.18 and a share of 0.5, a bare module cost of 100000 and a purchased cost of
  // 30000 give a total module of 118000 and a grassroots cost of 133000.
  t.total_module = factor * t.bare_module;
  t.grassroots = t.total_module + share * t.purchased;
  return t;
}

std::string SizeText(const ComponentSize& size) {
  switch (size.status) {
    case ComponentSize::Status::kNone: return "";
    case ComponentSize::Status::kUnknown: return "unknown: " + size.reason;
    case ComponentSize::Status::kLeftOut: return "left out: " + size.reason;
    case ComponentSize::Status::kSized: break;
  }
  // A tower is shown by its dimensions rather than its volume, for example "tower 2.00 m x 12.0 m,
  // 20 trays".
  if (size.basis == "tower") {
    char buf[128];
    std::snprintf(buf, sizeof buf, "tower %.2f m x %.1f m, %d trays", size.diameter_m,
                  size.height_m, size.trays);
    return buf;
  }
  // Units are stored in capitals and shown in small letters, so M3 gives "volume 6 m3". Only kW
  // needs its capital back.
  std::string units = Lower(size.units);
  if (units == "kw") units = "kW";
  return size.basis + " " + Figure(size.value) + " " + units;
}

std::string MoneyText(double amount) {
  const long long whole = std::llround(amount);
  // The sign is set aside while grouping and put back at the end; otherwise -123 would become
  // "-,123".
  std::string digits = std::to_string(whole < 0 ? -whole : whole);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come, this one included: in 1234567 there are 6 left at the 2 and
    // 3 at the 5, which gives "1,234,567". The first digit never gets a comma before it.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return whole < 0 ? "-" + out : out;
}

}  // namespace host
