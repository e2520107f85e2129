// Reads a DWSIM simulation document into a JSON case: unit operations
// become blocks (model from data/dwsim_models.json), material and energy
// streams become streams, connectors become ports, and the values the
// rules read come in with their units as DWSIM stores them (SI). Solver and
// control blocks are left out.
#include "dwsim_import.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "blockmap/shown_text.h"
#include "blockmap/text.h"
#include "host/case_import.h"
#include "host/host_data.h"

namespace host::dwsim {
namespace {

using Json = nlohmann::ordered_json;

struct ImportError {
  std::string message;
};
[[noreturn]] void Fail(std::string message) { throw ImportError{std::move(message)}; }

std::string Upper(std::string_view s) { return blockmap::ToUpperAscii(s); }

std::string_view Trim(std::string_view s) {
  const std::size_t begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t\r\n") - begin + 1);
}

// ---- The class-to-model table ------------------------------------------------

// A column's kind, by what the file says it has: "condenser and reboiler",
// "reboiler only", "condenser only" or "neither".
using Configurations = std::map<std::string, std::string>;  // kind -> configuration

struct UnitModel {
  std::string model;
  Configurations configurations;
};

struct ClassModels {
  std::string model;
  bool supported = true;
  std::string three_phase;                 // a vessel with its heavy-liquid outlet attached
  Configurations configurations;           // a column's configuration by its kind
  std::map<std::string, UnitModel> units;  // CAPE-OPEN unit name (upper case) -> model
};

Configurations ReadConfigurations(const Json& entry) {
  Configurations out;
  if (!entry.is_object() || !entry.contains("configurations")) return out;
  for (const auto& [kind, configuration] : entry.at("configurations").items()) {
    out[kind] = configuration.get<std::string>();
  }
  return out;
}

struct ModelTable {
  std::map<std::string, ClassModels> classes;
  std::set<std::string> left_out;
};

ModelTable LoadModelTable(const std::string& path) {
  const std::string where = "the DWSIM model table " + path;
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + where);
  std::stringstream text;
  text << in.rdbuf();
  ModelTable table;
  try {
    const Json root = Json::parse(text.str());
    for (const auto& [cls, entry] : root.at("unit operations").items()) {
      ClassModels models;
      models.model = entry.at("model").get<std::string>();
      models.supported = !entry.value("unsupported", false);
      models.three_phase = entry.value("three phase", "");
      models.configurations = ReadConfigurations(entry);
      if (entry.contains("units")) {
        // A unit's model alone, or {"model", "configurations"}.
        for (const auto& [unit, value] : entry["units"].items()) {
          UnitModel unit_model;
          if (value.is_string()) {
            unit_model.model = value.get<std::string>();
          } else {
            unit_model.model = value.at("model").get<std::string>();
            unit_model.configurations = ReadConfigurations(value);
          }
          models.units[Upper(unit)] = std::move(unit_model);
        }
      }
      table.classes[cls] = std::move(models);
    }
    for (const Json& cls : root.at("left out")) table.left_out.insert(cls.get<std::string>());
  } catch (const Json::exception& e) {
    Fail(where + " is not valid: " + e.what());
  }
  return table;
}

// ---- Reading values --------------------------------------------------------------

std::string_view ChildText(pugi::xml_node node, const char* name) {
  return Trim(node.child(name).child_value());
}

// A number as DWSIM writes it (invariant culture); absent, not a number or
// not finite: none.
std::optional<double> ParseNumber(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> ChildNumber(pugi::xml_node node, const char* name) {
  return ParseNumber(ChildText(node, name));
}

bool ChildFlag(pugi::xml_node node, const char* name) {
  return blockmap::EqualsNoCase(ChildText(node, name), "true");
}

bool AttributeFlag(pugi::xml_node node, const char* name) {
  return blockmap::EqualsNoCase(Trim(node.attribute(name).value()), "true");
}

// Elements of one name may repeat (a phase's "Properties" is once a text,
// once the values): the first that holds elements.
pugi::xml_node ChildWithElements(pugi::xml_node node, const char* name) {
  for (pugi::xml_node child : node.children(name)) {
    if (child.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })) {
      return child;
    }
  }
  return {};
}

