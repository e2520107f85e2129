// The equipment codes the rules give, spelled once: the rules decide with
// them and RuleBranches (targets/rules.h) lists them, so that a person sees
// the other branches of a rule and a test can check every code against the
// equipment catalogue.
#ifndef BLOCKMAP_TARGETS_RULE_CODES_H_
#define BLOCKMAP_TARGETS_RULE_CODES_H_

namespace blockmap::rule_codes {

// A row of a rule that chooses by a type text.
struct TypeRow {
  const char* type;
  const char* equipment;
};

// Blocks of unsupported simulator models, when the user asks to map them.
inline constexpr char kUnsupported[] = "C";

inline constexpr TypeRow kCrusherRows[] = {
    {"HAMMER-MILL", "ECR REV HAMR"},   {"CONE", "ECR CONE"},
    {"IMPACT-MILL", "ECR S IMPACT"},   {"BALL-MILL", "EM  BALL MILL"},
    {"GYRATORY", "ECR GYRATORY"},      {"ROD-MILL", "EM  ROD MILL"},
    {"SINGLE-ROLL", "ECR S ROLL MED"},
};
inline constexpr char kCrusherOtherwise[] = "ECR JAW";

inline constexpr TypeRow kCentrifugeRows[] = {
    {"DISC", "ECT DISK"}, {"PUSHER", "ECT RECIP CONV"}, {"BASKET", "ECT BATCH AUTO"}};
inline constexpr char kCentrifugeOtherwise[] = "ECT SOLID BOWL";

inline constexpr TypeRow kFilterRows[] = {{"DISC", "DF  ROTY DISK"},
                                          {"DRUM", "DF  ROTY DRUM"},
                                          {"BELT", "C"},
                                          {"Capillary", "EF  TUBULAR"},
                                          {"Plate", "EF  TUBULAR"}};
inline constexpr char kFilterOtherwise[] = "EF  TUBULAR";

inline constexpr char kClothBay[] = "EDC CLOTH BAY";
inline constexpr char kPulseShaker[] = "EDC PULSE SHKR";

inline constexpr char kSprayDryer[] = "ED  SPRAY";
inline constexpr char kAtmosphericTrayDryer[] = "ED  ATMOS TRAY";
inline constexpr char kVacuumTrayDryer[] = "ED  VAC TRAY";

inline constexpr char kScreen[] = "EVS RECTANGLE";

inline constexpr char kTemaExchanger[] = "DHE TEMA EXCH";
inline constexpr char kUTubeReboiler[] = "DRB U TUBE";
inline constexpr char kKettleReboiler[] = "DRB KETTLE";
inline constexpr char kAirCooler[] = "DHE AIR COOLER";

inline constexpr char kTurboexpander[] = "DTURTURBOEXP";

// Column adjustments: the tower and reboiler items.
inline constexpr char kColumnTower[] = "DTW TOWER";
inline constexpr char kTrayedTower[] = "DTW TRAYED";
inline constexpr char kSectionedTower[] = "DDDTTRAYED";
inline constexpr char kThermosiphon[] = "DRB THERMOSIPH";

}  // namespace blockmap::rule_codes

#endif  // BLOCKMAP_TARGETS_RULE_CODES_H_
