"""What a study is asked for, checked before any run: the base deck (a Deck,
a deck text or a path) and the deck check, the deck values a study may
change and their values, the inner methods by number or name, and the caps
of one run."""

from __future__ import annotations

import math
import os

import numpy as np

import core2d


# Caps of one run in a study.  The program's own caps (10,000,000 sweeps per
# inner solve, 100,000 outer iterations) let one bad OMEGA run for hours; a
# well-behaved deck needs a few hundred sweeps per solve and a few hundred
# outer iterations.
MAX_INNER = 200_000
MAX_OUTER = 10_000

# Deck values a study may change, with their type: the values of a Deck, from
# the library's schema of the deck.
_FIELDS = {f.key: f for f in core2d.deck.VALUE_FIELDS}
FLOAT_VALUES = tuple(key for key, f in _FIELDS.items() if f.kind == "real")
INT_VALUES = tuple(key for key, f in _FIELDS.items() if f.kind == "integer")
# The inner methods, from the library's method table: each by its name
# lower-cased, and by its title ("gauss-seidel") and "gs" as well.
_METHODS = {m.number: m for m in core2d.methods()}
METHOD_NAMES = {number: m.name.lower() for number, m in _METHODS.items()}
_METHOD_NUMBERS = {m.title.lower(): number for number, m in _METHODS.items()}
_METHOD_NUMBERS.update({name: number for number, name in METHOD_NAMES.items()})
_METHOD_NUMBERS["gs"] = _METHOD_NUMBERS["gseid"]
# The methods that relax with OMEGA, and the one that reports the optimal
# OMEGA of the deck (the Jacobi run).
OMEGA_METHODS = tuple(number for number, m in _METHODS.items() if m.uses_omega)
_REPORTS_OMEGA = next(number for number, m in _METHODS.items() if m.reports_spectral_radius)


def _method_list(numbers) -> str:
    """"SOR (3) and LOR (4)": the methods' titles with their numbers."""
    names = [f"{_METHODS[n].title} ({n})" for n in numbers]
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


# OMEGA where over-relaxation converges, from the deck's schema.
OMEGA_RANGE = _FIELDS["omega"].range


def _as_deck(deck) -> "core2d.Deck":
    """A Deck from a Deck, a deck text (a string with a line end) or a path."""
    if isinstance(deck, core2d.Deck):
        return deck
    if isinstance(deck, str) and "\n" in deck:
        return core2d.Deck.parse(deck)
    return core2d.Deck.read(os.fspath(deck))


class DeckProblem(ValueError):
    """The base deck of a study has a problem finding of the deck check
    (``Deck.check()``, the findings of ``core2d --check``), so the study made
    no run.  ``check`` is the DeckCheck; the message holds its text."""

    def __init__(self, check):
        count = len(check.problems)
        super().__init__(f"the deck check finds {count} problem{'' if count == 1 else 's'} in the deck "
                         f"(force=True runs the study anyway):\n{str(check).rstrip()}")
        self.check = check


def _refuse_problems(base, force) -> None:
    """Checks the base deck of a study once, before any run: DeckProblem when
    the check finds a problem, unless `force`."""
    if force:
        return
    found = base.check()
    if found.problems:
        raise DeckProblem(found)


def _method_number(value) -> int:
    if isinstance(value, str):
        key = value.strip().lower()
        if key in _METHOD_NUMBERS:
            return _METHOD_NUMBERS[key]
        try:
            value = int(key)
        except ValueError:
            raise ValueError(f"unknown method {value!r}: give {min(_METHODS)} to {max(_METHODS)} or one of "
                             f"{', '.join(METHOD_NAMES.values())}") from None
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)) or int(value) not in _METHODS:
        raise ValueError(f"METHOD must be {min(_METHODS)} to {max(_METHODS)} "
                         f"({', '.join(METHOD_NAMES.values())}), not {value!r}")
    return int(value)


def _omega_method(value) -> int:
    """The number of a method that relaxes with OMEGA, given by number or
    name; a ValueError for any other method."""
    number = _method_number(value)
    if number not in OMEGA_METHODS:
        raise ValueError(f"OMEGA is used by {_method_list(OMEGA_METHODS)} only, not by "
                         f"{METHOD_NAMES[number]} ({number})")
    return number


def _deck_value(name: str, value):
    """One value of an axis, converted to the deck's type and checked."""
    if name == "method":
        return _method_number(value)
    field = _FIELDS[name]
    if field.kind == "integer":
        # A whole number within the range where a run with it is meaningful
        # (NMESH 1 to 100: beyond the arrays the program stops).
        try:
            number = float(value)
        except (TypeError, ValueError):
            raise ValueError(f"{field.name} must be a whole number, not {value!r}") from None
        if not number.is_integer() or number not in field.range:
            r = field.range
            raise ValueError(f"{field.name} must be a whole number from {r.lower:g} to {r.upper:g}, "
                             f"not {value!r}")
        return int(number)
    try:
        number = float(value)
    except (TypeError, ValueError):
        raise ValueError(f"{name.upper()} must be a number, not {value!r}") from None
    if not math.isfinite(number):
        raise ValueError(f"{name.upper()} must be finite, not {value!r}")
    return number


def _check_name(name: str, allowed=FLOAT_VALUES + INT_VALUES) -> str:
    key = name.lower()
    if key not in allowed:
        raise ValueError(f"unknown deck value {name!r}: a study can change "
                         f"{', '.join(allowed)}")
    return key


def _axes(axes: dict) -> dict:
    """Checks the axes of a scan and converts their values, before any run."""
    checked = {}
    for name, values in axes.items():
        key = _check_name(name)
        if isinstance(values, (str, bytes)) or not hasattr(values, "__iter__"):
            values = [values]
        values = [_deck_value(key, v) for v in values]
        if not values:
            raise ValueError(f"the axis {name} has no values")
        checked[key] = values
    return checked


def _caps(max_inner, max_outer):
    for name, cap in (("max_inner", max_inner), ("max_outer", max_outer)):
        if isinstance(cap, bool) or not isinstance(cap, (int, np.integer)) or cap < 1:
            raise ValueError(f"{name} must be a positive whole number, not {cap!r}")
    return int(max_inner), int(max_outer)
