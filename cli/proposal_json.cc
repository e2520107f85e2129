/*
 * Builds nested JSON from a block proposal, working from the inside out. ProposalJson turns each
 * decision step into an object that holds the values read in it, and gives each alternative a
 * description looked up in the equipment catalogue. The functions keep no state between calls, so
 * a description reflects the catalogue that is active at the call.
 */
#include "cli/proposal_json.h"

#include "cli/basis.h"
#include "records/equipment.h"

namespace blockmap_cli {

nlohmann::json ValueJson(const blockmap::ValueRead& v) {
  return {{"object", v.object}, {"slot", v.slot},           {"stored", v.stored},
          {"units", v.units},   {"converted", v.converted}, {"compared_units", v.compared_units}};
}

nlohmann::json StepJson(const blockmap::ProposalStep& step) {
  nlohmann::json values = nlohmann::json::array();
  for (const blockmap::ValueRead& v : step.values) values.push_back(ValueJson(v));
  const blockmap::Decision& d = step.decision;
  return {{"step", d.step},     {"rule", d.rule},     {"test", d.test},
          {"branch", d.branch}, {"result", d.result}, {"values", values}};
}

nlohmann::json AlternativesJson(const std::vector<blockmap::ProposalAlternative>& alternatives,
                                const std::function<std::string(const std::string&)>& describe) {
  // Indexed by the integer value of an alternative's kind, so the order must follow that enum's
  // values. The lookup has no bounds check: a kind added to the enum needs a name here too.
  static constexpr const char* kKinds[] = {"default code", "configuration", "rule branch"};
  nlohmann::json out = nlohmann::json::array();
  for (const blockmap::ProposalAlternative& a : alternatives) {
    out.push_back({{"kind", kKinds[static_cast<int>(a.kind)]},
                   {"name", a.name},
                   {"role", a.role},
                   {"why", a.why},
                   {"description", describe(a.name)},
                   {"equipment", a.equipment}});
  }
  return out;
}

std::string CatalogueDescription(const std::string& code) {
  const blockmap::EquipmentCode* found = blockmap::Equipment().Find(code);
  // A code the catalogue lacks gives an empty text, so the description key is present either way.
  return found != nullptr ? found->description : "";
}

nlohmann::json ProposalJson(const blockmap::BlockProposal& p) {
  nlohmann::json steps = nlohmann::json::array();
  for (const blockmap::ProposalStep& step : p.steps) steps.push_back(StepJson(step));
  nlohmann::json data = nlohmann::json::array();
  // Values use the same shape here as inside the steps; this flat list spares a reader from
  // walking the steps.
  for (const blockmap::ValueRead& v : p.ValuesRead()) data.push_back(ValueJson(v));
  return {{"block", p.block.name},
          {"display_name", p.block.display_name},
          {"model", p.block.model},
          {"source_class", p.block.source_class},
          {"basis", BasisLabelOf(p.basis)},
          {"steps", steps},
          {"data", data},
          {"configuration", p.configuration},
          {"targets", p.targets},
          {"alternatives", AlternativesJson(p.alternatives, CatalogueDescription)},
          {"status", blockmap::StatusName(p.status)},
          {"reason", p.reason}};
}

}  // namespace blockmap_cli