// A block or stream parameter: a number, a number with units, or a text.
void SetNumber(Json& params, const char* name, double value, const char* units) {
  if (units == nullptr || *units == '\0') {
    params[name] = value;
  } else {
    params[name] = Json{{"value", value}, {"units", units}};
  }
}

// Copies a number, divided by `divisor` (100 for a percentage).
void CopyNumber(Json& params, const char* name, pugi::xml_node node, const char* element,
                const char* units, double divisor = 1.0) {
  if (auto value = ChildNumber(node, element)) SetNumber(params, name, *value / divisor, units);
}

// ---- Names ------------------------------------------------------------------------

// What a block or stream name cannot be, as the case importer checks it:
// names end up in newline-separated lists and in buffers of 256 characters.
std::optional<std::string> NameFault(std::string_view name) {
  if (name.size() > blockmap::kMaxNameLength) {
    return "is longer than " + std::to_string(blockmap::kMaxNameLength) + " characters";
  }
  if (blockmap::HasControlCharacter(name)) return "holds control characters";
  return std::nullopt;
}

// ---- The 3.x layout ---------------------------------------------------------------
//
// Files saved by DWSIM 3.x write some elements under their older names,
// which DWSIM renames on load: the graphic object's type as "TipoObjeto",
// names beside or instead of "Name" as "Nome", and a stream's phase values
// as "SPMProperties". In such files an object may keep its id in "Nome" or
// "ComponentName" alone (energy streams do). The id is the first of these
// that is there.
constexpr const char* kIdElements[] = {"Name", "Nome", "ComponentName"};

std::string IdOf(pugi::xml_node node, bool* older_element) {
  for (const char* element : kIdElements) {
    const std::string_view id = ChildText(node, element);
    if (id.empty()) continue;
    if (element != kIdElements[0]) *older_element = true;
    return std::string(id);
  }
  return {};
}

// ---- Objects ------------------------------------------------------------------------

constexpr char kUnnamed[] = "(unnamed)";

enum class Kind { kUnit, kMaterial, kEnergy, kLeftOut };

struct Object {
  pugi::xml_node sim, graphic;
  std::string id;   // DWSIM's internal name: the unit-op id
  std::string cls;  // last part of the Type
  std::string tag;  // what the user sees: the display name
  Kind kind = Kind::kUnit;
  std::string name;  // unique case name
};

// Where an object stands, for messages.
std::string Describe(const Object& o) {
  return o.cls + " " + Quoted(o.tag.empty() ? o.id : o.tag) + " (" + o.id + ")";
}

class Converter {
 public:
  Converter(const ModelTable& table, std::string flowsheet, CaseImportSummary* summary)
      : table_(table), flowsheet_(std::move(flowsheet)), summary_(summary) {}

  Json Convert(const pugi::xml_document& doc);
  // True when the file has the 3.x layout (its saving version, or
  // elements under their older names).
  bool OlderLayout() const { return older_layout_; }

 private:
  void ReadObjects(pugi::xml_node root);
  void AssignNames();
  Json Block(const Object& o);
  Json Stream(const Object& o);
  Json Ports(const Object& o) const;
  struct ModelChoice {
    std::string model;
    bool supported = true;
    std::string label;                               // class, and CAPE-OPEN unit
    const Configurations* configurations = nullptr;  // a column's, by kind
  };
  ModelChoice ModelOf(const Object& o) const;
  void UnitParams(const Object& o, Json& params) const;
  void Count(const ModelChoice& choice, const std::string& configuration);

  const ModelTable& table_;
  std::string flowsheet_;
  CaseImportSummary* summary_;
  std::vector<Object> objects_;
  std::unordered_map<std::string, std::size_t> by_id_;  // upper-case id -> object
  bool older_layout_ = false;
};

