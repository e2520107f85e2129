// Default equipment rules: a block's default model list from the
// default-mapping table "map", refined by rules over the block's own data
// for simulator models whose right equipment depends on it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/targets.h"
#include "blockmap/text.h"
#include "exports/boundary.h"
#include "host/lists.h"
#include "host/project.h"
#include "host/records.h"
#include "host/settings.h"
#include "host/simcase.h"
#include "host/store.h"
#include "records/decisions.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "targets/block_data.h"
#include "targets/rule_codes.h"
#include "targets/rules.h"
#include "targets/turbine.h"

namespace blockmap {
namespace {

using namespace rule_codes;  // NOLINT: the codes these rules give

// Equipment model given to blocks of unsupported simulator models when the
// user asks for them to be mapped.
constexpr const char* kUnsupportedModel = kUnsupported;

// What the default-mapping table says about a simulator model.
struct TableEntry {
  std::string list;    // the default model list (may be empty)
  bool found = false;  // the model has a slot in the defaults object
  bool known = false;  // the model is listed as a supported simulator model
};

// The default-mapping table is read once per process (it changes only with
// a new install); its slot texts are taken as a 4096-character buffer and
// its supported-model names as a 6144-character list hold them.
TableEntry ReadDefaultTable(const std::string& model) {
  TableEntry entry;
  const std::optional<std::string> value = ReadOnceSlot(kMapFile, kDefaultModels, model);
  // A slot holding the empty text counts as found: that model is meant to
  // have no default, not to be treated as unsupported.
  entry.found = value.has_value();
  entry.list = std::string(TextPrefixWithin(value.value_or(""), kNamesCap));
  if (!entry.found) {
    if (const auto supported = ReadOnceObject(kMapFile, kSimulationModels)) {
      std::size_t used = 0;
      for (const SlotText& slot : *supported) {
        used += slot.name.size() + (used > 0 ? 1 : 0);
        if (used + 1 > kLongListCap) break;
        if (slot.name == model) {
          entry.known = true;
          break;
        }
      }
    }
  }
  ReportDecision([&] {
    const std::string where = std::string("\"") + kDefaultModels + "\" of \"" + kMapFile + "\"";
    if (entry.found) {
      return Decision{"default table", model, "a slot for the model in " + where,
                      entry.list.empty() ? "found, empty: the model maps to no equipment" : "found",
                      entry.list};
    }
    return Decision{"default table", model, "a slot for the model in " + where,
                    entry.known ? "none; listed in \"Simulation Models\", so supported without "
                                  "a default: no equipment"
                                : "none, and not listed in \"Simulation Models\": unsupported",
                    ""};
  });
  return entry;
}

bool MapUnsupportedModels() {
  std::uint32_t value = 0;
  if (TvRegGetUserInfoDW("Settings\\Process", "MapUnsupportedModels", &value) == 0) value = 0;
  ReportDecision([&] {
    return Decision{
        "default table", "unsupported model", "setting \"MapUnsupportedModels\" nonzero",
        "setting is " + std::to_string(value), value != 0 ? kUnsupportedModel : "no equipment"};
  });
  return value != 0;
}

// Reports a rule's decision and returns its outcome.
std::string Decide(const char* rule, const char* test, const std::string& branch,
                   std::string result) {
  ReportDecision([&] { return Decision{"rule", rule, test, branch, result}; });
  return result;
}

// A rule that leaves the default list.
std::optional<std::string> KeepDefault(const char* rule, const char* test,
                                       const std::string& branch) {
  ReportDecision([&] { return Decision{"rule", rule, test, branch, "the default list stands"}; });
  return std::nullopt;
}

// The block as the rules read it: the block object of the current
// simulation case, with its parameters and connected streams.
class RuleBlock {
 public:
  explicit RuleBlock(const std::string& block)
      : current_(CurrentProjectScenario()),
        case_(0, current_.project, current_.project, current_.scenario, 0, 4) {
    if (case_.IsValid() != 0) {
      block_ = std::make_unique<CtvSimCaseObject>(block.c_str(), kTvClassBlock, &case_, 0);
    }
  }

