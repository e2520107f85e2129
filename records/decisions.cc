/*
 * Holds the process-wide observer pointer, null at start, and formats numbers for reports.
 */
#include "records/decisions.h"

#include <cstdio>

namespace blockmap {

DecisionObserver* g_decision_observer = nullptr;

std::string NumberText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace blockmap
