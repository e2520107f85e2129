"""Type stubs of the blockmap package."""
import os
from typing import Any, Callable, Dict, Iterable, List, Optional, Union

PathLike = Union[str, "os.PathLike[str]"]

__version__: str
__all__: List[str]

class Error(Exception): ...
class UsageError(Error, ValueError): ...
class WorkspaceError(Error): ...
class DamagedFileError(Error): ...
class WorkspaceBusyError(Error): ...
class CaseFileError(Error): ...
class UnknownBlockError(Error, LookupError): ...
class StoreError(Error): ...
class ProposalError(Error, ValueError): ...
class NothingToMapError(Error): ...

class Target:
    code: str
    name: str
    display: str
    description: str
    def __init__(
        self, code: str, name: str = ..., display: str = ..., description: str = ...
    ) -> None: ...

class Proposal:
    block: str
    display_name: str
    model: str
    takes_configuration: bool
    configuration: str
    do_not_map: bool
    targets: List[Target]
    status: str
    reason: str
    basis: str
    source_class: str
    data: List[Dict[str, Any]]
    steps: List[Dict[str, Any]]
    alternatives: List[Dict[str, Any]]
    def __init__(
        self,
        block: str,
        display_name: str = ...,
        model: str = ...,
        takes_configuration: bool = ...,
        configuration: str = ...,
        do_not_map: bool = ...,
        targets: List[Target] = ...,
        status: str = ...,
        reason: str = ...,
        basis: str = ...,
        source_class: str = ...,
        data: List[Dict[str, Any]] = ...,
        steps: List[Dict[str, Any]] = ...,
        alternatives: List[Dict[str, Any]] = ...,
    ) -> None: ...
    @property
    def codes(self) -> List[str]: ...

class Mapping(Dict[str, Any]):
    @property
    def blocks(self) -> List[Dict[str, Any]]: ...
    def rows(self) -> List[tuple]: ...
    def _repr_html_(self) -> str: ...

class MapReport(Dict[str, Any]):
    @property
    def blocks(self) -> List[Dict[str, Any]]: ...
    @property
    def totals(self) -> Dict[str, int]: ...
    def _repr_html_(self) -> str: ...

def codes(pattern: Optional[str] = ..., workspace: Optional[PathLike] = ...) -> List[Dict[str, Any]]: ...

Blocks = Union[str, Iterable[str], None]

class Workspace:
    wait: float
    def __init__(self, path: PathLike, wait: float = ...) -> None: ...
    @staticmethod
    def create(
        path: PathLike,
        case: PathLike,
        project: str = ...,
        scenario: str = ...,
        wait: float = ...,
    ) -> Workspace: ...
    @property
    def path(self) -> str: ...
    @property
    def project(self) -> str: ...
    @property
    def scenario(self) -> str: ...
    def proposals(self, basis: str = ..., blocks: Blocks = ...) -> List[Proposal]: ...
    def map(
        self,
        proposals: Optional[Iterable[Proposal]] = ...,
        basis: Optional[str] = ...,
        blocks: Blocks = ...,
        size: bool = ...,
        evaluate: bool = ...,
        dry_run: bool = ...,
        progress: Optional[Callable[[str, int, int], Any]] = ...,
    ) -> MapReport: ...
    def mapping(self) -> Mapping: ...
    def explain(self, block: str, basis: Optional[str] = ...) -> Dict[str, Any]: ...
    def export(
        self, path: Optional[PathLike] = ..., format: Optional[str] = ..., raw: bool = ...
    ) -> Optional[str]: ...
    def reload(self, case: PathLike, dry_run: bool = ..., repremap: bool = ...) -> Dict[str, Any]: ...
    def delete(self, blocks: Blocks = ..., all: bool = ...) -> Dict[str, Any]: ...
    def __fspath__(self) -> str: ...
