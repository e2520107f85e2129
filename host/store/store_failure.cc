// Failure reporting of the record-file layer: the first failure since the
// last clear (host::StoreFailure), the failed transactions, and the one
// message per failure or foreign file.
#include "store_failure.h"

#include "file_group.h"
#include "host/messages.h"
#include "load_registry.h"
#include "record_file.h"

namespace host::rf {

namespace {

// An open transaction that fails is rolled back at its last release
// (FinishTransaction).
void Fail(FileGroup* g) {
  if (g != nullptr && g->held_files > 0) g->failed = true;
}

}  // namespace

bool NoteFailure(const std::string& what) {
  Registry& r = Registry::Get();
  const bool first = r.first_failure.empty();
  if (first) r.first_failure = what;
  for (auto& [dir, g] : r.groups) Fail(g.get());
  return first;
}

void FailOpenTransaction(const std::string& type) {
  if (!type.empty()) Fail(Registry::Get().FindGroup(PathOf(type)));
}

// A failed write, commit or read reaches the message function when it is
// the first since the last ClearFailure: the ones after it are most often
// its consequences (the disk is still full), and the command stops anyway.
void ReportFailure(const std::string& what) {
  if (NoteFailure(what)) host::Message(what);
}

// A file that is not a record file is named once per process, each file.
void ReportForeign(const std::string& path, const std::string& why) {
  const std::string what =
      "Record file " + path + " is not a valid record file (" + why + "); it is left unchanged.";
  NoteFailure(what);
  if (Registry::Get().reported.insert(path).second) host::Message(what);
}

std::string FirstFailure() { return Registry::Get().first_failure; }

void ClearFailure() { Registry::Get().first_failure.clear(); }

}  // namespace host::rf
