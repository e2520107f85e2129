// The record-file subcommands of the blockmap command: dump and load.
#ifndef BLOCKMAP_CLI_RECORD_COMMANDS_H_
#define BLOCKMAP_CLI_RECORD_COMMANDS_H_

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>

#include "blockmap/shown_text.h"
#include "host/messages.h"
#include "host/record_store.h"

namespace blockmap_cli {

void AddDumpCommand(CLI::App& app);
void AddLoadCommand(CLI::App& app);

// The record-file type of a FILE.rmq argument: the absolute path without
// its extension. Throws std::runtime_error when the name does not end in
// ".rmq".
std::string RecordTypeOfFile(const std::string& file);

// Runs a record-file subcommand. A failure prints one line "blockmap: WHAT"
// on stderr and ends with exit status 1. The host's damaged-file reports
// are not printed: the failure line names the file and the fault already.
template <typename Body>
void RunRecordCommand(Body&& body) {
  host::SetMessageSink([](const std::string&) {});
  try {
    body();
    host::CloseAllRecordFiles();
    return;
  } catch (const CLI::Error&) {
    throw;
  } catch (const std::exception& e) {
    std::cerr << "blockmap: " << blockmap::ShownText(e.what()) << '\n';
  }
  host::CloseAllRecordFiles();
  throw CLI::RuntimeError(1);
}

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_RECORD_COMMANDS_H_
