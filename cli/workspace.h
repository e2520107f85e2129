// A workspace on disk as the command sees it: the directory that `init`
// made, the project and scenario remembered in its workspace.json, and the
// host layer pointed at them for the command's run.
#ifndef BLOCKMAP_CLI_WORKSPACE_H_
#define BLOCKMAP_CLI_WORKSPACE_H_

#include <stdexcept>
#include <string>

namespace blockmap_cli {

// The file in a workspace directory that names its project and scenario.
inline constexpr char kWorkspaceFile[] = "workspace.json";
inline constexpr char kDefaultProject[] = "PLANT";
inline constexpr char kDefaultScenario[] = "BASE";

// What kind of failure a CommandError is, for callers that tell them apart
// (the Python module raises a different exception for each).
enum class ErrorKind {
  kOther,
  kUsage,         // a bad argument: an unknown basis, format or option
  kNoWorkspace,   // the directory is not a workspace, or cannot become one
  kDamaged,       // a record file is damaged or missing
  kBusy,          // another writer holds the workspace
  kCaseFile,      // a case file that cannot be read or imported
  kUnknownBlock,  // a block name the case does not have
  kOutput,        // an output file that cannot be written
};

// Ends a command: its text is the one line printed after "blockmap: ".
class CommandError : public std::runtime_error {
 public:
  explicit CommandError(const std::string& what, ErrorKind kind = ErrorKind::kOther)
      : std::runtime_error(what), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// Ends a command whose reason is already on stderr (a failure the store
// reported through the host's message function).
class ReportedError : public std::runtime_error {
 public:
  ReportedError() : std::runtime_error("reported") {}
};

struct Workspace {
  std::string dir;  // as the user gave it (used in messages)
  std::string project;
  std::string scenario;
  // A random id given at init (or on the first write of a workspace made
  // before ids), recorded in every database of the workspace so that one
  // copied in from elsewhere is refused; empty when unknown.
  std::string id;
};

// A new random workspace id.
std::string NewWorkspaceId();

// Sends the host's messages to stderr, each prefixed "blockmap: ".
void RouteHostMessages();

// Throws ReportedError when the store reported a failure (a failed write or
// commit, damage met by a read): its message is already on stderr.
void StopOnStoreFailure();

// The system cache directory of a workspace (the host's catalogue and
// resize filter live there).
std::string CacheDirectory(const std::string& dir);

// Points the host layer at the workspace: workspace directory, system cache
// directory and current project and scenario.
void ActivateWorkspace(const Workspace& ws);

// Reads `dir`'s workspace file and activates the workspace. Throws
// CommandError naming the directory when it is not a workspace.
Workspace OpenWorkspace(const std::string& dir);

// What a command does with the workspace's record files, for the checks.
enum class FileUse {
  kReading,   // the case and the mappings, read
  kMappings,  // the mappings, read and written (delete)
  kMapping,   // mapping: the mappings and the host's data
};

// Checks, before a command works on the workspace, that the record files it
// will touch are whole record files (format marker, schema, SQLite's quick
// check), and that the case and, for mapping, the host's data are there.
// Throws CommandError naming the first file that is damaged or missing
// (and, for missing host data, how to install it); nothing is changed.
void CheckWorkspaceFiles(const Workspace& ws, FileUse use);

// For a command that writes the workspace, holding its writer's lock: a
// workspace made before ids gets one (written into its workspace file),
// which its databases record from then on. Only under the lock, so that two
// commands never give it two ids. Throws CommandError.
void GiveWorkspaceAnId(const Workspace& ws);

// Writes the workspace file of `ws` into `dir`. Throws CommandError.
void WriteWorkspaceFile(const std::string& dir, const Workspace& ws);

// fsync of the folder itself, so that names made, renamed or removed in it
// last. Throws CommandError naming the folder and the system's reason.
void SyncFolder(const std::string& dir);

// Checks a project or scenario name: not empty, no path separators, not
// "." or "..". Throws CommandError naming `what`.
void CheckName(const std::string& what, const std::string& name);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_WORKSPACE_H_
