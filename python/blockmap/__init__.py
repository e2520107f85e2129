"""blockmap from Python: map a process simulation's blocks to estimate equipment.

    import blockmap
    ws = blockmap.Workspace.create("plant", "gas_plant.json")
    report = ws.map()
    ws.mapping()            # what `blockmap show --json` prints

Every call runs the same C++ code as the blockmap command, on the same
workspace directories; errors raise blockmap.Error subclasses whose text is
the command's one-line message.
"""
from __future__ import annotations

import html as _html
from dataclasses import dataclass, field
from typing import List

from ._blockmap import (  # noqa: F401  (re-exported)
    CaseFileError,
    ConfirmationError,
    DamagedFileError,
    Error,
    NothingToMapError,
    ProposalError,
    StoreError,
    UnknownBlockError,
    UsageError,
    Workspace,
    WorkspaceBusyError,
    WorkspaceError,
    __version__,
    codes,
)

__all__ = [
    "Workspace", "Proposal", "Target", "Mapping", "MapReport", "Error", "UsageError",
    "WorkspaceError", "DamagedFileError", "WorkspaceBusyError", "CaseFileError",
    "UnknownBlockError", "StoreError", "ProposalError", "NothingToMapError", "ConfirmationError",
    "codes",
    "__version__",
]


@dataclass
class Target:
    """One component a proposal would create.

    code: the equipment-model code (at most 14 characters, e.g. "DTW TRAYED").
    name: the rest of the component's name (the block's name, and a role such
      as "-tower" for a configuration's equipment); empty for a bare code.
    display: the component's display name.
    description: what the catalogue says the code is (not edited; "" when
      the catalogue does not know the code).
    """

    code: str
    name: str = ""
    display: str = ""
    description: str = ""


@dataclass
class Proposal:
    """What a mapping session proposes for one block.

    Edit configuration, targets or do_not_map and give the proposal to
    Workspace.map(proposals=[...]); the other fields describe the block and
    how the proposal came about, and are not edited:

    status: "proposed", "pipework", "unsupported model", "marked not to map",
      "hierarchy" or "nothing proposed"; reason: one line on why.
    basis: the basis the proposal was made on.
    source_class: the simulator's own class of the block (DWSIM), or "".
    data: the block's and its streams' values the rules read, each a dict
      (object, slot, stored, units, converted, compared_units).
    steps: the decisions, each a dict (step, rule, test, branch, result,
      values), as `blockmap explain --json` lists them.
    alternatives: what could be chosen instead, each a dict (kind, name,
      role, why, description, equipment).
    """

    block: str
    display_name: str = ""
    model: str = ""
    takes_configuration: bool = False
    configuration: str = ""
    do_not_map: bool = False
    targets: List[Target] = field(default_factory=list)
    status: str = ""
    reason: str = ""
    basis: str = ""
    source_class: str = ""
    data: List[dict] = field(default_factory=list, repr=False)
    steps: List[dict] = field(default_factory=list, repr=False)
    alternatives: List[dict] = field(default_factory=list, repr=False)

    @property
    def codes(self) -> List[str]:
        """The equipment-model codes of the targets, in order."""
        return [t.code for t in self.targets]


def _table(headers, rows) -> str:
    out = ["<table>", "<thead><tr>"]
    out += ["<th>%s</th>" % _html.escape(h) for h in headers]
    out.append("</tr></thead><tbody>")
    for row in rows:
        out.append("<tr>" + "".join("<td>%s</td>" % _html.escape(str(c)) for c in row) + "</tr>")
    out.append("</tbody></table>")
    return "".join(out)


class Mapping(dict):
    """A workspace's mapping, as `blockmap show --json` gives it (a dict).

    mapping["blocks"] lists each block with its components; in a notebook the
    mapping shows as a table, one row per component.
    """

    @property
    def blocks(self) -> list:
        return self["blocks"]

    def rows(self) -> list:
        """One (block, display name, model, configuration, component, equipment,
        component display) tuple per component, and one per block without."""
        rows = []
        for b in self["blocks"]:
            head = (b["name"], b["display_name"], b["model"], b["configuration"])
            if not b["components"]:
                rows.append(head + ("", "", ""))
            for c in b["components"]:
                rows.append(head + (c["name"], c["model"], c["display"]))
        return rows

    def _repr_html_(self) -> str:
        headers = ["Block", "Display Name", "Simulator Model", "Configuration", "Component",
                   "Equipment", "Component Display Name"]
        return _table(headers, self.rows())


class MapReport(dict):
    """What a mapping run did, as `blockmap map --json` gives it (a dict):
    "result", per block "created", "refreshed", "kept", "deleted", and "totals"."""

    @property
    def blocks(self) -> list:
        return self["blocks"]

    @property
    def totals(self) -> dict:
        return self["totals"]

    def _repr_html_(self) -> str:
        rows = [(b["block"], b["model"], ", ".join(b["created"]), ", ".join(b["refreshed"]),
                 ", ".join(b["kept"]), ", ".join(b["deleted"])) for b in self["blocks"]]
        return _table(["Block", "Model", "Created", "Refreshed", "Kept", "Deleted"], rows)