void Converter::ReadObjects(pugi::xml_node root) {
  const pugi::xml_node sims = root.child("SimulationObjects");
  const pugi::xml_node graphics = root.child("GraphicObjects");
  if (!sims) Fail("no simulation objects: the document has no <SimulationObjects>");
  if (!graphics) Fail("no drawing of the flowsheet: the document has no <GraphicObjects>");

  const std::string_view version = ChildText(root.child("GeneralInfo"), "BuildVersion");
  if (version.size() >= 2 && version[0] == '3' && version[1] == '.') older_layout_ = true;

  std::unordered_map<std::string, pugi::xml_node> graphic_by_id;
  for (pugi::xml_node g : graphics.children("GraphicObject")) {
    if (g.child("TipoObjeto") && !g.child("ObjectType")) older_layout_ = true;
    const std::string id = IdOf(g, &older_layout_);
    if (!id.empty()) graphic_by_id.emplace(id, g);
  }

  std::size_t position = 0;
  for (pugi::xml_node sim : sims.children("SimulationObject")) {
    ++position;
    Object o;
    o.sim = sim;
    const std::string_view type = ChildText(sim, "Type");
    o.id = IdOf(sim, &older_layout_);
    const std::string where = "simulation object " + std::to_string(position);
    if (type.empty() || o.id.empty()) {
      Fail(where + " has no " + (type.empty() ? "<Type>" : "<Name>, <Nome> or <ComponentName>") +
           ": an object of a layout this importer does not know");
    }
    const std::size_t dot = type.rfind('.');
    o.cls = std::string(dot == std::string_view::npos ? type : type.substr(dot + 1));
    if (o.cls.empty() || NameFault(o.cls) || NameFault(o.id)) {
      Fail(where + " has a <Type> or <Name> this importer cannot take");
    }
    if (!by_id_.emplace(Upper(o.id), objects_.size()).second) {
      Fail(where + ": the id " + Quoted(o.id) + " is used twice");
    }
    auto g = graphic_by_id.find(o.id);
    if (g == graphic_by_id.end()) {
      Fail(o.cls + " " + o.id + " has no graphic object (no tag, no connections)");
    }
    o.graphic = g->second;
    o.tag = g->second.child("Tag").child_value();

    const std::string object_class(ChildText(sim, "ObjectClass"));
    if (o.cls == "MaterialStream") {
      o.kind = Kind::kMaterial;
    } else if (o.cls == "EnergyStream") {
      o.kind = Kind::kEnergy;
    } else if (table_.left_out.count(o.cls) != 0 ||
               (table_.classes.count(o.cls) == 0 &&
                (object_class == "Logical" || object_class == "Controllers" ||
                 object_class == "Indicators" || object_class == "Inputs"))) {
      o.kind = Kind::kLeftOut;
    }
    objects_.push_back(std::move(o));
  }
}

// The tag where it is unique (without regard to letter case), the tag and a
// number where several objects share it, the id where the tag is blank.
// Unit operations are named first, so equipment keeps a shared tag.
void Converter::AssignNames() {
  std::vector<Object*> order;
  for (Object& o : objects_) {
    if (o.kind == Kind::kUnit) order.push_back(&o);
  }
  for (Object& o : objects_) {
    if (o.kind == Kind::kMaterial || o.kind == Kind::kEnergy) order.push_back(&o);
  }
  std::unordered_set<std::string> tags, used;
  std::vector<std::string> plain;
  for (Object* o : order) {
    std::string candidate(Trim(o->tag));
    if (candidate.empty()) candidate = o->id;
    if (auto fault = NameFault(o->tag)) Fail(Describe(*o) + ": the tag " + *fault);
    tags.insert(Upper(candidate));
    plain.push_back(std::move(candidate));
  }
  // The next number to try per tag, so that many objects of one tag are
  // numbered in linear time.
  std::unordered_map<std::string, int> next;
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::string name = plain[i];
    int& n = next.try_emplace(Upper(name), 2).first->second;
    while (used.count(Upper(name)) != 0) {
      name = plain[i] + " (" + std::to_string(n++) + ")";
      if (tags.count(Upper(name)) != 0) name = plain[i];  // another object's own tag
    }
    if (auto fault = NameFault(name)) Fail(Describe(*order[i]) + ": the name " + *fault);
    used.insert(Upper(name));
    order[i]->name = std::move(name);
  }
}

