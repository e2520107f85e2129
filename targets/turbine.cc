/*
 * Picks the turbine target for a block by combining two facts from the current simulation case:
 * the sign of the driver power and whether the gas expands. MapGetTurbineTarget2 opens the case
 * and the block, then lends the open case to MapIsExpansion2, which follows the block's inlet and
 * exit slots to the stream objects and compares their pressures. Both report their decisions as
 * they go. The output buffers are written only once both conditions hold.
 */
#include "targets/turbine.h"

#include <string>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "host/project.h"
#include "host/simcase.h"
#include "records/decisions.h"
#include "records/mapping.h"
#include "records/vocabulary.h"
#include "targets/block_data.h"
#include "targets/rule_codes.h"

namespace blockmap {
namespace {

constexpr const char* kTurbineModel = rule_codes::kTurboexpander;

// The stream names held by a block's "Inlet stream" or "Exit stream" slot:
// one name for a text or number value, the items of a list value. Empty
// names stand for no stream.
std::vector<std::string> StreamNames(const CtvSimCaseObject& block, const char* slot) {
  std::vector<std::string> names;
  CtvSlot value(nullptr, 0);
  // A missing slot and a slot with only empty names give the same result, an empty vector, so
  // callers see no difference between them.
  if (block.GetValue(slot, value) == 0) return names;
  // Numbers are read as text too, so a stream whose name is all digits is still found.
  if (value.IsText() != 0 || value.IsNumber() != 0) {
    CtvString name;
    value.GetValue(name);
    if (!name.str().empty()) names.push_back(name.str());
  } else if (value.IsList() != 0) {
    for (std::string& name : value.List().Items()) {
      if (!name.empty()) names.push_back(std::move(name));
    }
  }
  return names;
}

// Reads the pressure of the named stream in PSI; false when the stream does
// not open.
bool StreamPressurePsi(const std::string& name, CtvSimCase* sim_case, double* pressure) {
  CtvSimCaseObject stream(name.c_str(), kTvClassStream, sim_case, 0);
  if (stream.IsValid() == 0) return false;
  *pressure = ReadNumber(stream, "PRESSURE", "PSI");
  return true;
}

constexpr char kExpansionTest[] = "highest exit pressure below lowest inlet pressure, in PSI";

// A stream that does not open decides that the block does not expand.
int NoStream(const std::string& name) {
  ReportDecision([&] {
    return Decision{"rule", "expansion", kExpansionTest, "stream " + name + " does not open",
                    "does not expand"};
  });
  // The 0 is MapIsExpansion2's own result for this case, so the caller can return this call
  // directly.
  return 0;
}

}  // namespace

int MapIsExpansion2(const char* block, const char* /*model*/, CtvSimCase* sim_case) {
  if (sim_case == nullptr || sim_case->IsValid() == 0) return 0;
  const std::string block_name(View(block));
  CtvSimCaseObject block_object(block_name.c_str(), kTvClassBlock, sim_case, 0);
  if (block_object.IsValid() == 0) return 0;

  double min_inlet = 0;
  // Without this flag the starting 0 would win against positive pressures. Inlets of 300 and 250
  // PSI give 300 and then 250.
  bool first = true;
  for (const std::string& name : StreamNames(block_object, "Inlet stream")) {
    double pressure = 0;
    if (!StreamPressurePsi(name, sim_case, &pressure)) return NoStream(name);
    if (first || pressure < min_inlet) min_inlet = pressure;
    first = false;
  }

  // With no inlet streams min_inlet stays 0, and since this maximum starts at 0 and only rises,
  // the block does not count as expanding.
  double max_exit = 0;
  for (const std::string& name : StreamNames(block_object, "Exit stream")) {
    double pressure = 0;
    if (!StreamPressurePsi(name, sim_case, &pressure)) return NoStream(name);
    if (pressure > max_exit) max_exit = pressure;
  }
  // The test is strict, so equal pressures are no expansion. Exits of 40 and 60 PSI against a
  // lowest inlet of 250 compare 60 < 250 and expand.
  const bool expands = max_exit < min_inlet;
  ReportDecision([&] {
    return Decision{"rule", "expansion", kExpansionTest,
                    "highest exit " + NumberText(max_exit) + " PSI" +
                        (expands ? " is below" : " is not below") + " lowest inlet " +
                        NumberText(min_inlet) + " PSI",
                    expands ? "expands" : "does not expand"};
  });
  return expands ? 1 : 0;
}

int MapGetTurbineTarget2(const char* block, const char* model, char* configuration, char* targets) {
  if (View(model).empty()) return 0;
  const std::string block_name(View(block));
  const ProjectScenario current = CurrentProjectScenario();
  CtvSimCase sim_case(0, kProcFile, current.project, current.scenario, 0, 4);
  if (sim_case.IsValid() == 0) return 0;
  CtvSimCaseObject block_object(block_name.c_str(), kTvClassBlock, &sim_case, 0);
  if (block_object.IsValid() == 0) return 0;
  // Other models leave here before any decision is reported.
  if (!EqualsNoCase(model, "GASPRES")) return 0;

  const double driver_power = ReadNumber(block_object, "DRIVER POWER (SIM)", nullptr);
  // This runs whatever the driver power is, so the expansion decision is reported ahead of the
  // turbine decision.
  const int expands = MapIsExpansion2(block_name.c_str(), model, &sim_case);
  // A driver power of -500 with expanding gas qualifies; a power of exactly 0 does not.
  const bool turbine = driver_power < 0 && expands == 1;
  ReportDecision([&] {
    return Decision{"rule", "turbine", "driver power below 0 and the gas expands",
                    "driver power " + NumberText(driver_power) +
                        (driver_power < 0 ? " is below 0" : " is not below 0") +
                        (expands == 1 ? ", expands" : ", does not expand"),
                    turbine ? kTurbineModel : "nothing"};
  });
  if (!turbine) return 0;

  CopyListBounded(targets, kListCap, FullTargetNames(block_name, kTurbineModel));
  CopyBounded(configuration, kConfigurationCap, "");
  return 1;
}

}  // namespace blockmap
