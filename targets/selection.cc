// Target selection by map basis: what a block is proposed to be mapped to,
// from the default rules, the default rules refined by simulator data, or
// the block's last mapping.
#include <optional>
#include <string>
#include <string_view>

#include "blockmap/bounded_copy.h"
#include "blockmap/targets.h"
#include "blockmap/text.h"
#include "exports/boundary.h"
#include "host/records.h"
#include "records/decisions.h"
#include "records/mapping.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "targets/rules.h"
#include "targets/turbine.h"

namespace blockmap {
namespace {

std::string Cut(std::string_view list, std::size_t cap) {
  return std::string(ListPrefixWithin(list, cap));
}

// A proposal as a caller's buffers take it.
void WriteProposal(const Proposal& proposal, char* configuration, char* targets) {
  if (proposal.configuration)
    CopyListBounded(configuration, kConfigurationCap, *proposal.configuration);
  if (proposal.targets) CopyListBounded(targets, kListCap, *proposal.targets);
}

}  // namespace

Proposal DefaultProposal(const std::string& block, const std::string& model) {
  const std::optional<DefaultModelList> list = DefaultModels(block, model);
  Proposal proposal;
  proposal.result = 0;
  std::string named;
  if (list && list->result != 0) {
    // Named as far as a 4096-character target list holds the entries.
    named = Cut(FullTargetNames(block, list->models), kNamesCap);
    proposal.result = 1;
  }
  proposal.configuration = Cut(list ? list->configuration : std::string(), kConfigurationCap);
  proposal.targets = Cut(named, kListCap);
  ReportDecision([&] {
    return Decision{"selection", "default", "the default rules give a list",
                    proposal.result != 0 ? "named" : "nothing proposed", *proposal.targets};
  });
  return proposal;
}

Proposal SimDataProposal(const std::string& block, const std::string& model) {
  if (!IsConfigModel(model)) {
    // The configuration is left alone for models without configurations.
    char scratch_configuration[kConfigurationCap] = "";
    char turbine[kListCap] = "";
    if (EqualsNoCase(model, "GASPRES") &&
        MapGetTurbineTarget2(block.c_str(), model.c_str(), scratch_configuration, turbine) == 1) {
      ReportDecision([&] {
        return Decision{"selection", "simulator data", "GASPRES: the turbine rule first",
                        "turbine selected", turbine};
      });
      return Proposal{1, std::nullopt, std::string(turbine)};
    }
    Proposal proposal = DefaultProposal(block, model);
    return Proposal{proposal.result, std::nullopt, std::move(proposal.targets)};
  }

  const std::optional<DefaultModelList> list = DefaultModels(block, model);
  const std::string configuration = Cut(list ? list->configuration : "", kConfigurationCap);
  const std::string models = list ? list->models : std::string();
  if (models.empty()) {
    ReportDecision([&] {
      return Decision{"selection", "simulator data", "a configuration model's default list",
                      "holds only the configuration: nothing proposed", ""};
    });
    return Proposal{0, configuration, std::string()};
  }

  const std::string adjusted = AdjustColumnSelection(block, models);
  std::string result_list = models;
  const bool named = _tv_af3_22(adjusted.c_str()) != 0;
  if (named) result_list = Cut(FullTargetNames(block, adjusted), kNamesCap);
  ReportDecision([&] {
    return Decision{"selection", "simulator data", "the adjusted list holds items",
                    named ? "adjusted list named" : "empty: the unadjusted list, unnamed",
                    result_list};
  });
  return Proposal{1, configuration, Cut(result_list, kListCap)};
}

Proposal LastMappingProposal(const std::string& block, const std::string& model) {
  const LastMapping last = LastMappingOf(block);
  // The recorded configuration, then the names, as a 2048-character last
  // mapping holds them.
  std::string recorded = last.configuration;
  if (!recorded.empty() && !last.names.empty()) recorded += '\n';
  recorded += last.names;
  recorded = Cut(recorded, kListCap);

  std::string_view entries(recorded);
  std::string configuration;
  if (last.found && !last.configuration.empty() && IsConfigModel(model)) {
    // The first item is the configuration exactly when one was recorded,
    // whether or not the catalogue still offers it (the premap replaces a
    // withdrawn one by the default). A last mapping saved without one starts
    // with a target entry, which must stay a target.
    const std::string first(entries.substr(0, entries.find('\n')));
    configuration = first;
    entries = first.size() < entries.size() ? entries.substr(first.size() + 1) : std::string_view();
  }
  ReportDecision([&] {
    return Decision{"selection", "last mapping", "the recorded entries, as stored",
                    !last.found || recorded.empty() ? "nothing recorded"
                    : configuration.empty()         ? "no recorded configuration"
                                                    : "recorded configuration " + configuration,
                    std::string(entries)};
  });
  return Proposal{1, Cut(configuration, kConfigurationCap), Cut(entries, kListCap)};
}

Proposal ProposeTargets(CtvProject* /*project*/, const std::string& block, const std::string& model,
                        int basis) {
  if (model.empty()) return Proposal{0, std::nullopt, std::nullopt};
  ReportDecision([&] {
    const char* source = basis == VRX_MAP_BASIS_SIM_DATA ? "default rules refined by simulator data"
                         : basis == VRX_MAP_BASIS_DEFAULT ? "default rules"
                         : basis == VRX_MAP_BASIS_LAST_MAPPING
                             ? "the block's last mapping"
                             : "nothing: this basis proposes nothing for one block";
    return Decision{"basis", std::to_string(basis), "the map basis chooses the source", source, ""};
  });
  switch (basis) {
    case VRX_MAP_BASIS_SIM_DATA:
      return SimDataProposal(block, model);
    case VRX_MAP_BASIS_DEFAULT:
      return DefaultProposal(block, model);
    case VRX_MAP_BASIS_LAST_MAPPING:
      return LastMappingProposal(block, model);
    case VRX_MAP_BASIS_SELECTION:  // automatic selection proposes nothing of its own
    case VRX_MAP_BASIS_LAST_SESSION:
    default:
      return Proposal{};
  }
}

}  // namespace blockmap

