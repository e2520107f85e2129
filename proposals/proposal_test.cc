// A block's proposal: the status of each kind of block, the values the
// rules read, the one-line reason and the alternatives from the default
// table, the configuration catalogue and the rules' other branches.
#include "proposals/proposal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "blockmap/targets.h"
#include "host/settings.h"
#include "testing/fixtures.h"

namespace blockmap {
namespace {

using blockmap_testing::ScenarioTest;

// Each block reaches another branch of the proposal: a rule that reads a stored value (CR-1),
// pipework (FV-1), a model the default table lacks (W-1), plain default-table equipment (P-1) and
// a configuration model (T-1). The crusher type is in lower case on purpose, since the tests
// compare it with a reason that says CONE.
constexpr char kCase[] = R"({"blocks": [
  {"name": "CR-1", "model": "CRUSHER", "params": {"CRUSHER TYPE": "cone"}},
  {"name": "FV-1", "model": "VALVE"},
  {"name": "W-1", "model": "WIDGET"},
  {"name": "P-1", "model": "PUMP"},
  {"name": "T-1", "model": "STAGECOL"}
], "streams": []})";

class ProposalTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    ImportCase(kCase);
  }
  // The model is passed in, not looked up, so it has to match the block's model in kCase. kFull is
  // needed because the tests read the steps and the alternatives, which kTargets does not promise.
  BlockProposal Propose(const char* block, const char* model, int basis = VRX_MAP_BASIS_SIM_DATA) {
    return ProposeBlock(&project(), ProposalBlock{block, "", model, ""}, basis,
                        ProposalDetail::kFull);
  }
};

// The result points into `p.alternatives`, so `p` must outlive it. The default role "" matches
// only alternatives for the whole block: "DRB THERMOSIPH" is found with role "reb" and not without
// it.
const ProposalAlternative* FindAlternative(const BlockProposal& p, const std::string& name,
                                           const std::string& role = "") {
  for (const ProposalAlternative& a : p.alternatives) {
    if (a.name == name && a.role == role) return &a;
  }
  return nullptr;
}

