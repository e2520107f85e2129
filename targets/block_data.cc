#include "targets/block_data.h"

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "host/services.h"

namespace blockmap {

ProjectScenario CurrentProjectScenario() {
  ProjectScenario current;
  CtvVRXLib::GetCurrentProjectScenario(current.project, current.scenario);
  return current;
}

std::string ReadText(const CtvValueObject& object, const char* slot) {
  CtvString value;
  if (object.IsValid() == 0 || object.GetValue(slot, value) == 0) return std::string();
  return value.str();
}

double ReadNumber(const CtvValueObject& object, const char* slot, const char* to_units) {
  double number = 0;
  CtvString units;
  if (object.IsValid() == 0 || object.GetValue(slot, &number, &units) == 0) return 0;
  if (to_units != nullptr) {
    char scratch[256] = "";
    units_adjust(units.Text(), to_units, &number, &number, scratch, "", "b");
  }
  return number;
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
    if (node == nullptr || !EqualsNoCase(node->Name(), port)) continue;
    *has_port = true;
    std::unique_ptr<CtvConnector> connector = node->InstantiateConnector(&sim_case, 0);
    if (connector == nullptr || connector->GetConnectedInfo(node) == 0) return nullptr;
    auto stream =
        std::make_unique<CtvSimCaseObject>(node->ObjectName(), kTvClassStream, &sim_case, 0);
    if (stream->IsValid() == 0) return nullptr;
    return stream;
  }
  return nullptr;
}

}  // namespace blockmap
