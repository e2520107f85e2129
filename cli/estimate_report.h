// The sizes and costs of components as the map report ends with them: one
// line per component with its size, where the size came from and its
// costs, then the totals; every figure labelled study-grade with its
// cost-index year.
#ifndef BLOCKMAP_CLI_ESTIMATE_REPORT_H_
#define BLOCKMAP_CLI_ESTIMATE_REPORT_H_

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace blockmap_cli {

void PrintEstimates(std::ostream& out, const std::vector<std::string>& components);
// {"components": [{"name", "size", "cost"}], "totals": {...}}
nlohmann::json EstimatesJson(const std::vector<std::string>& components);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_ESTIMATE_REPORT_H_
