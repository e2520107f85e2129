// The mapping export: CSV fields read back through an RFC 4180 reader, and
// the command's CSV and JSON on a case whose names hold commas, quotes and
// non-ASCII text.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/csv.h"
#include "cli/output_file.h"
#include "cli/test_runner.h"

namespace {

using blockmap_cli_test::ReadFile;
using blockmap_cli_test::RunResult;
using Records = std::vector<std::vector<std::string>>;

// A strict RFC 4180 reader: records end in CRLF; a quoted field may hold
// commas, CRLF and doubled quotes. Fails the test on anything else.
Records ReadCsv(const std::string& text) {
  // Goes through the text byte by byte. `quoted` says that the reader is inside quotes;
  // `was_quoted` remembers, until the next comma or CRLF, that the current field had them. The
  // checks are non-fatal, so reading goes on after a fault and the caller still gets records to
  // compare.
  Records records;
  std::vector<std::string> record;
  std::string field;
  std::size_t i = 0;
  bool quoted = false, was_quoted = false;
  while (i < text.size()) {
    const char c = text[i];
    if (quoted) {
      // The pair must be tested before the single quote, or the first half of "" would close the
      // field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        i += 2;
      } else if (c == '"') {
        quoted = false;
        ++i;
      } else {
        field += c;
        ++i;
      }
      continue;
    }
    if (c == '"') {
      // A quote may open a field only at its very start: a"b fails here. An empty field that was
      // already closed fails too, which the empty text alone would not show.
      EXPECT_TRUE(field.empty() && !was_quoted) << "quote inside a field at " << i;
      quoted = was_quoted = true;
      ++i;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
      was_quoted = false;
      ++i;
    } else if (c == '\r') {
      // Only a CR outside quotes gets here; one inside a quoted field was taken as data above. An
      // empty line still gives a record, with one empty field, which is how a row of one empty
      // string reads back.
      EXPECT_EQ(text.substr(i, 2), "\r\n") << "bare CR at " << i;
      record.push_back(field);
      records.push_back(record);
      record.clear();
      field.clear();
      was_quoted = false;
      i += 2;
    } else {
      EXPECT_NE(c, '\n') << "bare LF at " << i;
      // Catches "a"b, where the closing quote is followed by neither a comma nor the end of the
      // record.
      EXPECT_FALSE(was_quoted) << "text after a closing quote at " << i;
      field += c;
      ++i;
    }
  }
  EXPECT_FALSE(quoted) << "unterminated quote";
  // A text that stops without its CRLF leaves something in `record` or `field`, since only the
  // line end clears both.
  EXPECT_TRUE(record.empty() && field.empty()) << "last record not ended by CRLF";
  return records;
}

TEST(Csv, FieldsReadBackAsWritten) {
  // Each awkward character appears alone and in combination. None of the fields begins with a
  // character that the default guard changes, so they must come back exactly.
  const std::vector<std::string> fields = {
      "",           "plain",    "a,b",      "say \"hi\"",        "\"",
      "two\nlines", "cr\r\nlf", " padded ", "Kühler Ø-3 冷却器", ",\",\n",
  };
  // A second record follows to show that the line breaks inside quotes did not end the first one
  // early, and that the real one did.
  const Records back = ReadCsv(blockmap_cli::CsvLine(fields) + blockmap_cli::CsvLine({"x"}));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], fields);
  EXPECT_EQ(back[1], std::vector<std::string>{"x"});
}

TEST(Csv, FieldsASpreadsheetWouldRunAreGuardedUnlessRaw) {
  // Pairs of a field and its exact bytes in the line, without the CRLF. The apostrophe is put in
  // before quoting, so in the first case it stands inside the quotes, and the quotes of the
  // formula are doubled around x. A leading tab is guarded like the four signs.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-tower", "'-tower"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tTAB", "'\tTAB"},
      {"T-100=A", "T-100=A"},  // only a leading character counts
      {"", ""},
  };
  for (const auto& [field, guarded] : cases) {
    EXPECT_EQ(blockmap_cli::CsvLine({field}), guarded + "\r\n") << field;
    // The raw line is read back instead of compared as bytes: quoting still applies there, and
    // only the apostrophe must be missing.
    const Records raw = ReadCsv(blockmap_cli::CsvLine({field}, blockmap_cli::CsvFormulas::kRaw));
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0], std::vector<std::string>{field});
  }
}

