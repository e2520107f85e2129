// blockmap load SRC.json OUT.rmq [--replace]: writes the objects of a
// record-file JSON into a record file.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cli/record_commands.h"
#include "host/records_json.h"

namespace blockmap_cli {

namespace {

namespace fs = std::filesystem;

struct LoadOptions {
  std::string source;
  std::string output;
  bool replace = false;
};

// Reads the whole source into memory, so a failed read throws here, before RunLoad hands anything
// to the loader.
std::string ReadSource(const std::string& source) {
  if (source == "-") {
    std::ostringstream text;
    text << std::cin.rdbuf();
    return text.str();
  }
  std::error_code ec;
  // On Linux a directory can be opened as a stream and fails only when read, so it is tested first
  // to get its own message.
  if (fs::is_directory(source, ec)) throw std::runtime_error(source + ": is a directory");
  std::ifstream in(source, std::ios::binary);
  if (!in) throw std::runtime_error(source + ": cannot open the file");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error(source + ": cannot read the file");
  return text;
}

void RunLoad(const LoadOptions& options) {
  // The output name is checked before the source is read, so a wrong name fails without consuming
  // standard input.
  const std::string type = RecordTypeOfFile(options.output);
  const std::string json = ReadSource(options.source);
  const std::string name = options.source == "-" ? "standard input" : options.source;
  std::string error;
  if (!host::LoadRecordsJson(type, json, name, options.replace, &error)) {
    throw std::runtime_error(error);
  }
}

}  // namespace

// Gives the record type that LoadRecordsJson takes: the absolute, normalized path without its
// extension. Run in /w, out/../proj.rmq becomes /w/proj. A bare .rmq is refused, since
// std::filesystem sees a leading-dot name as a stem without an extension.
std::string RecordTypeOfFile(const std::string& file) {
  const fs::path path(file);
  if (path.extension() != ".rmq" || path.stem().empty()) {
    throw std::runtime_error(file + ": a record file's name ends in .rmq");
  }
  fs::path type = fs::absolute(path).lexically_normal();
  type.replace_extension();
  return type.string();
}

void AddLoadCommand(CLI::App& app) {
  // CLI11 writes into these options and runs the callback while parsing, after this function has
  // returned; the callback's copy of the pointer keeps them alive.
  auto options = std::make_shared<LoadOptions>();
  CLI::App* cmd = app.add_subcommand(
      "load", "Write the objects of a record-file JSON into a record file (created when missing)");
  cmd->add_option("SRC", options->source, "Record-file JSON (\"-\" reads standard input)")
      ->required();
  cmd->add_option("OUT", options->output, "Record file to write (FILE.rmq)")->required();
  cmd->add_flag("--replace", options->replace,
                "Remove the file's existing objects first (else objects of the same name are "
                "replaced and the others kept)");
  cmd->footer("Nothing is written when the JSON has an error.");
  cmd->callback([options] { RunRecordCommand([&] { RunLoad(*options); }); });
}

}  // namespace blockmap_cli
