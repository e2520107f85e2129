"""The package as a user meets it: its version, help text and type stubs."""
import ast
import inspect
from pathlib import Path

import blockmap
from conftest import run_cli


def test_version_is_the_modules():
    assert run_cli("--version").stdout.strip() == f"blockmap {blockmap.__version__}"


def test_help_documents_every_call():
    text = inspect.getdoc(blockmap.Workspace)
    assert "writer" in text
    for name in ("create", "proposals", "map", "mapping", "explain", "export", "reload", "delete"):
        doc = inspect.getdoc(getattr(blockmap.Workspace, name))
        assert doc and len(doc.splitlines()) >= 2, name


def stub_tree():
    return ast.parse((Path(blockmap.__file__).parent / "__init__.pyi").read_text())


def test_stubs_name_what_the_package_has():
    tree = stub_tree()
    top = {n.name for n in tree.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
    top |= {t.target.id for t in tree.body if isinstance(t, ast.AnnAssign)}
    assert set(blockmap.__all__) <= top
    stub_ws = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Workspace")
    stubbed = {n.name for n in stub_ws.body if isinstance(n, ast.FunctionDef)}
    stubbed |= {n.target.id for n in stub_ws.body if isinstance(n, ast.AnnAssign)}
    public = {n for n in dir(blockmap.Workspace) if not n.startswith("_")}
    assert public == stubbed - {"__init__", "__fspath__"}
    assert (Path(blockmap.__file__).parent / "py.typed").exists()
