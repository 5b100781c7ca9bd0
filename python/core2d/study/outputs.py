"""The files the command writes at the end (-o, --plot, --history): checked
before the first run, written whole or not at all."""

from __future__ import annotations

import os
import shutil
import stat
import tempfile
from pathlib import Path


class _WriteFailed(Exception):
    """A file of the command that could not be written once the runs were
    done; the message names the option and the file."""


class _Output:
    """A file the command writes at the end (-o, --plot, --history), checked
    before the first run.

    A regular file, or a name where there is nothing yet, is written whole
    under a temporary name in its directory and renamed to its name once
    complete: it is always either the old file or the whole new one.  A
    symbolic link is followed: its target is written so, and the link stays.
    Anything else (a device such as /dev/null, a FIFO) is written in place,
    as renaming over it would put a regular file where it was; the content is
    made in a scratch directory first, so that only a complete one is
    written to it."""

    def __init__(self, option, path):
        self.option = option
        self.path = os.fspath(path)
        self.target = os.path.realpath(self.path)
        self.scratch = None
        try:
            status = os.stat(self.target)
        except (FileNotFoundError, NotADirectoryError):
            status = None
        except OSError as error:
            raise ValueError(f"{option} {self.path}: {error.strerror}") from None
        if status is not None and stat.S_ISDIR(status.st_mode):
            raise ValueError(f"{option} {self.path}: is a directory")
        suffix = Path(self.path).suffix
        self.in_place = status is not None and not stat.S_ISREG(status.st_mode)
        # A file with content already there: an interrupted study, whose table
        # holds fewer rows than asked for, does not replace it (see beside()).
        self.holds_content = status is not None and stat.S_ISREG(status.st_mode) and status.st_size > 0
        if self.in_place:
            if not os.access(self.target, os.W_OK):
                raise ValueError(f"{option} {self.path}: cannot be written there (Permission denied)")
            self.scratch = tempfile.mkdtemp(prefix="core2d-study-")
            self.temporary = os.path.join(self.scratch, "content" + suffix)
            return
        folder, name = os.path.split(self.target)
        try:
            fd, self.temporary = tempfile.mkstemp(prefix=f".{name}.", suffix=suffix, dir=folder)
        except OSError as error:
            raise ValueError(f"{option} {self.path}: cannot be written there ({error.strerror})") from None
        os.close(fd)
        # mkstemp makes the file readable by its owner only; the result keeps
        # the mode of the file it replaces, or gets the mode of a file open()
        # makes.
        if status is not None:
            mode = stat.S_IMODE(status.st_mode)
        else:
            mask = os.umask(0o22)
            os.umask(mask)
            mode = 0o666 & ~mask
        os.chmod(self.temporary, mode)

    def write(self, draw):
        """Has `draw(path)` write the whole content under the temporary name,
        then renames it to its name (or copies it into the device or FIFO).
        _WriteFailed when the system refuses a write."""
        try:
            draw(self.temporary)
            if self.in_place:
                with open(self.temporary, "rb") as content, open(self.target, "wb") as device:
                    shutil.copyfileobj(content, device)
            else:
                os.replace(self.temporary, self.target)
        except OSError as error:
            raise _WriteFailed(f"{self.option} {self.path}: cannot be written "
                               f"({error.strerror or error})") from None

    def beside(self):
        """The output an interrupted study writes instead of this one when
        this one holds an earlier file: the same name with ".interrupted"
        before its suffix (keep.csv: keep.interrupted.csv), in the same
        folder, so that the earlier (perhaps complete) table stays.  An
        earlier interrupted file stays too: the next free name is taken
        (keep.interrupted-2.csv, keep.interrupted-3.csv, ...)."""
        stem, suffix = os.path.splitext(self.target)
        name, k = stem + ".interrupted" + suffix, 1
        while os.path.lexists(name):
            k += 1
            name = f"{stem}.interrupted-{k}{suffix}"
        return _Output(self.option, name)

    def discard(self):
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
        elif os.path.exists(self.temporary):
            os.unlink(self.temporary)
