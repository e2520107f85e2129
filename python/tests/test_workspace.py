"""The module's calls over the command's code, on the gas plant and a DWSIM
flowsheet: each result is what the command gives for the same workspace."""
import hashlib
import json
from pathlib import Path

import pytest

import blockmap
from conftest import DWSIM, GAS_PLANT, run_cli, show_json

CASES = [
    pytest.param(GAS_PLANT, "KT-100", id="gas-plant"),
    pytest.param(DWSIM / "Natural_Gas_Processing_Unit.dwxmz", None, id="dwsim"),
]


def scenario_files(ws):
    folder = Path(ws.path) / ws.project / ws.scenario
    return {p.name: hashlib.sha256(p.read_bytes()).hexdigest() for p in sorted(folder.iterdir())}


@pytest.mark.parametrize("case, explained", CASES)
def test_the_api_over_a_case(tmp_path, case, explained):
    if not case.exists():
        pytest.skip(f"{case} is not here")
    ws = blockmap.Workspace.create(tmp_path / "ws", case)
    assert (ws.project, ws.scenario) == ("PLANT", "BASE")
    assert blockmap.Workspace(tmp_path / "ws").path == ws.path

    proposals = ws.proposals()
    assert sorted(p.block for p in proposals) == sorted(b["name"] for b in show_json(ws)["blocks"]
                                                        if not b["hierarchy"])
    assert any(p.targets for p in proposals)
    assert all(t.code for p in proposals for t in p.targets)
    assert show_json(ws)["blocks"] and not any(b["mapped"] for b in show_json(ws)["blocks"]), \
        "proposals() changed the workspace"

    report = ws.map()
    assert report["result"] == "mapped"
    created = {b["block"]: b["created"] for b in report.blocks}
    # What was proposed is what was created.
    for p in proposals:
        assert len(created[p.block]) == len(p.targets), p.block

    mapping = ws.mapping()
    assert isinstance(mapping, blockmap.Mapping)
    assert mapping == show_json(ws)

    block = explained or next(p.block for p in proposals if p.targets)
    explanation = ws.explain(block)
    assert explanation == json.loads(run_cli("explain", ws.path, block, "--json").stdout)
    assert explanation["steps"] and explanation["components"]

    assert ws.export() == run_cli("export", ws.path, "--format", "csv").stdout.replace("\n", "\r\n")
    ws.export(tmp_path / "rows.json")
    assert json.loads((tmp_path / "rows.json").read_text()) == \
        json.loads(run_cli("export", ws.path, "--format", "json").stdout)

    before = scenario_files(ws)
    preview = ws.reload(case, dry_run=True)
    assert preview["dry_run"] and preview["blocks"]["added"] == []
    assert scenario_files(ws) == before, "a dry-run reload changed the workspace"

    deleted = ws.delete([block])
    assert deleted["deleted"] == {block: len(created[block])}
    assert [b["mapped"] for b in ws.mapping().blocks if b["name"] == block] == [False]
    assert ws.mapping() == show_json(ws)


def test_an_edited_proposal_is_what_gets_mapped(gas_ws):
    # The project's own codes hold the reciprocating compressor.
    run_cli("load", GAS_PLANT.parent / "project_codes.json",
            Path(gas_ws.path) / gas_ws.project / gas_ws.scenario / "EQUIPMENT.rmq")
    proposals = {p.block: p for p in gas_ws.proposals()}
    pump = proposals["K-100"]
    assert pump.codes == ["DGC CENTRIF"]
    pump.targets[0].code = "DGC RECIP"
    report = gas_ws.map(proposals=[pump])
    # Only the proposals' blocks were in the run.
    assert [b["block"] for b in report.blocks] == ["K-100"]
    assert [c["model"] for b in gas_ws.mapping().blocks if b["name"] == "K-100"
            for c in b["components"]] == ["DGC RECIP"]
    # The next session starts from what was committed.
    again = {p.block: p for p in gas_ws.proposals(basis="Last Mapping")}
    assert again["K-100"].codes == ["DGC RECIP"]

    # "do not map", and a column's configuration with its equipment cut to two.
    column = proposals["T-100"]
    column.targets = column.targets[:2]
    exchanger = proposals["E-100"]
    exchanger.do_not_map, exchanger.targets = True, []
    gas_ws.map(proposals=[column, exchanger])
    by_name = {b["name"]: b for b in gas_ws.mapping().blocks}
    assert [c["model"] for c in by_name["T-100"]["components"]] == ["DTW TRAYED", "DHE TEMA EXCH"]
    assert by_name["T-100"]["configuration"] == "STANDARD COLUMN"
    assert not by_name["E-100"]["mapped"]


@pytest.mark.parametrize("edit, blocks, message", [
    (lambda p: setattr(p.targets[0], "code", "X" * 15), None, "longer than 14 characters"),
    (lambda p: setattr(p, "configuration", "STANDARD COLUMN"), None, "takes no configuration"),
    (lambda p: setattr(p, "do_not_map", True), None, "do_not_map and lists targets"),
    (lambda p: None, ["V-100"], "not one of this run's blocks"),
    (lambda p: setattr(p.targets[0], "code", "DGC CENTRIFX"), None,
     "unknown equipment code 'DGC CENTRIFX'; did you mean 'DGC CENTRIF'"),
])
def test_edited_proposals_meet_the_previews_checks(mapped_gas_ws, edit, blocks, message):
    ws = mapped_gas_ws
    proposal = next(p for p in ws.proposals(blocks=["K-100"]))
    edit(proposal)
    before = ws.mapping()
    with pytest.raises(blockmap.ProposalError, match=message) as caught:
        ws.map(proposals=[proposal], blocks=blocks)
    assert isinstance(caught.value, ValueError)
    assert "K-100" in str(caught.value)
    assert ws.mapping() == before, "a refused proposal changed the workspace"