  // A text parameter; empty when it cannot be read.
  std::string Text(const char* slot) const {
    return block_ != nullptr ? ReadText(*block_, slot) : std::string();
  }
  // A number converted to `units` (null: as stored); 0 when it cannot be read.
  double Number(const char* slot, const char* units) const {
    return block_ != nullptr ? ReadNumber(*block_, slot, units) : 0;
  }
  // The stream on the named port; see OpenConnectedStream.
  std::unique_ptr<CtvSimCaseObject> Stream(const char* port, bool* has_port) {
    *has_port = false;
    return block_ != nullptr ? OpenConnectedStream(*block_, case_, port, has_port) : nullptr;
  }

 private:
  ProjectScenario current_;
  CtvSimCase case_;
  std::unique_ptr<CtvSimCaseObject> block_;
};

// The equipment of the first row whose type matches `type` without regard
// to case, else `otherwise`.
template <std::size_t N>
std::string ByType(const char* rule, const TypeRow (&rows)[N], const std::string& type,
                   const char* otherwise) {
  for (const TypeRow& row : rows) {
    if (EqualsNoCase(type, row.type)) {
      return Decide(rule, "type, in any letter case", "type " + std::string(row.type),
                    row.equipment);
    }
  }
  return Decide(rule, "type, in any letter case", "no listed type: the rule's default", otherwise);
}

std::string CrusherRule(RuleBlock& block) {
  return ByType("crusher type", kCrusherRows, block.Text("CRUSHER TYPE"), kCrusherOtherwise);
}

std::string CentrifugeRule(RuleBlock& block) {
  return ByType("centrifuge type", kCentrifugeRows, block.Text("CENTRIFUGE TYPE"),
                kCentrifugeOtherwise);
}

std::string FilterRule(RuleBlock& block) {
  return ByType("filter type", kFilterRows, block.Text("FILTER TYPE"), kFilterOtherwise);
}

// Fabric filter by air-to-cloth ratio: more than 4 CFM of inlet vapour per
// square foot of cloth needs a pulse-jet shaker.
std::string FabricFilterRule(RuleBlock& block) {
  constexpr char kRule[] = "fabric filter";
  constexpr char kTest[] = "air-to-cloth ratio (inlet vapour CFM per SF of cloth) above 4";
  const double area = block.Number("FILTER AREA", "SF");
  if (!(area > 0)) return Decide(kRule, kTest, "filter area not above 0", kClothBay);
  bool has_inlet = false;
  const std::unique_ptr<CtvSimCaseObject> inlet = block.Stream("INLET STREAM", &has_inlet);
  if (!has_inlet) return Decide(kRule, kTest, "no \"INLET STREAM\" port", kClothBay);
  const double flow = inlet != nullptr ? ReadNumber(*inlet, "VAPOR VOLUMETRIC FLOW", "CFM") : 0;
  const bool above = flow / area > 4;
  return Decide(kRule, kTest,
                "ratio " + NumberText(flow / area) + (above ? " is above 4" : " is not above 4"),
                above ? kPulseShaker : kClothBay);
}

// Dryer by type, else by exit pressure: below one atmosphere a vacuum tray
// dryer.
std::string DryerRule(RuleBlock& block) {
  constexpr char kRule[] = "dryer";
  constexpr char kTest[] = "type SPRAY or SHORTCUT, else exit pressure below 1 ATM";
  const std::string type = block.Text("DRYER TYPE");
  if (EqualsNoCase(type, "SPRAY")) return Decide(kRule, kTest, "type SPRAY", kSprayDryer);
  if (EqualsNoCase(type, "SHORTCUT"))
    return Decide(kRule, kTest, "type SHORTCUT", kAtmosphericTrayDryer);
  bool has_exit = false;
  const std::unique_ptr<CtvSimCaseObject> exit = block.Stream("EXIT STREAM", &has_exit);
  if (!has_exit) return Decide(kRule, kTest, "no \"EXIT STREAM\" port", kAtmosphericTrayDryer);
  const double pressure = exit != nullptr ? ReadNumber(*exit, "PRESSURE", "ATM") : 0;
  const bool vacuum = pressure < 1;
  return Decide(kRule, kTest,
                "exit pressure " + NumberText(pressure) +
                    (vacuum ? " ATM is below 1" : " ATM is not below 1"),
                vacuum ? kVacuumTrayDryer : kAtmosphericTrayDryer);
}

std::optional<std::string> TubeReactorRule(RuleBlock& block) {
  constexpr char kRule[] = "plug-flow reactor";
  constexpr char kTest[] = "tubes per shell above 1";
  const double tubes = block.Number("NUMBER OF TUBES/SHELL", nullptr);
  if (tubes > 1)
    return Decide(kRule, kTest, NumberText(tubes) + " tubes per shell", kTemaExchanger);
  return KeepDefault(kRule, kTest, NumberText(tubes) + " tubes per shell");
}

// Two-stream exchanger by its design program and TEMA type.
std::optional<std::string> ExchangerRule(RuleBlock& block) {
  const std::string file = block.Text("QhxFileName");
  const std::string program = block.Text("QhxProgram");
  const std::string tema = block.Text("TEMA TYPE");
  const auto has = [&tema](char c) { return tema.find(c) != std::string::npos; };
  constexpr char kRule[] = "two-stream exchanger";
  constexpr char kTest[] =
      "RIVTUBE with a design file and no D in the TEMA type: by K and U; RIVAIR: air cooler";
  if (program == "RIVTUBE" && !file.empty() && !has('D')) {
    if (!has('K')) return Decide(kRule, kTest, "RIVTUBE, TEMA type without K", kTemaExchanger);
    if (has('U')) return Decide(kRule, kTest, "RIVTUBE, TEMA type with K and U", kUTubeReboiler);
    return Decide(kRule, kTest, "RIVTUBE, TEMA type with K, without U", kKettleReboiler);
  }
  if (program == "RIVAIR") return Decide(kRule, kTest, "RIVAIR", kAirCooler);
  if (program == "RIVTUBE") {
    return KeepDefault(
        kRule, kTest,
        file.empty() ? "RIVTUBE without a design file" : "RIVTUBE, D in the TEMA type");
  }
  return KeepDefault(kRule, kTest, "no RIVTUBE or RIVAIR design");
}

std::optional<std::string> CompressorRule(const std::string& block, const std::string& model) {
  char configuration[kConfigurationCap] = "";
  char targets[kListCap] = "";
  if (MapGetTurbineTarget2(block.c_str(), model.c_str(), configuration, targets) == 1) {
    return Decide("compressor", "the turbine rule selects a turboexpander", "turbine",
                  kTurboexpander);
  }
  return KeepDefault("compressor", "the turbine rule selects a turboexpander", "no turbine");
}

// The equipment model that the block's own data select in place of its
// default list, or nothing when the default list stands.
std::optional<std::string> RuleModel(const std::string& block, const std::string& model) {
  const auto any_case = [&model](const char* name) { return EqualsNoCase(model, name); };
  const auto exact = [&model](const char* name) { return model == name; };
  if (any_case("CRUSHER")) {
    RuleBlock data(block);
    return CrusherRule(data);
  }
  if (any_case("SPINSEP")) {
    RuleBlock data(block);
    return CentrifugeRule(data);
  }
  if (any_case("FILTER") || any_case("FLOWSEP")) {
    RuleBlock data(block);
    return FilterRule(data);
  }
  if (exact("CLOTHSEP")) {
    RuleBlock data(block);
    return FabricFilterRule(data);
  }
  if (exact("DRYER")) {
    RuleBlock data(block);
    return DryerRule(data);
  }
  if (exact("SCREEN")) return Decide("screen", "always", "screen", kScreen);
  if (exact("TUBERX")) {
    RuleBlock data(block);
    return TubeReactorRule(data);
  }
  if (exact("EXCHGR")) {
    RuleBlock data(block);
    return ExchangerRule(data);
  }
  if (any_case("GASPRES")) return CompressorRule(block, model);
  return std::nullopt;
}

}  // namespace

// A block whose data name its configuration ("CONFIGURATION": an importer
// read from the simulator what the column has) is proposed that
// configuration with the equipment the catalogue gives it, when the model
// offers it; otherwise the default configuration stands.
void BlockConfiguration(const std::string& block, const std::string& model,
                        std::string* configuration, std::string* working) {
  const std::string named = RuleBlock(block).Text(kBlockConfigurationSlot);
  const std::string test = "the block's \"" + std::string(kBlockConfigurationSlot) +
                           "\" is a configuration the model offers";
  auto stands = [&](const std::string& why) {
    ReportDecision([&] {
      return Decision{"default rules", "block configuration", test,
                      why + ": " + *configuration + " stands", *working};
    });
  };
  if (named.empty()) return stands("the block names none");
  if (EqualsNoCase(named, *configuration)) return stands("it names the default");
  const std::optional<std::string> models = ConfigurationModels(model, named);
  if (!models) return stands("\"" + named + "\" is not offered by " + model);
  const std::size_t newline = models->find('\n');
  *configuration = models->substr(0, newline);
  *working = newline == std::string::npos ? std::string() : models->substr(newline + 1);
  ReportDecision([&] {
    return Decision{"default rules", "block configuration",
                    "the block's \"" + std::string(kBlockConfigurationSlot) +
                        "\" is a configuration the model offers",
                    "configuration " + *configuration + ": its equipment from the catalogue",
                    *working};
  });
}

ModelSupport SupportOf(const std::string& model) {
  if (const auto value = ReadOnceSlot(kMapFile, kDefaultModels, model)) {
    return value->empty() ? ModelSupport::kNoEquipment : ModelSupport::kDefaultList;
  }
  return ReadOnceSlot(kMapFile, kSimulationModels, model) ? ModelSupport::kNoEquipment
                                                          : ModelSupport::kUnsupported;
}

std::string DefaultTableList(const std::string& model) {
  return ReadOnceSlot(kMapFile, kDefaultModels, model).value_or("");
}

std::optional<DefaultModelList> DefaultModels(const std::string& block, const std::string& model) {
  if (model.empty()) return std::nullopt;
  TableEntry entry = ReadDefaultTable(model);
  if (!entry.found && !entry.known && entry.list.empty() && MapUnsupportedModels()) {
    entry.list = kUnsupportedModel;
  }
  if (entry.list.empty()) return std::nullopt;

  std::string working(ListPrefixWithin(entry.list, kListCap));
  if (std::optional<std::string> equipment = RuleModel(block, model)) working = *equipment;

  DefaultModelList list;
  list.result = 1;
  if (IsConfigModel(model)) {
    // The first item of a configuration model's list is its configuration.
    const std::size_t newline = working.find('\n');
    list.configuration = working.substr(0, newline);
    working = newline == std::string::npos ? std::string() : working.substr(newline + 1);
    ReportDecision([&] {
      return Decision{
          "default rules", model, "a configuration model's first item is its configuration",
          list.configuration.empty() ? "no configuration" : "configuration " + list.configuration,
          working};
    });
    BlockConfiguration(block, model, &list.configuration, &working);
    list.result = working.empty() ? 0 : 1;
  }
  list.configuration = std::string(ListPrefixWithin(list.configuration, kConfigurationCap));
  list.models = std::string(ListPrefixWithin(working, kListCap));
  return list;
}

}  // namespace blockmap

int MapGetDefaultModels2(const char* block, const char* model, char* configuration,
                         char* model_list) {
  using namespace blockmap;
  return Guard(0, [&] {
    const std::optional<DefaultModelList> list =
        DefaultModels(std::string(View(block)), std::string(View(model)));
    if (!list) return 0;
    CopyListBounded(configuration, kConfigurationCap, list->configuration);
    CopyListBounded(model_list, kListCap, list->models);
    return list->result;
  });
}

int MapGetDefaultConfigModels2(const char* /*block*/, const char* model, const char* model_list) {
  using namespace blockmap;
  return Guard(0, [&] {
    if (View(model_list).empty()) return 0;
    return IsConfigModel(std::string(View(model))) ? 1 : 0;
  });
}
