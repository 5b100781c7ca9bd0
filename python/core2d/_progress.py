"""Progress bars: tqdm's widget in a notebook where the widget works, its
text bar everywhere else.

tqdm's notebook bar needs ipywidgets 7 or later (the widget protocol it
speaks).  Without ipywidgets, tqdm.auto warns (TqdmWarning: IProgress not
found) in every cell that shows a bar; with an older ipywidgets (Debian's is
6), the widget's messages lack the state a notebook executor stores, and
`jupyter nbconvert --execute` aborts (KeyError: 'state').  Where the widget
cannot work, the text bar takes its place, without a warning.
"""

import sys


def in_notebook() -> bool:
    """Whether this is a Jupyter kernel (a notebook or a console on one)."""
    shell = sys.modules.get("IPython")
    shell = shell.get_ipython() if shell is not None and hasattr(shell, "get_ipython") else None
    return type(shell).__name__ == "ZMQInteractiveShell"


def widget_works() -> bool:
    """Whether tqdm's notebook widget can be shown here: a Jupyter kernel with
    ipywidgets 7 or later."""
    if not in_notebook():
        return False
    try:
        import ipywidgets
    except ImportError:
        return False
    try:
        major = int(str(getattr(ipywidgets, "__version__", "0")).split(".")[0])
    except ValueError:
        return False
    return major >= 7


def bar(**options):
    """A tqdm bar: the widget where it works; otherwise the text bar, on
    standard output in a notebook (where standard error is shown in red) and
    on standard error elsewhere."""
    if widget_works():
        from tqdm.notebook import tqdm
        return tqdm(**options)
    from tqdm.std import tqdm
    options.setdefault("file", sys.stdout if in_notebook() else sys.stderr)
    return tqdm(**options)
