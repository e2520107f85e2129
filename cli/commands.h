// The workspace subcommands of the blockmap command: init, map, show,
// delete, reload, and the reports export, draw and explain. Each Add function
// registers one subcommand on the application.
#ifndef BLOCKMAP_CLI_COMMANDS_H_
#define BLOCKMAP_CLI_COMMANDS_H_

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "blockmap/shown_text.h"
#include "cli/workspace.h"
#include "host/record_store.h"

namespace blockmap_cli {

void AddInitCommand(CLI::App& app);
void AddMapCommand(CLI::App& app);
void AddShowCommand(CLI::App& app);
void AddDeleteCommand(CLI::App& app);
void AddReloadCommand(CLI::App& app);
void AddExportCommand(CLI::App& app);
void AddDrawCommand(CLI::App& app);
void AddExplainCommand(CLI::App& app);
void AddCodesCommand(CLI::App& app);
void AddServeCommand(CLI::App& app);

// Runs a subcommand's body with host messages routed to stderr, and closes
// the record files it used (committing what it wrote). A failure
// prints one line "blockmap: WHAT" on stderr and ends the command with exit
// status 1 (CLI11's RuntimeError carries the status out of App::parse
// without a message of its own); so does a failure the store reported,
// whose message is that line.
template <typename Body>
void RunCommand(Body&& body) {
  RouteHostMessages();
  host::ClearStoreFailure();
  try {
    body();
    host::CloseAllRecordFiles();
    StopOnStoreFailure();
    return;
  } catch (const CLI::Error&) {
    host::CloseAllRecordFiles();
    throw;
  } catch (const ReportedError&) {
  } catch (const std::exception& e) {
    std::cerr << "blockmap: " << blockmap::ShownText(e.what()) << '\n';
  }
  host::CloseAllRecordFiles();
  throw CLI::RuntimeError(1);
}

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_COMMANDS_H_