TEST_F(ProposalTest, StatusOfEveryKindOfBlock) {
  struct Case {
    const char* block;
    const char* model;
    int basis;
    ProposalStatus status;
    const char* reason;  // part of the reason
  };
  // P-1 appears three times with the same model, so only the basis can account for its change from
  // proposed to nothing proposed.
  const Case cases[] = {
      {"CR-1", "CRUSHER", VRX_MAP_BASIS_SIM_DATA, ProposalStatus::kProposed,
       "crusher type rule: type CONE"},
      {"P-1", "PUMP", VRX_MAP_BASIS_SIM_DATA, ProposalStatus::kProposed,
       "the default table's equipment for PUMP"},
      {"FV-1", "VALVE", VRX_MAP_BASIS_SIM_DATA, ProposalStatus::kPipework, "pipework"},
      {"W-1", "WIDGET", VRX_MAP_BASIS_SIM_DATA, ProposalStatus::kUnsupportedModel,
       "unsupported simulator model WIDGET"},
      {"P-1", "PUMP", VRX_MAP_BASIS_LAST_SESSION, ProposalStatus::kNothingProposed,
       "\"Last Session\" proposes nothing"},
      {"P-1", "PUMP", VRX_MAP_BASIS_LAST_MAPPING, ProposalStatus::kNothingProposed,
       "last mapping basis proposed nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.block) + " basis " + std::to_string(c.basis));
    const BlockProposal p = Propose(c.block, c.model, c.basis);
    EXPECT_EQ(p.status, c.status) << StatusName(p.status);
    EXPECT_NE(p.reason.find(c.reason), std::string::npos) << p.reason;
    // Targets are present exactly when the status is kProposed; a status without equipment must
    // leave the list empty.
    EXPECT_EQ(p.targets.empty(), c.status != ProposalStatus::kProposed);
  }
  EXPECT_EQ(HiddenBlockProposal({"P-1", "", "PUMP", ""}).status, ProposalStatus::kMarkedNotToMap);
  EXPECT_EQ(
      HierarchyProposal({"H", "", "", ""}, {"A", "B"}).reason.find("(A, B)") != std::string::npos,
      true);
  // A recorded "_DO_NOT_MAP" is a kept decision, not equipment, so the status must be
  // kMarkedNotToMap even though the recorded target text is not empty.
  const BlockProposal kept = LastMappingKept({"P-1", "", "PUMP", ""}, VRX_MAP_BASIS_LAST_MAPPING,
                                             "", "_DO_NOT_MAP", ProposalDetail::kTargets);
  EXPECT_EQ(kept.status, ProposalStatus::kMarkedNotToMap);
}

TEST_F(ProposalTest, ARuleShowsItsValuesItsReasonAndItsOtherBranches) {
  const BlockProposal p = Propose("CR-1", "CRUSHER");
  ASSERT_EQ(p.targets.size(), 1u);
  // The code is padded with blanks in the entry: "ECR CONE" has 8 characters, so 6 blanks follow
  // within the first 14.
  EXPECT_EQ(p.targets[0].substr(0, 14), "ECR CONE      ");
  const std::vector<ValueRead> values = p.ValuesRead();
  ASSERT_FALSE(values.empty());
  // The stored value keeps the case file's spelling "cone", while the rule's reason names the type
  // as CONE. A substring is sought, so other text around the word does not matter.
  EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](const ValueRead& v) {
    return v.slot == "CRUSHER TYPE" && v.stored.find("cone") != std::string::npos;
  }));
  // The default table's code and the other types' codes, each once; the
  // proposed code is no alternative.
  EXPECT_NE(FindAlternative(p, "ECR JAW"), nullptr);
  EXPECT_NE(FindAlternative(p, "EM  BALL MILL"), nullptr);
  EXPECT_EQ(FindAlternative(p, "ECR CONE"), nullptr);
  // FindAlternative stops at the first match and would not notice a duplicate, so the entries are
  // counted.
  EXPECT_EQ(std::count_if(p.alternatives.begin(), p.alternatives.end(),
                          [](const ProposalAlternative& a) { return a.name == "ECR JAW"; }),
            1);
  const ProposalAlternative* ball = FindAlternative(p, "EM  BALL MILL");
  EXPECT_EQ(ball->kind, ProposalAlternative::Kind::kRuleBranch);
  EXPECT_EQ(ball->why, "crusher type rule: type BALL-MILL");
}

TEST_F(ProposalTest, AConfigurationModelOffersItsOtherConfigurations) {
  const BlockProposal p = Propose("T-1", "STAGECOL");
  EXPECT_EQ(p.status, ProposalStatus::kProposed);
  EXPECT_EQ(p.configuration, "STANDARD COLUMN");
  EXPECT_EQ(p.targets.size(), 5u);
  const ProposalAlternative* stripper = FindAlternative(p, "REBOILED STRIPPER");
  ASSERT_NE(stripper, nullptr);
  EXPECT_EQ(stripper->kind, ProposalAlternative::Kind::kConfiguration);
  // Each string is a code followed by its role: "DRB KETTLE reb" is the code "DRB KETTLE" in the
  // role "reb".
  EXPECT_EQ(stripper->equipment, (std::vector<std::string>{"DTW TRAYED tower", "DRB KETTLE reb"}));
  // The reboiler rule's other branch, for the reboiler's role.
  const ProposalAlternative* thermosiphon = FindAlternative(p, "DRB THERMOSIPH", "reb");
  ASSERT_NE(thermosiphon, nullptr);
  EXPECT_EQ(thermosiphon->kind, ProposalAlternative::Kind::kRuleBranch);
  // The configuration already proposed must not be offered again as a choice.
  EXPECT_EQ(FindAlternative(p, "STANDARD COLUMN"), nullptr);
}

}  // namespace
}  // namespace blockmap
