"""Ctrl-C during a long ws.map(): the session stops after the batch in hand,
what was committed stays, and Python sees KeyboardInterrupt."""
import os
import signal
import subprocess
import sys

import pytest

import blockmap
from conftest import write_case

BLOCKS = 20000

# Says when the commit has passed its second batch, so at least one is saved.
CHILD = r"""
import sys, blockmap
def progress(phase, done, total):
    if phase == "Committing" and done >= 1000 and not progress.said:
        progress.said = True
        print("committing", flush=True)
progress.said = False
ws = blockmap.Workspace(sys.argv[1])
try:
    ws.map(progress=progress)
except KeyboardInterrupt as e:
    print("interrupted:", e, flush=True)
    sys.exit(130)
print("finished", flush=True)
"""


def test_ctrl_c_stops_a_long_map_between_batches(tmp_path):
    case = write_case(tmp_path / "case.json",
                      ({"name": f"V-{i}", "model": "FLASH2"} for i in range(BLOCKS)))
    ws = blockmap.Workspace.create(tmp_path / "ws", case)
    child = subprocess.Popen([sys.executable, "-c", CHILD, ws.path], stdout=subprocess.PIPE,
                             text=True, env=dict(os.environ))
    assert child.stdout.readline() == "committing\n"
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=300)
    assert child.returncode == 130, out
    line = out.strip().splitlines()[-1]
    saved = int(line.split("saved the mapping of ")[1].split(" of ")[0])
    assert f"of {BLOCKS} blocks" in line and 0 < saved < BLOCKS, line

    mapped = [b["name"] for b in ws.mapping().blocks if b["mapped"]]
    assert len(mapped) == saved
    # The workspace is whole and free: the next run maps what is left of a few blocks.
    rest = [f"V-{i}" for i in range(BLOCKS - 3, BLOCKS)]
    assert ws.map(blocks=rest).totals["created"] == 3


def test_progress_reaches_the_callback_and_its_exception_stops_the_run(gas_ws):
    calls = []
    gas_ws.map(progress=lambda phase, done, total: calls.append((phase, done, total)))
    assert {"Proposing", "Committing"} <= {phase for phase, _, _ in calls}
    assert all(0 <= done <= total for _, done, total in calls)

    class Enough(Exception):
        pass

    def stop(phase, done, total):
        raise Enough(phase)

    with pytest.raises(Enough):
        gas_ws.map(basis="Default", progress=stop)

    def reenter(phase, done, total):
        gas_ws.mapping()

    with pytest.raises(blockmap.Error, match="progress callback cannot call blockmap"):
        gas_ws.map(progress=reenter)
    # The workspace is free again afterwards.
    assert gas_ws.mapping()["blocks"]
