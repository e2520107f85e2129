// The workspace, the current project and scenario, and the reset of the
// host layer's state for tests.
#ifndef BLOCKMAP_HOST_WORKSPACE_H_
#define BLOCKMAP_HOST_WORKSPACE_H_

#include <string>

namespace host {

// A workspace directory holds projects; a scenario's directory
// "<workspace>/<project>/<scenario>" is the store directory of its record
// files.
void SetWorkspace(const std::string& dir);
std::string Workspace();
// Creates the project's scenario directory with its areas record when
// missing. Returns false with `error` set on failure.
bool CreateScenario(const std::string& project, const std::string& scenario, std::string* error);
bool ScenarioExists(const std::string& project, const std::string& scenario);
std::string ScenarioDirectory(const std::string& project, const std::string& scenario);
// Makes the scenario current: the store directory becomes its directory.
void SetCurrentProjectScenario(const std::string& project, const std::string& scenario);
std::string CurrentProject();
std::string CurrentScenario();

// Resets all host-layer state (settings overrides, handlers, sinks, current
// scenario, display names, selections) and closes record files. For tests.
void ResetForTests();

}  // namespace host

#endif  // BLOCKMAP_HOST_WORKSPACE_H_