Converter::ModelChoice Converter::ModelOf(const Object& o) const {
  ModelChoice choice;
  choice.label = o.cls;
  auto it = table_.classes.find(o.cls);
  if (it == table_.classes.end()) {
    choice.supported = false;
    choice.model = o.cls;  // no counterpart: kept, and reported by the mapping
    return choice;
  }
  const ClassModels& models = it->second;
  if (!models.units.empty()) {
    const std::string unit(ChildText(o.sim.child("CAPEOPEN_Object_Info"), "Name"));
    if (!unit.empty()) choice.label = o.cls + " (" + (NameFault(unit) ? Quoted(unit) : unit) + ")";
    auto u = models.units.find(Upper(unit));
    if (u != models.units.end()) {
      choice.model = u->second.model;
      choice.configurations = &u->second.configurations;
      return choice;
    }
  }
  if (!models.three_phase.empty()) {
    std::size_t index = 0;
    for (pugi::xml_node c : o.graphic.child("OutputConnectors").children("Connector")) {
      if (index++ == 2 && AttributeFlag(c, "IsAttached")) {
        choice.model = models.three_phase;
        return choice;
      }
    }
  }
  choice.supported = models.supported;
  choice.model = models.model;
  choice.configurations = &models.configurations;
  return choice;
}

// A column's kind from the condenser and reboiler its data name: each is
// there unless its type is "NONE".
std::string ColumnKind(const Json& params) {
  auto has = [&](const char* name) {
    return !(params.contains(name) && params[name].is_string() && params[name] == "NONE");
  };
  const bool condenser = has("CONDENSER TYPE"), reboiler = has("REBOILER TYPE");
  if (condenser && reboiler) return "condenser and reboiler";
  if (reboiler) return "reboiler only";
  if (condenser) return "condenser only";
  return "neither";
}

// Material streams in and out in connector order; energy streams, from
// whichever connector, under a port of their own.
Json Converter::Ports(const Object& o) const {
  std::vector<std::string> inlet, exit, energy;
  auto add = [](std::vector<std::string>& list, const std::string& name) {
    for (const std::string& n : list) {
      if (n == name) return;
    }
    list.push_back(name);
  };
  struct Side {
    const char* list;
    const char* attribute;
    std::vector<std::string>* material;
  };
  for (const Side& side : {Side{"InputConnectors", "AttachedFromObjID", &inlet},
                           Side{"OutputConnectors", "AttachedToObjID", &exit},
                           Side{"EnergyConnector", "AttachedToObjID", &energy}}) {
    for (pugi::xml_node c : o.graphic.child(side.list).children("Connector")) {
      if (!AttributeFlag(c, "IsAttached")) continue;
      auto it = by_id_.find(Upper(Trim(c.attribute(side.attribute).value())));
      if (it == by_id_.end()) continue;
      const Object& other = objects_[it->second];
      if (other.kind == Kind::kMaterial) add(*side.material, other.name);
      if (other.kind == Kind::kEnergy) add(energy, other.name);
    }
  }
  Json ports = Json::object();
  if (!inlet.empty()) ports["INLET STREAM"] = inlet;
  if (!exit.empty()) ports["EXIT STREAM"] = exit;
  if (!energy.empty()) ports["ENERGY STREAM"] = energy;
  return ports;
}

// ---- Unit-operation data ----------------------------------------------------------

// A value copied as it stands, or divided: efficiencies are stored in
// percent, and an expander's power as the power it delivers (positive),
// where "DRIVER POWER (SIM)" is negative for a machine that delivers power.
struct Copy {
  const char* cls;
  const char* param;
  const char* element;
  const char* units;
  double divisor;
};

