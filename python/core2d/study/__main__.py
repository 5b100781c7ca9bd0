"""`python3 -m core2d.study`: the command core2d-study."""

import os
import signal

# Ctrl-C before the command has anything to keep ends it at once and quietly,
# as in the script core2d-study.
signal.signal(signal.SIGINT, lambda *_: os._exit(130))

from core2d.study.cli import command  # noqa: E402

command()
