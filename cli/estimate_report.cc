/*
 * Prints the size and cost of a list of components as text, or gives the same data as JSON. Both
 * forms first read one estimate per component through the same helper and have the totals summed
 * from those estimates, so the listing and its totals rest on one reading. The estimates stay in
 * the order of the names passed in, and the code pairs the two by index.
 */
#include "cli/estimate_report.h"

#include <algorithm>
#include <ostream>

#include "blockmap/shown_text.h"
#include "cli/mapping_table.h"
#include "host/sizing.h"
#include "records/load_guard.h"
#include "records/vocabulary.h"

namespace blockmap_cli {

namespace {

// The load is held until the return, so it spans each ReadEstimate call. Element i belongs to
// components[i], which both callers rely on.
std::vector<host::ComponentEstimate> ReadAll(const std::vector<std::string>& components) {
  blockmap::ScopedLoad proj(blockmap::kProjFile, blockmap::LoadMode::kRead);
  std::vector<host::ComponentEstimate> all;
  all.reserve(components.size());
  for (const std::string& c : components) all.push_back(host::ReadEstimate(c));
  return all;
}

}  // namespace

void PrintEstimates(std::ostream& out, const std::vector<std::string>& components) {
  using host::ComponentCost;
  const std::vector<host::ComponentEstimate> all = ReadAll(components);
  const host::CostTotals totals = host::SumEstimates(all);
  // Names and the texts that quote them as a terminal shows them.
  using blockmap::ShownText;
  std::vector<std::string> shown;
  std::size_t width = 0;
  for (const std::string& c : components) {
    shown.push_back(ShownText(c));
    width = std::max(width, shown.back().size());
  }
  out << "\nSizes and costs (" << CostLabel(totals) << "):\n";
  for (std::size_t i = 0; i < components.size(); ++i) {
    const host::ComponentEstimate& e = all[i];
    std::string name = shown[i];
    // Pads a copy with spaces. Nothing is cut, since width is the longest shown name.
    name.resize(width, ' ');
    out << "  " << name << "  " << ShownText(host::SizeText(e.size));
    if (e.cost.status == ComponentCost::Status::kEvaluated) {
      out << "\n  " << std::string(width, ' ') << "  purchased " << host::MoneyText(e.cost.purchased)
          << ", bare module " << host::MoneyText(e.cost.bare_module) << " USD ("
          << e.cost.correlation;
      if (e.cost.units > 1) out << ", " << e.cost.units << " parallel units";
      out << ")";
    } else if (e.cost.status == ComponentCost::Status::kNotEvaluated &&
               e.size.status == host::ComponentSize::Status::kSized) {
      out << "\n  " << std::string(width, ' ') << "  not evaluated: " << ShownText(e.cost.reason);
    }
    out << '\n';
    if (e.size.status == host::ComponentSize::Status::kSized) {
      out << "  " << std::string(width, ' ') << "  from " << ShownText(e.size.source) << '\n';
    }
    // A range text starting with "within" is the normal case and prints no flag; "above range
    // (450-3000 KW): ..." does. An empty text is ruled out first.
    if (e.cost.status == ComponentCost::Status::kEvaluated && !e.cost.range.empty() &&
        e.cost.range.compare(0, 6, "within") != 0) {
      out << "  " << std::string(width, ' ') << "  flagged: " << ShownText(e.cost.range) << '\n';
    }
  }
  out << totals.sized << " sized, " << totals.unknown << " size unknown, " << totals.left_out
      << " left out; " << totals.evaluated << " evaluated.\n";
  // With nothing evaluated the line is dropped, so no total of zero appears.
  if (totals.evaluated > 0) {
    out << "Total (" << CostLabel(totals) << "): purchased " << host::MoneyText(totals.purchased)
        << ", bare module " << host::MoneyText(totals.bare_module) << ", total module "
        << host::MoneyText(totals.total_module) << ", grassroots "
        << host::MoneyText(totals.grassroots) << " USD.\n";
  }
}

nlohmann::json EstimatesJson(const std::vector<std::string>& components) {
  const std::vector<host::ComponentEstimate> all = ReadAll(components);
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < components.size(); ++i) {
    nlohmann::json c = {{"name", components[i]}};
    AddEstimateJson(all[i], &c);
    list.push_back(std::move(c));
  }
  // Pairs led by a string make nlohmann build an object; no components give an empty array.
  return {{"components", list}, {"totals", TotalsJson(host::SumEstimates(all))}};
}

}  // namespace blockmap_cli
