"""Failures raise blockmap.Error subclasses with the command's own one-line
messages; the writer lock holds against the module as against the command."""
import fcntl
import os
import threading
import time
from pathlib import Path

import pytest

import blockmap
from conftest import GAS_PLANT, cli_error, write_case


def damage_largest_record_file(ws):
    folder = Path(ws.path) / ws.project / ws.scenario
    victim = max(folder.iterdir(), key=lambda p: p.stat().st_size)
    victim.write_bytes(b"this is not a record file\n" * 64)


@pytest.mark.parametrize("make, call, command, error", [
    pytest.param(lambda tmp, ws: None,
                 lambda tmp, ws: blockmap.Workspace(tmp / "nowhere"),
                 lambda tmp, ws: ["show", tmp / "nowhere"],
                 blockmap.WorkspaceError, id="not-a-workspace"),
    pytest.param(lambda tmp, ws: (tmp / "bad.json").write_text('{"blocks": [{"name": "A"'),
                 lambda tmp, ws: blockmap.Workspace.create(tmp / "new", tmp / "bad.json"),
                 lambda tmp, ws: ["init", tmp / "new", "--case", tmp / "bad.json"],
                 blockmap.CaseFileError, id="bad-case-file"),
    pytest.param(lambda tmp, ws: damage_largest_record_file(ws),
                 lambda tmp, ws: ws.map(),
                 lambda tmp, ws: ["map", ws.path, "--yes"],
                 blockmap.DamagedFileError, id="damaged-record-file"),
    pytest.param(lambda tmp, ws: None,
                 lambda tmp, ws: ws.delete(["K-100", "NO-SUCH"]),
                 lambda tmp, ws: ["delete", ws.path, "K-100", "NO-SUCH"],
                 blockmap.UnknownBlockError, id="unknown-block"),
    pytest.param(lambda tmp, ws: None,
                 lambda tmp, ws: ws.map(basis="Whatever Is Cheapest"),
                 lambda tmp, ws: ["map", ws.path, "--yes", "--basis", "Whatever Is Cheapest"],
                 blockmap.UsageError, id="unknown-basis"),
])
def test_errors_carry_the_commands_message(tmp_path, mapped_gas_ws, make, call, command, error):
    make(tmp_path, mapped_gas_ws)
    with pytest.raises(error) as caught:
        call(tmp_path, mapped_gas_ws)
    assert isinstance(caught.value, blockmap.Error)
    assert str(caught.value) == cli_error(*command(tmp_path, mapped_gas_ws))


def test_a_failed_create_leaves_nothing(tmp_path):
    case = write_case(tmp_path / "case.json", [{"name": "A", "model": "FLASH2",
                                                "params": {"P": {"value": "x", "units": 3}}}])
    with pytest.raises(blockmap.CaseFileError, match="case.json"):
        blockmap.Workspace.create(tmp_path / "ws", case)
    assert not (tmp_path / "ws").exists()


@pytest.fixture
def held_lock(mapped_gas_ws):
    """The workspace's writer lock, held as another blockmap holds it."""
    fd = os.open(mapped_gas_ws.path, os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(fd, fcntl.LOCK_EX)
    yield fd
    os.close(fd)


def test_a_second_writer_fails_after_its_wait(mapped_gas_ws, held_lock):
    ws = mapped_gas_ws
    ws.wait = 0.2
    before = ws.mapping()  # reads take no lock
    for write in (lambda: ws.map(), lambda: ws.delete(all=True),
                  lambda: ws.reload(GAS_PLANT)):
        with pytest.raises(blockmap.WorkspaceBusyError, match="another blockmap is still writing"):
            write()
    assert ws.mapping() == before


def test_a_second_writer_waits_for_the_first(mapped_gas_ws, held_lock):
    ws = mapped_gas_ws
    ws.wait = 30
    release = threading.Timer(0.3, lambda: fcntl.flock(held_lock, fcntl.LOCK_UN))
    release.start()
    started = time.monotonic()
    assert ws.delete("K-100")["deleted"] == {"K-100": 1}
    assert time.monotonic() - started >= 0.25
    release.join()


def test_calls_run_without_the_gil(mapped_gas_ws, held_lock):
    # A writer waiting for the lock is inside the C++ call; Python threads
    # must go on meanwhile, and the one that releases the lock must run.
    ws = mapped_gas_ws
    ws.wait = 30
    done = threading.Event()
    worker = threading.Thread(target=lambda: (ws.map(), done.set()))
    worker.start()
    ticks = 0
    deadline = time.monotonic() + 0.3
    while time.monotonic() < deadline:
        ticks += 1
        time.sleep(0.01)
    assert not done.is_set()
    fcntl.flock(held_lock, fcntl.LOCK_UN)
    worker.join(60)
    assert done.is_set() and ticks > 5


def test_threads_take_turns_on_the_host(tmp_path, mapped_gas_ws):
    # The host layer is one state per process: calls from several threads
    # (on two workspaces) must not interleave inside it.
    other = blockmap.Workspace.create(tmp_path / "other", GAS_PLANT)
    expected = {mapped_gas_ws.path: mapped_gas_ws.mapping(), other.path: other.mapping()}
    failures = []

    def work(ws):
        try:
            for _ in range(4):
                assert ws.mapping() == expected[ws.path]
                ws.export()
        except Exception as e:  # reported by the main thread
            failures.append(e)

    threads = [threading.Thread(target=work, args=(ws,)) for ws in (mapped_gas_ws, other) * 2]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