int MapGetTarget2(CtvProject* project, const char* block, const char* model, char* configuration,
                  char* targets, int basis) {
  using namespace blockmap;
  return Guard(0, [&] {
    // Copies, so that outputs may share storage with the inputs.
    const Proposal proposal =
        ProposeTargets(project, std::string(View(block)), std::string(View(model)), basis);
    WriteProposal(proposal, configuration, targets);
    return proposal.result;
  });
}

int MapGetTargetDefault2(const char* block, const char* model, char* configuration, char* targets) {
  using namespace blockmap;
  return Guard(0, [&] {
    if (View(model).empty()) return 0;
    const Proposal proposal = DefaultProposal(std::string(View(block)), std::string(View(model)));
    WriteProposal(proposal, configuration, targets);
    return proposal.result;
  });
}

int MapGetTargetSimData2(const char* block, const char* model, char* configuration, char* targets) {
  using namespace blockmap;
  return Guard(0, [&] {
    if (View(model).empty()) return 0;
    const Proposal proposal = SimDataProposal(std::string(View(block)), std::string(View(model)));
    WriteProposal(proposal, configuration, targets);
    return proposal.result;
  });
}

int MapGetTargetLastMapping2(const char* block, const char* model, char* configuration,
                             char* targets) {
  using namespace blockmap;
  return Guard(0, [&] {
    if (View(model).empty()) return 0;
    const Proposal proposal =
        LastMappingProposal(std::string(View(block)), std::string(View(model)));
    WriteProposal(proposal, configuration, targets);
    return proposal.result;
  });
}

// Automatic selection proposes nothing of its own: the outputs stay as the
// caller gave them.
int MapGetTargetSelection3(CtvProject* /*project*/, const char* /*block*/, const char* /*model*/,
                           char* /*configuration*/, char* /*targets*/) {
  return blockmap::Guard(1, [] { return 1; });
}

int MapGetTargetSelection2(const char* /*block*/, const char* /*model*/, char* /*configuration*/,
                           char* /*targets*/) {
  return blockmap::Guard(1, [] { return 1; });
}
