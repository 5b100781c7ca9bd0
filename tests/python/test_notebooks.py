"""The teaching notebooks in notebooks/: each runs from top to bottom without
an error, and each is kept in git without outputs."""
import pytest

from conftest import ROOT

nbformat = pytest.importorskip("nbformat")
nbclient = pytest.importorskip("nbclient")
pytest.importorskip("ipykernel")

NOTEBOOKS = ROOT / "notebooks"
PATHS = sorted(NOTEBOOKS.glob("*.ipynb"))


def test_the_four_notebooks_are_there():
    assert [p.name[:3] for p in PATHS] == ["01-", "02-", "03-", "04-"]


@pytest.mark.parametrize("path", PATHS, ids=[p.stem for p in PATHS])
def test_notebook_runs_and_is_kept_stripped(path):
    nb = nbformat.read(path, as_version=4)
    nbformat.validate(nb)
    for cell in nb.cells:
        if cell.cell_type == "code":
            assert cell.outputs == [] and cell.execution_count is None, \
                f"{path.name}: outputs kept in git (clear them before committing)"
    # Run where the notebook lies, as Jupyter does, or in another folder of
    # the source tree (as nbclient or a kernel started elsewhere may): the
    # notebook finds the example decks from any of them.
    folder = (NOTEBOOKS, ROOT, ROOT / "docs", NOTEBOOKS)[PATHS.index(path) % 4]
    client = nbclient.NotebookClient(nb, timeout=120, kernel_name="python3",
                                     resources={"metadata": {"path": str(folder)}})
    client.execute()         # raises CellExecutionError at the first cell that fails
    # No warning in red: a study's progress bar is a text bar where the
    # widget cannot work.
    for cell in nb.cells:
        for o in cell.get("outputs", []):
            assert "Warning" not in o.get("text", ""), f"{path.name}: {o.get('text')}"
    # Every picture drawn reached the notebook.
    assert any("image/png" in o.get("data", {}) for c in nb.cells if c.cell_type == "code"
               for o in c.outputs)