constexpr Copy kCopies[] = {
    {"Compressor", "DRIVER POWER (SIM)", "DeltaQ", "KW", 1},
    {"Compressor", "EFFICIENCY", "AdiabaticEfficiency", "", 100},
    {"Expander", "DRIVER POWER (SIM)", "DeltaQ", "KW", -1},
    {"Expander", "EFFICIENCY", "AdiabaticEfficiency", "", 100},
    {"Pump", "DRIVER POWER", "DeltaQ", "KW", 1},
    {"Pump", "EFFICIENCY", "Eficiencia", "", 100},
    {"Pump", "PRESSURE INCREASE", "DeltaP", "PA", 1},
    {"Heater", "DUTY", "DeltaQ", "KW", 1},
    {"Cooler", "DUTY", "DeltaQ", "KW", 1},
    {"HeatExchanger", "DUTY", "Q", "KW", 1},
    {"HeatExchanger", "U", "OverallCoefficient", "W/M2-K", 1},
    {"Valve", "PRESSURE DROP", "DeltaP", "PA", 1},
    {"Vessel", "DUTY", "DeltaQ", "KW", 1},
    {"Tank", "VOLUME", "Volume", "M3", 1},
    {"DistillationColumn", "NUMBER OF STAGES", "NumberOfStages", "", 1},
    {"DistillationColumn", "REFLUX RATIO", "RefluxRatio", "", 1},
    {"AbsorptionColumn", "NUMBER OF STAGES", "NumberOfStages", "", 1},
    {"ShortcutColumn", "NUMBER OF STAGES", "m_N", "", 1},
    {"ShortcutColumn", "REFLUX RATIO", "m_refluxratio", "", 1},
    {"ShortcutColumn", "PRESSURE", "m_condenserpressure", "PA", 1},
    {"Reactor_Conversion", "DUTY", "DeltaQ", "KW", 1},
    {"Reactor_Equilibrium", "DUTY", "DeltaQ", "KW", 1},
    {"Reactor_Gibbs", "DUTY", "DeltaQ", "KW", 1},
    {"Reactor_CSTR", "DUTY", "DeltaQ", "KW", 1},
    {"Reactor_CSTR", "VOLUME", "Volume", "M3", 1},
    {"Reactor_PFR", "DUTY", "DeltaQ", "KW", 1},
    {"Reactor_PFR", "VOLUME", "Volume", "M3", 1},
    {"Reactor_PFR", "LENGTH", "Length", "M", 1},
    {"Filter", "FILTER AREA", "TotalFilterArea", "M2", 1},
};

// Exchanger modes in which DWSIM computes the area (in the others the area
// is an input and U is computed).
constexpr const char* kAreaComputed[] = {"CalcArea", "ShellandTube_Rating",
                                         "ShellandTube_CalcFoulingFactor", "PinchPoint",
                                         "ThermalEfficiency"};

// The first stage's pressure, the column's top.
std::optional<double> TopStagePressure(pugi::xml_node sim) {
  const pugi::xml_node first = sim.child("Stages").child("Stage");
  return first ? ChildNumber(first, "P") : std::nullopt;
}

// Base64 as .NET writes it; characters outside the alphabet are skipped.
std::string DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (char ch : text) {
    int v = -1;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    if (ch == '+') v = 62;
    if (ch == '/') v = 63;
    if (ch == '=') break;
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<char>((bits >> 16) & 0xFF));
      out.push_back(static_cast<char>((bits >> 8) & 0xFF));
      out.push_back(static_cast<char>(bits & 0xFF));
      bits = 0;
      count = 0;
    }
  }
  if (count == 3) {
    out.push_back(static_cast<char>((bits >> 10) & 0xFF));
    out.push_back(static_cast<char>((bits >> 2) & 0xFF));
  } else if (count == 2) {
    out.push_back(static_cast<char>((bits >> 4) & 0xFF));
  }
  return out;
}

