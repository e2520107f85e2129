// A block's proposal (proposals/proposal.h) as JSON, in the one shape that
// `explain --json` and the Python module give it.
#ifndef BLOCKMAP_CLI_PROPOSAL_JSON_H_
#define BLOCKMAP_CLI_PROPOSAL_JSON_H_

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "proposals/proposal.h"

namespace blockmap_cli {

// One decision step with the values read on the way to it.
nlohmann::json StepJson(const blockmap::ProposalStep& step);
// One value a rule read: as stored, with its units, and as compared.
nlohmann::json ValueJson(const blockmap::ValueRead& value);
// The alternatives, each with the catalogue's description of its code
// (`describe` gives it, or "").
nlohmann::json AlternativesJson(const std::vector<blockmap::ProposalAlternative>& alternatives,
                                const std::function<std::string(const std::string&)>& describe);

// The catalogue's description of an equipment code, or "" (the catalogue
// of the active workspace).
std::string CatalogueDescription(const std::string& code);

// The whole proposal: its block, basis, steps, the values read, the proposed
// configuration and targets, the alternatives, status and reason.
nlohmann::json ProposalJson(const blockmap::BlockProposal& proposal);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_PROPOSAL_JSON_H_
