// Reloading the current scenario's case from a new version of its file
// (docs/case-format.md).
#ifndef BLOCKMAP_HOST_RELOAD_H_
#define BLOCKMAP_HOST_RELOAD_H_

#include <string>
#include <utility>
#include <vector>

namespace host {

// What a reload changed, block by block, in case order.
struct ReloadReport {
  std::vector<std::string> added;    // blocks of the new case that the previous one lacked
  std::vector<std::string> removed;  // blocks of the previous case that the new one lacks
  std::vector<std::pair<std::string, std::string>> renamed;  // previous name, new name
  std::vector<std::string>
      topology_changed;  // blocks (new names) whose ports connect other streams
};

// Reloads the current scenario's case from a new version of the case file:
// blocks, streams and display names become the new case's; components,
// mapping records and last mappings stay. Blocks are matched by unit-op id,
// else by name, and the components of a matched block follow it to its new
// name. Writes the reload marks and makes the reload pending
// (docs/case-format.md). A bad file is refused whole, naming the file and
// the place, and the scenario stays as it was.
bool ReloadCase(const std::string& path, ReloadReport* report, std::string* error);
// The same from the file's bytes (JSON or DWSIM); `name` stands for the
// file in messages.
bool ReloadCaseText(const std::string& json, const std::string& name, ReloadReport* report,
                    std::string* error);
// Ends a pending reload once a mapping run has ended: the reload indicator
// reads 0 again and the reload marks go. False when "proc" could not be
// written.
bool EndMappingRun();

}  // namespace host

#endif  // BLOCKMAP_HOST_RELOAD_H_