TEST(Csv, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // U+FFFD in UTF-8. The cases below expect one for each byte that cannot be used, not one for
  // each broken sequence.
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(blockmap_cli::ValidUtf8("ok \xC3\xA9"), "ok \xC3\xA9");
  // The literal is split because a hex escape takes every hex digit after it, and b is one.
  EXPECT_EQ(blockmap_cli::ValidUtf8("a\xFF"
                                    "b"),
            "a" + replacement + "b");
  EXPECT_EQ(blockmap_cli::ValidUtf8("\xC3"), replacement);                    // cut short
  EXPECT_EQ(blockmap_cli::ValidUtf8("\xC0\xAF"), replacement + replacement);  // overlong
  // These three bytes would encode the surrogate U+D800, which UTF-8 does not allow, so each is
  // replaced. The four-byte sequence below is valid and stays as it is.
  EXPECT_EQ(blockmap_cli::ValidUtf8("\xED\xA0\x80"), replacement + replacement + replacement);
  EXPECT_EQ(blockmap_cli::ValidUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

// Adds nothing to the base, whose workspace folder and Run the tests use; it gives them a suite
// name of their own.
class ExportTest : public blockmap_cli_test::CommandTest {};

// Two blocks that map to one component each, then two valves that map to none. The valves name no
// flowsheet, so they show the default area. The tests rely on this order: V-2, whose display name
// looks like a formula, must stay last.
constexpr char kAwkwardCase[] = R"json({
  "blocks": [
    {"name": "K-1", "model": "GASPRES", "display_name": "Compressor, \"main\"",
     "flowsheet": "Süd, Anlage",
     "params": {"DRIVER POWER (SIM)": {"value": 10, "units": "KW"}}},
    {"name": "ÉCHANGEUR-1", "model": "EXCHGR", "display_name": "Échangeur \"froid\", 冷却",
     "flowsheet": "Süd, Anlage",
     "params": {"QhxProgram": "RIVAIR"}},
    {"name": "V,1", "model": "VALVE", "display_name": "Valve \"1\""},
    {"name": "V-2", "model": "VALVE", "display_name": "=2+3"}
  ]
})json";