def test_a_dry_run_reports_and_changes_nothing(gas_ws):
    before = scenario_files(gas_ws)
    report = gas_ws.map(dry_run=True)
    assert report["result"] == "dry run" and report.totals["created"] > 0
    assert scenario_files(gas_ws) == before


def test_html_of_the_mapping_escapes_names(tmp_path):
    from conftest import write_case
    case = write_case(tmp_path / "case.json", [
        {"name": "V-1", "model": "FLASH2", "display_name": "<b>Tank & Co</b>"}])
    ws = blockmap.Workspace.create(tmp_path / "ws", case)
    ws.map()
    html = ws.mapping()._repr_html_()
    assert "&lt;b&gt;Tank &amp; Co&lt;/b&gt;" in html and "<b>" not in html
    assert html.count("<tr>") == 1 + len(ws.mapping().rows())


def test_proposals_carry_the_blocks_data_reasons_and_alternatives(gas_ws):
    proposals = {p.block: p for p in gas_ws.proposals(basis="Default and Simulator Data")}
    expander = proposals["KT-100"]
    assert expander.status == "proposed" and expander.codes == ["DTURTURBOEXP"]
    assert expander.basis == "Default and Simulator Data"
    # The stream pressures the turbine rule compared, as stored and in its units.
    outlet = next(v for v in expander.data if v["object"] == "S-108")
    assert (outlet["stored"], outlet["units"], outlet["compared_units"]) == ("24.1", "BAR", "PSI")
    assert expander.steps == gas_ws.explain("KT-100")["steps"][:len(expander.steps)]
    assert expander.targets[0].description
    assert all(a["description"] for a in expander.alternatives if a["kind"] == "default code")

    column = proposals["T-200"]
    assert any(a["kind"] == "configuration" and a["equipment"] for a in column.alternatives)
    valve = proposals["FV-100"]
    assert (valve.status, valve.targets) == ("pipework", []) and valve.reason


def test_codes_are_the_catalogue_the_command_lists(gas_ws):
    from conftest import run_cli
    assert blockmap.codes() == json.loads(run_cli("codes", "--json").stdout)
    pumps = blockmap.codes("centrif")
    assert pumps and all("CENTRIF" in c["code"] or "centrif" in c["description"].lower()
                         or "centrif" in c["category"].lower() for c in pumps)
    assert blockmap.codes(workspace=gas_ws) == \
        json.loads(run_cli("codes", "--workspace", gas_ws.path, "--json").stdout)
    assert blockmap.codes("NO SUCH THING AT ALL") == []


def test_a_reload_that_deletes_most_mappings_needs_yes(tmp_path, mapped_gas_ws):
    from conftest import cli_error
    ws = mapped_gas_ws
    case = json.loads(GAS_PLANT.read_text())
    case["blocks"] = [b for b in case["blocks"] if b["name"] in ("V-100", "K-100")]
    case.pop("hierarchies", None)
    smaller = tmp_path / "smaller.json"
    smaller.write_text(json.dumps(case))

    before = scenario_files(ws)
    with pytest.raises(blockmap.ConfirmationError) as caught:
        ws.reload(smaller)
    said = cli_error("reload", ws.path, "--case", smaller)
    assert str(caught.value).split(";")[0] == said.split(";")[0]
    assert scenario_files(ws) == before

    would = ws.reload(smaller, dry_run=True)
    done = ws.reload(smaller, yes=True)
    assert not done["dry_run"] and done["deleted"] == would["deleted"] and done["deleted"]
    assert [b["name"] for b in ws.mapping().blocks] == ["V-100", "K-100"]


def test_codes_and_configurations_are_checked_and_taken_as_the_catalogues(gas_ws):
    proposals = {p.block: p for p in gas_ws.proposals(basis="Default and Simulator Data")}
    pump, vessel, column = proposals["K-100"], proposals["V-100"], proposals["T-200"]

    # Every fault of the edits at once, each naming its block.
    pump.targets[0].code = "NONSENSE"
    column.configuration = "NO SUCH COLUMN"
    with pytest.raises(blockmap.ProposalError) as caught:
        gas_ws.map(proposals=[pump, column])
    text = str(caught.value)
    assert "block 'K-100': unknown equipment code 'NONSENSE'" in text
    assert "block 'T-200'" in text and "offers no configuration 'NO SUCH COLUMN'" in text
    assert not any(b["mapped"] for b in gas_ws.mapping().blocks)

    # A code in another letter case is taken in the catalogue's spelling; a
    # configuration changed alone brings that configuration's equipment.
    vessel.targets[0].code = vessel.targets[0].code.lower()
    stripper = next(a for a in column.alternatives if a["kind"] == "configuration")
    column.configuration = stripper["name"]
    gas_ws.map(proposals=[vessel, column])
    by_name = {b["name"]: b for b in gas_ws.mapping().blocks}
    assert [c["model"] for c in by_name["V-100"]["components"]] == [vessel.codes[0].upper()]
    assert by_name["T-200"]["configuration"] == stripper["name"]
    assert [c["model"] + " " + c["name"].rsplit("-", 1)[1]
            for c in by_name["T-200"]["components"]] == stripper["equipment"]


def test_an_xlsx_export_needs_a_file(tmp_path, mapped_gas_ws):
    import zipfile
    mapped_gas_ws.export(tmp_path / "plant.xlsx")
    assert "xl/workbook.xml" in zipfile.ZipFile(tmp_path / "plant.xlsx").namelist()
    with pytest.raises(ValueError, match="needs a path"):
        mapped_gas_ws.export(format="xlsx")
