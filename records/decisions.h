// Decisions of target selection, configurations and premapping, reported to
// an optional observer so that a person can see why a block got its
// equipment. The deciding code reports each decision with one call; the
// report is built only when an observer is installed, so without one a
// report costs a pointer test. Internal to the module; not exported.
#ifndef BLOCKMAP_RECORDS_DECISIONS_H_
#define BLOCKMAP_RECORDS_DECISIONS_H_

#include <string>

namespace blockmap {

// A value a rule read: the object and slot, the value as stored with its
// units, and the value in the units the rule compares in (empty when the
// rule compares it as stored).
struct ValueRead {
  std::string object;
  std::string slot;
  std::string stored;
  std::string units;
  std::string converted;
  std::string compared_units;
};

// One decision: the step that took it ("basis", "default table", "rule",
// "column", "configuration", "premap", ...), the rule or question, the
// threshold or test it applies, the branch taken and its outcome.
struct Decision {
  std::string step;
  std::string rule;
  std::string test;
  std::string branch;
  std::string result;
};

class DecisionObserver {
 public:
  virtual ~DecisionObserver() = default;
  virtual void Read(const ValueRead& value) = 0;
  virtual void Decided(const Decision& decision) = 0;
};

// The installed observer, or null (the normal case). One per process:
// target selection runs on the caller's thread only.
extern DecisionObserver* g_decision_observer;

// Installs `observer` for the scope's lifetime.
class ScopedDecisionObserver {
 public:
  explicit ScopedDecisionObserver(DecisionObserver* observer) : previous_(g_decision_observer) {
    g_decision_observer = observer;
  }
  ~ScopedDecisionObserver() { g_decision_observer = previous_; }
  ScopedDecisionObserver(const ScopedDecisionObserver&) = delete;
  ScopedDecisionObserver& operator=(const ScopedDecisionObserver&) = delete;

 private:
  DecisionObserver* previous_;
};

// Reports the decision that `make` builds, when an observer is installed.
template <typename Make>
inline void ReportDecision(Make&& make) {
  if (g_decision_observer != nullptr) g_decision_observer->Decided(make());
}

// Reports the value read that `make` builds, when an observer is installed.
template <typename Make>
inline void ReportRead(Make&& make) {
  if (g_decision_observer != nullptr) g_decision_observer->Read(make());
}

// A number as a person reads it (up to 6 significant digits).
std::string NumberText(double value);

}  // namespace blockmap

#endif  // BLOCKMAP_RECORDS_DECISIONS_H_
