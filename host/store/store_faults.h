// A fault hook for crash tests: the process kills itself with SIGKILL at a
// named point of the store's work, so that tests interrupt a commit at an
// exact moment rather than by timing.
//
// BLOCKMAP_KILL_AT="POINT" or "POINT:N" (the N-th time the point is reached,
// default the first). Points:
//   create-file    a new record file's schema is written, not yet committed
//   before-commit  a transaction held by loads is about to commit
//   after-commit   a transaction held by loads has committed
//   db-sync        a database file is synced to disk; inside a commit that
//                  spans several files these come one file after another
//   import-batch   a batch of a case import's objects has been written to
//                  "proc", inside the import's transaction
//   log-tie        a folder's log is about to begin anew: its new header is
//                  recorded beside the database, not yet written to the log
// BLOCKMAP_THROW_AT takes the same form and throws a std::runtime_error at
// the point instead, for tests of work cut short by an exception (only at
// points in C++ code: not at db-sync, which SQLite calls).
// BLOCKMAP_STOP_AT takes the same form and stops the process there with
// SIGSTOP, so that a test can change its files while it waits and then
// let it go on with SIGCONT.
// Without the variables every point is a no-op.
#ifndef BLOCKMAP_HOST_STORE_FAULTS_H_
#define BLOCKMAP_HOST_STORE_FAULTS_H_

#include <string>

namespace host::rf {

enum class FaultAction { kKill, kThrow, kStop };

void FaultPoint(const char* point);
// Sets the point as the variables would (tests; "" clears it). Takes effect
// for connections opened afterwards.
void SetFaultPoint(const std::string& setting, FaultAction action = FaultAction::kKill);
// Puts the hook under SQLite's file syncs (a shim over the default VFS)
// when the variable names "db-sync". Called before the first connection.
void InstallFaultHook();

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_STORE_FAULTS_H_
