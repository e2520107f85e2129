// The blockmap command: one subcommand per job.
#include <CLI/CLI.hpp>
#include <string>

#include "blockmap/version.h"
#include "cli/commands.h"
#include "cli/record_commands.h"

int main(int argc, char** argv) {
  CLI::App app{"blockmap: turns the blocks of a process simulation into estimate equipment"};
  // The version of the mapping module this command is built with.
  app.set_version_flag("--version",
                       std::string("blockmap ") + blockmap_version(nullptr, nullptr, nullptr),
                       "Print the version of the mapping module and exit");
  app.require_subcommand(1);
  blockmap_cli::AddInitCommand(app);
  blockmap_cli::AddMapCommand(app);
  blockmap_cli::AddShowCommand(app);
  blockmap_cli::AddDeleteCommand(app);
  blockmap_cli::AddReloadCommand(app);
  blockmap_cli::AddExportCommand(app);
  blockmap_cli::AddDrawCommand(app);
  blockmap_cli::AddExplainCommand(app);
  blockmap_cli::AddCodesCommand(app);
  blockmap_cli::AddServeCommand(app);
  blockmap_cli::AddDumpCommand(app);
  blockmap_cli::AddLoadCommand(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();  // a command's failure, already reported
  } catch (const CLI::ParseError& e) {
    // Usage errors print CLI11's own message and exit 2; --help exits 0.
    return app.exit(e) == 0 ? 0 : 2;
  }
  return 0;
}
