/*
 * Fetches texts, numbers and connected streams from simulation objects for the target rules. The
 * two value readers give an empty text or 0 when nothing can be read, so their callers cannot tell
 * a missing value from a stored empty or zero one; the reported read does show the difference. The
 * stream lookup separates its cases through has_port: null with true means that the port exists
 * but led to no valid stream.
 */
#include "targets/block_data.h"

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "host/project.h"
#include "host/simcase.h"
#include "host/units.h"
#include "records/decisions.h"

namespace blockmap {

ProjectScenario CurrentProjectScenario() {
  ProjectScenario current;
  CtvVRXLib::GetCurrentProjectScenario(current.project, current.scenario);
  return current;
}

std::string ReadText(const CtvValueObject& object, const char* slot) {
  CtvString value;
  // Validity is tested first, so GetValue is not called on an invalid handle.
  const bool found = object.IsValid() != 0 && object.GetValue(slot, value) != 0;
  ReportRead([&] {
    return ValueRead{object.ObjectName(), slot, found ? "\"" + value.str() + "\"" : "(none)"};
  });
  return found ? value.str() : std::string();
}

double ReadNumber(const CtvValueObject& object, const char* slot, const char* to_units) {
  double number = 0;
  CtvString units;
  const bool found = object.IsValid() != 0 && object.GetValue(slot, &number, &units) != 0;
  // Kept for the report, because the conversion below overwrites number in place.
  const double stored = number;
  if (found && to_units != nullptr) {
    char scratch[256] = "";
    units_adjust(units.Text(), to_units, &number, &number, scratch, "", "b");
  }
  ReportRead([&] {
    if (!found) return ValueRead{object.ObjectName(), slot, "(none)", "", "0", ""};
    return ValueRead{object.ObjectName(),
                     slot,
                     NumberText(stored),
                     units.str(),
                     to_units != nullptr ? NumberText(number) : "",
                     std::string(View(to_units))};
  });
  return found ? number : 0;
}

std::unique_ptr<CtvSimCaseObject> OpenConnectedStream(const CtvSimCaseObject& block,
                                                      CtvSimCase& sim_case, const char* port,
                                                      bool* has_port) {
  *has_port = false;
  if (block.IsValid() == 0) return nullptr;
  std::unique_ptr<CtvConnectorList> connectors = block.GetConnectors(0, 1, nullptr);
  if (connectors == nullptr) return nullptr;
  for (int i = 0; i < connectors->GetLength(); ++i) {
    CtvConnectorInfoNode* node = connectors->GetAt(i);
    // The first port that matches decides; a later one of the same name is not tried even if this
    // one has no stream.
    if (node == nullptr || !EqualsNoCase(node->Name(), port)) continue;
    *has_port = true;
    std::unique_ptr<CtvConnector> connector = node->InstantiateConnector(&sim_case, 0);
    if (connector == nullptr || connector->GetConnectedInfo(node) == 0) return nullptr;
    // The node's object name is read only after GetConnectedInfo has succeeded on that node.
    auto stream =
        std::make_unique<CtvSimCaseObject>(node->ObjectName(), kTvClassStream, &sim_case, 0);
    if (stream->IsValid() == 0) return nullptr;
    return stream;
  }
  return nullptr;
}

}  // namespace blockmap
