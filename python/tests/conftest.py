"""Fixtures of the Python module's tests: the command beside the module (to
compare with), the sample cases, and workspaces made in temporary folders."""
import json
import os
import subprocess
from pathlib import Path

import pytest

import blockmap

CLI = os.environ.get("BLOCKMAP_CLI", "blockmap")
EXAMPLES = Path(os.environ.get("BLOCKMAP_EXAMPLES_DIR", Path(__file__).parents[2] / "examples"))
DWSIM = Path(os.environ.get("BLOCKMAP_DWSIM_SAMPLES_DIR",
                            Path(__file__).parents[3] / "shared" / "samples" / "dwsim"))
GAS_PLANT = EXAMPLES / "gas_plant.json"


def run_cli(*args, check=True):
    """Runs the blockmap command; its CompletedProcess (text)."""
    # The command is a program of its own: it needs no preloaded runtime.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    done = subprocess.run([CLI, *map(str, args)], capture_output=True, text=True, env=env)
    if check and done.returncode != 0:
        raise AssertionError(f"blockmap {' '.join(map(str, args))}: {done.returncode}\n"
                             f"{done.stderr}")
    return done


def cli_error(*args):
    """The one-line message of a failing command, without "blockmap: "."""
    done = run_cli(*args, check=False)
    assert done.returncode != 0, done.stdout
    line = done.stderr.strip().splitlines()[-1]
    assert line.startswith("blockmap: "), done.stderr
    return line[len("blockmap: "):]


def show_json(ws):
    return json.loads(run_cli("show", ws.path, "--json").stdout)


@pytest.fixture
def gas_ws(tmp_path):
    return blockmap.Workspace.create(tmp_path / "plant", GAS_PLANT)


@pytest.fixture
def mapped_gas_ws(gas_ws):
    gas_ws.map()
    return gas_ws


def write_case(path, blocks, streams=()):
    path.write_text(json.dumps({"blocks": list(blocks), "streams": list(streams)}))
    return path