TEST_F(ExportTest, CsvRoundTripsTheMappingOfAwkwardNames) {
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before init reads it.
  std::ofstream(root_ / "awkward.json") << kAwkwardCase;
  ASSERT_EQ(Run({"init", "ws", "--case", "awkward.json"}).status, 0);
  ASSERT_EQ(Run({"map", "ws"}).status, 0);

  const RunResult csv = Run({"export", "ws", "--format", "csv", "-o", "out.csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // With -o the table goes to the file alone; nothing of it may show on standard output.
  EXPECT_EQ(csv.out, "");
  const Records records = ReadCsv(ReadFile(root_ / "out.csv"));
  // A block without components says why (here: the valves are pipework).
  const std::string pipework =
      "VALVE has no equipment of its own (pipework such as valves, mixers and splitters, or a "
      "calculation block)";
  // The component name is the equipment model padded to 14 characters, then the block name: "DGC
  // CENTRIF" has 11 and gets three spaces, "DHE AIR COOLER" has 14 and gets none.
  const Records expected = {
      {"Block", "Display Name", "Simulator Model", "Configuration", "Area", "Component",
       "Equipment Model", "Component Display Name", "Status", "Reason"},
      {"K-1", "Compressor, \"main\"", "GASPRES", "", "Süd, Anlage", "DGC CENTRIF   K-1",
       "DGC CENTRIF", "Compressor, \"main\"", "mapped", ""},
      {"ÉCHANGEUR-1", "Échangeur \"froid\", 冷却", "EXCHGR", "", "Süd, Anlage",
       "DHE AIR COOLERÉCHANGEUR-1", "DHE AIR COOLER", "Échangeur \"froid\", 冷却", "mapped", ""},
      {"V,1", "Valve \"1\"", "VALVE", "", "Miscellaneous Flowsheet Area", "", "", "", "pipework",
       pipework},
      {"V-2", "=2+3", "VALVE", "", "Miscellaneous Flowsheet Area", "", "", "", "pipework",
       pipework},
  };
  // By default a field that a spreadsheet would run as a formula is shown
  // as text; --raw writes it as it stands.
  Records guarded = expected;
  // The display name of V-2 is the only cell in the table that begins with such a character, so it
  // is the only one that differs between the two exports.
  guarded.back()[1] = "'=2+3";
  EXPECT_EQ(records, guarded);
  ASSERT_EQ(Run({"export", "ws", "--format", "csv", "--raw", "-o", "raw.csv"}).status, 0);
  EXPECT_EQ(ReadCsv(ReadFile(root_ / "raw.csv")), expected);

  // The JSON rows carry the same values under the names `show --json` uses.
  const RunResult json = Run({"export", "ws", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json rows = nlohmann::json::parse(json.out).at("rows");
  // The header has no counterpart in the JSON: five records against four rows, which is also why
  // row i is compared with expected[i + 1].
  ASSERT_EQ(rows.size(), expected.size() - 1);
  const nlohmann::json shown = nlohmann::json::parse(Run({"show", "ws", "--json"}).out);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Records::value_type& want = expected[i + 1];
    EXPECT_EQ(rows[i].at("name"), want[0]);
    EXPECT_EQ(rows[i].at("display_name"), want[1]);
    EXPECT_EQ(rows[i].at("area"), want[4]);
    EXPECT_EQ(rows[i].at("status"), want[8]);
    // Row i stands for block i only because no block in this case has more than one component;
    // with a second one the two lists would run apart.
    const nlohmann::json& block = shown.at("blocks")[i];
    if (want[5].empty()) {
      EXPECT_TRUE(rows[i].at("component").is_null());
      EXPECT_TRUE(block.at("components").empty());
    } else {
      // The whole component object must be the same in both commands, not just the fields the CSV
      // shows.
      EXPECT_EQ(rows[i].at("component"), block.at("components")[0]);
      EXPECT_EQ(rows[i].at("component").at("model"), want[6]);
    }
  }
}

// An xlsx workbook read back: its sheets by name, each as rows of cell
// texts (shared strings resolved, numbers as written), and each sheet's
// XML for the checks of its layout.
struct Workbook {
  // Both maps are keyed by sheet name, so going through them follows the alphabet and not the
  // order of the tabs.
  std::map<std::string, Records> sheets;
  std::map<std::string, std::string> xml;
};

// Reads one entry of the archive to its end, in pieces of up to 8192 bytes. A missing entry fails
// the test and gives an empty text, so the caller can go on.
std::string ZipEntry(zip_t* archive, const std::string& name) {
  zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
  EXPECT_NE(file, nullptr) << name;
  if (file == nullptr) return "";
  std::string text;
  char buf[8192];
  for (zip_int64_t n; (n = zip_fread(file, buf, sizeof buf)) > 0;) {
    text.append(buf, static_cast<std::size_t>(n));
  }
  zip_fclose(file);
  return text;
}

// "AB12" -> column 27 (from 0).
std::size_t ColumnOf(const std::string& ref) {
  // Letters are digits of base 26 that run from 1 to 26, with no zero: for "AB12", A gives 1, B
  // gives 1 * 26 + 2 = 28, and the 1 ends the loop; less one that is 27. The reference must begin
  // with a capital letter, or the subtraction would wrap round.
  std::size_t column = 0;
  for (char c : ref) {
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + static_cast<std::size_t>(c - 'A' + 1);
  }
  return column - 1;
}

// Follows the links of the format: the workbook lists sheets by name and relationship id, the
// relationships turn the id into a part of the archive, and the cells of that part point into the
// shared strings. The checks are EXPECT and not ASSERT because ASSERT returns without a value,
// which a function with a result cannot do.
Workbook ReadXlsx(const std::filesystem::path& path) {
  Workbook book;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  EXPECT_NE(archive, nullptr) << path;
  if (archive == nullptr) return book;
  pugi::xml_document strings_doc, workbook_doc, rels_doc;
  const std::string strings_xml = ZipEntry(archive, "xl/sharedStrings.xml");
  const std::string workbook_xml = ZipEntry(archive, "xl/workbook.xml");
  const std::string rels_xml = ZipEntry(archive, "xl/_rels/workbook.xml.rels");
  EXPECT_TRUE(strings_doc.load_string(strings_xml.c_str()));
  EXPECT_TRUE(workbook_doc.load_string(workbook_xml.c_str()));
  EXPECT_TRUE(rels_doc.load_string(rels_xml.c_str()));
  std::vector<std::string> strings;
  // Every entry is kept, empty ones too, since cells refer to a string by its position in this
  // list.
  for (pugi::xml_node si : strings_doc.child("sst").children("si")) {
    strings.push_back(si.child("t").text().get());
  }
  std::map<std::string, std::string> targets;  // relationship id -> part
  for (pugi::xml_node rel : rels_doc.child("Relationships").children("Relationship")) {
    // Targets are taken as relative to the xl folder, where the workbook part lies.
    targets[rel.attribute("Id").value()] = std::string("xl/") + rel.attribute("Target").value();
  }
  for (pugi::xml_node sheet : workbook_doc.child("workbook").child("sheets").children("sheet")) {
    const std::string name = sheet.attribute("name").value();
    const std::string xml = ZipEntry(archive, targets[sheet.attribute("r:id").value()]);
    book.xml[name] = xml;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str())) << name;
    Records& rows = book.sheets[name];
    for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row")) {
      std::vector<std::string> cells;
      for (pugi::xml_node c : row.children("c")) {
        const std::size_t column = ColumnOf(c.attribute("r").value());
        // Empty cells may be absent from the XML, so the position comes from the cell's reference
        // and the gap is filled with empty strings. A row with only A1 and D1 becomes four cells.
        if (cells.size() <= column) cells.resize(column + 1);
        const std::string value = c.child("v").text().get();
        // Type "s" means that the value is an index into the shared strings; `at` throws if it
        // points past the end. Other values are kept as their text, so a count of 0 reads as "0".
        cells[column] = std::string(c.attribute("t").value()) == "s"
                            ? strings.at(static_cast<std::size_t>(std::stoul(value)))
                            : value;
      }
      rows.push_back(cells);
    }
  }
  zip_close(archive);
  return book;
}