// A ChemSep column keeps its input as text inside its persisted data
// ("CSUO", a 32-bit little-endian length, the text); its [Operation]
// section gives the stages and the condenser and reboiler:
//   "1 Condenser Total (Liquid product)", "88 Stages".
void ChemSepParams(pugi::xml_node sim, Json& params) {
  const std::string data = DecodeBase64(sim.child("PersistedData").child_value());
  if (data.size() < 8 || data.compare(0, 4, "CSUO") != 0) return;
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(data[4 + i]);
  const std::string_view text =
      std::string_view(data).substr(8, std::min<std::size_t>(length, data.size() - 8));
  const std::size_t section = text.find("[Operation]");
  if (section == std::string_view::npos) return;
  std::string_view rest = text.substr(section + 11);
  while (!rest.empty()) {
    const std::size_t eol = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, eol));
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (!line.empty() && line.front() == '[') break;  // the next section
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) continue;
    const std::string_view code = line.substr(0, blank);
    const std::string_view what = Trim(line.substr(blank + 1));
    auto kind = [&](std::string_view key) -> std::optional<std::string> {
      if (what.size() <= key.size() || !blockmap::EqualsNoCase(what.substr(0, key.size()), key) ||
          what[key.size()] != ' ') {
        return std::nullopt;
      }
      const std::string_view value = Trim(what.substr(key.size()));
      return Upper(value.substr(0, value.find(' ')));
    };
    if (blockmap::EqualsNoCase(what, "Stages")) {
      if (auto n = ParseNumber(code)) params["NUMBER OF STAGES"] = *n;
    } else if (auto condenser = kind("Condenser")) {
      params["CONDENSER TYPE"] = *condenser;
    } else if (auto reboiler = kind("Reboiler")) {
      params["REBOILER TYPE"] = *reboiler;
    }
  }
}

void Converter::UnitParams(const Object& o, Json& params) const {
  const pugi::xml_node sim = o.sim;
  for (const Copy& copy : kCopies) {
    if (o.cls == copy.cls)
      CopyNumber(params, copy.param, sim, copy.element, copy.units, copy.divisor);
  }
  if (o.cls == "Vessel") {
    if (ChildFlag(sim, "OverrideP")) CopyNumber(params, "PRESSURE", sim, "FlashPressure", "PA");
    if (ChildFlag(sim, "OverrideT")) {
      CopyNumber(params, "TEMPERATURE", sim, "FlashTemperature", "K");
    }
  } else if (o.cls == "HeatExchanger") {
    const std::string_view mode = ChildText(sim, "CalculationMode");
    for (const char* computed : kAreaComputed) {
      if (mode == computed) CopyNumber(params, "AREA", sim, "Area", "M2");
    }
  } else if (o.cls == "DistillationColumn") {
    // DWSIM's rigorous column has a condenser and a partial reboiler, unless
    // it is a reboiled absorber (no condenser) or a refluxed one (no reboiler).
    const std::string_view condenser = ChildText(sim, "CondenserType");
    if (ChildFlag(sim, "ReboiledAbsorber")) {
      params["CONDENSER TYPE"] = "NONE";
    } else if (condenser == "Total_Condenser") {
      params["CONDENSER TYPE"] = "TOTAL";
    } else if (condenser == "Partial_Condenser") {
      params["CONDENSER TYPE"] = "PARTIAL";
    } else if (condenser == "Full_Reflux") {
      params["CONDENSER TYPE"] = "FULL REFLUX";
    }
    params["REBOILER TYPE"] = ChildFlag(sim, "RefluxedAbsorber") ? "NONE" : "PARTIAL";
    auto pressure = ChildNumber(sim, "CondenserPressure");
    if (!pressure) pressure = TopStagePressure(sim);
    if (pressure) SetNumber(params, "PRESSURE", *pressure, "PA");
    // Condenser duty is stored positive and reboiler duty negative: magnitudes.
    if (auto q = ChildNumber(sim, "CondenserDuty")) {
      SetNumber(params, "CONDENSER DUTY", std::fabs(*q), "KW");
    }
    if (auto q = ChildNumber(sim, "ReboilerDuty")) {
      SetNumber(params, "REBOILER DUTY", std::fabs(*q), "KW");
    }
    if (auto d = ChildNumber(sim, "EstimatedDiameter"); d && *d > 0) {
      SetNumber(params, "DIAMETER", *d, "M");
    }
  } else if (o.cls == "AbsorptionColumn") {
    // An absorber (or extractor) is the tower alone.
    params["CONDENSER TYPE"] = "NONE";
    params["REBOILER TYPE"] = "NONE";
    if (auto pressure = TopStagePressure(sim)) SetNumber(params, "PRESSURE", *pressure, "PA");
    const std::string mode(ChildText(sim, "OperationMode"));
    if (!mode.empty() && !NameFault(mode)) params["OPERATION MODE"] = Upper(mode);
  } else if (o.cls == "ShortcutColumn") {
    const std::string_view condenser = ChildText(sim, "condtype");
    if (condenser == "TotalCond") params["CONDENSER TYPE"] = "TOTAL";
    if (condenser == "PartialCond") params["CONDENSER TYPE"] = "PARTIAL";
  } else if (o.cls == "CapeOpenUO") {
    const std::string_view unit = ChildText(sim.child("CAPEOPEN_Object_Info"), "Name");
    if (blockmap::EqualsNoCase(unit, "ChemSep") || blockmap::EqualsNoCase(unit, "ChemSepUO")) {
      ChemSepParams(sim, params);
    }
  }
}

// The tag as written; an object the user left without a tag is named by
// its id and shown as "(unnamed)".
std::string DisplayName(const Object& o) { return Trim(o.tag).empty() ? kUnnamed : o.tag; }

Json Converter::Block(const Object& o) {
  const ModelChoice choice = ModelOf(o);
  Json block = {{"name", o.name}, {"model", choice.model}, {"unitop_id", o.id}};
  block["display_name"] = DisplayName(o);
  block["flowsheet"] = flowsheet_;
  Json params = Json::object();
  // The DWSIM class, so that a person sees what the block was in DWSIM.
  params["SOURCE CLASS"] = o.cls;
  UnitParams(o, params);
  // A column's configuration follows the condenser and reboiler it has, as
  // the table gives it for that kind; the rules propose its equipment.
  std::string configuration;
  if (choice.configurations != nullptr && !choice.configurations->empty()) {
    auto c = choice.configurations->find(ColumnKind(params));
    if (c != choice.configurations->end()) {
      configuration = c->second;
      params["CONFIGURATION"] = configuration;
    }
  }
  Count(choice, configuration);
  if (!params.empty()) block["params"] = std::move(params);
  Json ports = Ports(o);
  if (!ports.empty()) block["ports"] = std::move(ports);
  return block;
}

// Stream state: phase 0 is the whole stream, phase 2 its vapour.
Json Converter::Stream(const Object& o) {
  Json stream = {{"name", o.name}};
  stream["display_name"] = DisplayName(o);
  Json params = Json::object();
  if (o.kind == Kind::kEnergy) {
    ++summary_->energy_streams;
    CopyNumber(params, "ENERGY FLOW", o.sim, "EnergyFlow", "KW");
  } else {
    ++summary_->material_streams;
    for (pugi::xml_node phase : o.sim.child("Phases").children("Phase")) {
      pugi::xml_node values = ChildWithElements(phase, "Properties");
      if (!values) {
        values = ChildWithElements(phase, "SPMProperties");  // the 3.x layout
        if (values) older_layout_ = true;
      }
      const std::string_view id = ChildText(phase, "ID");
      if (id == "0") {
        CopyNumber(params, "PRESSURE", values, "pressure", "PA");
        CopyNumber(params, "TEMPERATURE", values, "temperature", "K");
        CopyNumber(params, "MASS FLOW", values, "massflow", "KG/S");
        CopyNumber(params, "MOLAR FLOW", values, "molarflow", "MOL/S");
        CopyNumber(params, "VOLUMETRIC FLOW", values, "volumetric_flow", "M3/S");
      } else if (id == "1") {
        CopyNumber(params, "LIQUID FRACTION", values, "molarfraction", "");
      } else if (id == "2") {
        CopyNumber(params, "VAPOR FRACTION", values, "molarfraction", "");
        CopyNumber(params, "VAPOR VOLUMETRIC FLOW", values, "volumetric_flow", "M3/S");
      }
    }
  }
  if (!params.empty()) stream["params"] = std::move(params);
  return stream;
}