// Rows padded to the header's width (trailing empty cells are not written).
void Pad(Records* rows) {
  // The header goes first and keeps its width, so the other rows are measured against it. An empty
  // sheet has no front row, but then the loop does not run either.
  for (auto& row : *rows) row.resize(rows->front().size());
}

// The workbook: components (the JSON export's rows, with a status), blocks
// and the codes used with the catalogue's descriptions; each sheet with a
// frozen header, a filter and column widths; a name that looks like a
// formula stays a text cell.
TEST_F(ExportTest, XlsxHoldsTheExportsRowsInThreeSheets) {
  std::ofstream(root_ / "awkward.json") << kAwkwardCase;
  ASSERT_EQ(Run({"init", "ws", "--case", "awkward.json"}).status, 0);
  ASSERT_EQ(Run({"map", "ws"}).status, 0);
  const RunResult r = Run({"export", "ws", "--format", "xlsx", "-o", "out.xlsx"});
  ASSERT_EQ(r.status, 0) << r.err;
  Workbook book = ReadXlsx(root_ / "out.xlsx");
  ASSERT_EQ(book.sheets.size(), 3u);
  // Must come before the comparisons below, which expect full rows and index cells near the end of
  // a row.
  for (auto& [name, rows] : book.sheets) Pad(&rows);

  // The JSON export of the same workspace supplies the expected values, so the two formats are
  // held to each other and not to a second copy of the table.
  const nlohmann::json rows =
      nlohmann::json::parse(Run({"export", "ws", "--format", "json"}).out).at("rows");
  const Records& components = book.sheets.at("Components");
  EXPECT_EQ(components.front(),
            (std::vector<std::string>{"Block", "Display Name", "Simulator Model", "Configuration",
                                      "Area", "Component", "Equipment Model",
                                      "Component Display Name", "Status", "Reason"}));
  ASSERT_EQ(components.size(), rows.size() + 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const nlohmann::json& row = rows[i];
    const nlohmann::json& c = row.at("component");
    // The reason is expected only where the component is null, as in the CSV.
    const std::vector<std::string> want = {row.at("name"),
                                           row.at("display_name"),
                                           row.at("model"),
                                           row.at("configuration"),
                                           row.at("area"),
                                           c.is_null() ? "" : c.at("name").get<std::string>(),
                                           c.is_null() ? "" : c.at("model").get<std::string>(),
                                           c.is_null() ? "" : c.at("display").get<std::string>(),
                                           row.at("status"),
                                           c.is_null() ? row.at("reason").get<std::string>() : ""};
    EXPECT_EQ(components[i + 1], want) << i;
  }

  const Records& blocks = book.sheets.at("Blocks");
  // One row for each of the four blocks, with or without components, under the header.
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[0],
            (std::vector<std::string>{"Block", "Display Name", "Simulator Model", "Configuration",
                                      "Area", "Hierarchy", "Components", "Status", "Reason"}));
  EXPECT_EQ(blocks[4][0], "V-2");
  EXPECT_EQ(blocks[4][6], "0");
  // rows[3] is the same block as blocks[4], V-2: the JSON rows have no header and, in this case,
  // one row per block.
  EXPECT_EQ(blocks[4][7], rows[3].at("status"));  // pipework
  EXPECT_EQ(blocks[4][8], rows[3].at("reason"));
  EXPECT_FALSE(blocks[4][8].empty());
  EXPECT_EQ(blocks[1][7], "mapped");

  const Records& codes = book.sheets.at("Catalogue");
  // The header and the two codes used; the valves have no equipment model and add none.
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[0][0], "Code");
  EXPECT_EQ(codes[1][0], "DGC CENTRIF");
  EXPECT_EQ(codes[2][0], "DHE AIR COOLER");
  for (std::size_t i = 1; i < codes.size(); ++i) {
    EXPECT_FALSE(codes[i][1].empty()) << codes[i][0] << ": no description";
    EXPECT_EQ(codes[i][4], "1");
  }

  // Layout is checked in the XML itself, since the rows read back hold only cell texts. The
  // searches match exact text, so another order of attributes would fail them even if the meaning
  // were the same.
  for (const auto& [name, xml] : book.xml) {
    SCOPED_TRACE(name);
    EXPECT_NE(xml.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
                       "state=\"frozen\"/>"),
              std::string::npos);
    // The search stops after the first corner because the far end of the range depends on the size
    // of each sheet.
    EXPECT_NE(xml.find("<autoFilter ref=\"A1:"), std::string::npos);
    EXPECT_NE(xml.find("customWidth=\"1\""), std::string::npos);
    // In a sheet's XML a formula is held in an f element, so none may appear in any sheet.
    EXPECT_EQ(xml.find("<f>"), std::string::npos) << "a cell holds a formula";
  }
  // "=2+3" is a text (a shared string), not a formula.
  EXPECT_EQ(components.back()[1], "=2+3");

  // A workbook needs a file; without one, nothing is written.
  const RunResult no_file = Run({"export", "ws", "--format", "xlsx"});
  EXPECT_EQ(no_file.status, 1);
  EXPECT_NE(no_file.err.find("needs -o FILE.xlsx"), std::string::npos) << no_file.err;
  // The folder does not exist, and the message must name the path as it was given.
  const RunResult nowhere = Run({"export", "ws", "--format", "xlsx", "-o", "no/such/out.xlsx"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_NE(nowhere.err.find("no/such/out.xlsx"), std::string::npos) << nowhere.err;
}

TEST_F(ExportTest, FailedWritesAreReportedAndLeaveNoFile) {
  ASSERT_EQ(Run({"init", "ws", "--case", Example("gas_plant.json")}).status, 0);
  // Arguments of a command that must fail, and a piece of the message it must leave on standard
  // error.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Three points of failure: opening the output after the table was built, the option check during
  // parsing, and reading the workspace.
  const std::vector<Case> cases = {
      {{"export", "ws", "--format", "csv", "-o", "missing/out.csv"},
       "cannot write 'missing/out.csv'"},
      {{"export", "ws", "--format", "xml"}, "--format"},
      {{"export", "nowhere", "--format", "csv"}, "no workspace 'nowhere'"},
  };
  for (const Case& c : cases) {
    const RunResult r = Run(c.args);
    // Any status but 0 will do here, since a bad option is refused by the parser before the export
    // itself runs.
    EXPECT_NE(r.status, 0) << c.args.back();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The export must not make the missing parent folder on its way to failing.
  EXPECT_FALSE(std::filesystem::exists(root_ / "missing"));
  // A full standard output is a failure too.
  const RunResult full = Run({"export", "ws", "--format", "csv"}, "/dev/full");
  // On Linux /dev/full refuses each write as if the disk were full. A short table may sit in a
  // buffer until it is flushed, so the error is seen only if the command checks the stream after
  // flushing.
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;
}

}  // namespace