void Converter::Count(const ModelChoice& choice, const std::string& configuration) {
  for (CaseImportSummary::UnitOps& u : summary_->unit_ops) {
    if (u.dwsim_class == choice.label && u.model == choice.model &&
        u.configuration == configuration) {
      ++u.count;
      return;
    }
  }
  summary_->unit_ops.push_back({choice.label, choice.model, choice.supported, 1, configuration});
}

Json Converter::Convert(const pugi::xml_document& doc) {
  const pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != "DWSIM_Simulation_Data") {
    Fail("not a DWSIM flowsheet: the document's root element is <" + std::string(root.name()) +
         ">, not <DWSIM_Simulation_Data>");
  }
  ReadObjects(root);
  AssignNames();
  Json blocks = Json::array(), streams = Json::array();
  for (const Object& o : objects_) {
    if (o.kind == Kind::kUnit) blocks.push_back(Block(o));
    if (o.kind == Kind::kMaterial || o.kind == Kind::kEnergy) streams.push_back(Stream(o));
    if (o.kind == Kind::kLeftOut) {
      auto it = summary_->left_out.begin();
      while (it != summary_->left_out.end() && it->first != o.cls) ++it;
      if (it == summary_->left_out.end()) {
        summary_->left_out.emplace_back(o.cls, 1);
      } else {
        ++it->second;
      }
    }
  }
  return Json{{"blocks", std::move(blocks)}, {"streams", std::move(streams)}};
}

// The flowsheet is named after the file: DWSIM's own simulation name is
// mostly empty or generic.
std::string FlowsheetName(const std::string& file) {
  std::string stem(Trim(std::filesystem::path(file).stem().string()));
  if (stem.empty() || NameFault(stem) || stem.size() > blockmap::kMaxFlowsheetNameLength) {
    stem = "DWSIM flowsheet";
  }
  return stem;
}

std::string LineAndColumn(const std::string& text, std::ptrdiff_t offset) {
  std::size_t line = 1, column = 1;
  const std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(offset), text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

std::string Quoted(std::string_view text) { return "\"" + blockmap::ShownText(text) + "\""; }

bool ToCaseJson(const std::string& bytes, const std::string& name, const Options& options,
                std::string* case_json, CaseImportSummary* summary, std::string* error) {
  CaseImportSummary local;
  if (summary == nullptr) summary = &local;
  *summary = CaseImportSummary();
  const Container container = Detect(bytes);
  summary->format =
      container == Container::kZip ? "DWSIM flowsheet (zip)" : "DWSIM flowsheet (XML)";
  try {
    const ModelTable table =
        LoadModelTable(options.model_table.empty() ? DefaultDataDirectory() + "/dwsim_models.json"
                                                   : options.model_table);
    std::string xml, why;
    if (!ReadDocument(bytes, options.max_document_bytes, &xml, &why)) Fail(why);
    pugi::xml_document doc;
    {
      // The default parse reads no document type: entities it declares are
      // never expanded, so "&name;" stays as it is written. The parser's
      // memory is bounded: its copy of the text, and the elements.
      const ParseBudget budget(xml.size() + options.max_parsed_bytes);
      const pugi::xml_parse_result parsed =
          doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
      if (budget.exceeded()) Fail(ParsedTooLarge(options.max_parsed_bytes));
      if (!parsed) {
        Fail(LineAndColumn(xml, parsed.offset) + ": XML syntax error: " + parsed.description());
      }
    }
    xml = std::string();  // the document holds its own copy
    Converter converter(table, FlowsheetName(name), summary);
    // Texts DWSIM wrote as UTF-8 but are not: each bad byte becomes U+FFFD.
    *case_json = converter.Convert(doc).dump(-1, ' ', false, Json::error_handler_t::replace);
    if (converter.OlderLayout()) {
      summary->format =
          container == Container::kZip ? "DWSIM 3.x flowsheet (zip)" : "DWSIM 3.x flowsheet (XML)";
    }
    return true;
  } catch (const ImportError& e) {
    *error = name + ": " + e.message;
  } catch (const std::bad_alloc&) {
    *error = name + ": not enough memory to read the flowsheet";
  } catch (const std::exception& e) {
    *error = name + ": " + e.what();
  }
  return false;
}

}  // namespace host::dwsim
