"""Journeys: a student's first lesson and a teacher's preparation of a class,
each a session from the first visit to its result, on a desktop (1366 px)
and on a phone (390 px).

After every step the page is checked as its user meets it: no sideways
scroll, the state the step should leave (the results of the deck shown,
KEFF as the native program gives it for that deck, the status line), where
the keyboard focus is (never the page's body after an action), and
axe-core's WCAG 2.2 AA rules (no serious or critical violation), the two
modal questions while they are open.  The focus, the width and axe are
noted at each step and reported together at the end of the journey, so that
one fault does not hide the next; a state that is not the one expected ends
the journey at once.  Screenshots of every step: build-web/artifacts/journeys.
"""
import base64
import re
import subprocess

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from web_helpers import (ARTIFACTS, ROOT, WCAG22_AA, address_deck, axe_violations, download, field, first_visit,
    focus_matches, focus_obscured, focused, mask_time, native_keff, node_rows, open_page, press, remove_button,
    run_native, set_deck, settled, sideways, state, tab_to, until, wait_checked, wait_current, wait_failed,
    wait_loaded)


class FeatureMissing(AssertionError):
    """A step's feature is not on the page yet (see PENDING)."""


# Steps whose feature is not on the page yet: name -> what is missing.  A
# journey with such a step is an expected failure while every other step of
# it passes; a step whose feature has come fails the journey until its name
# is taken off this list.
PENDING = {
}


def pending(*names):
    """The mark of a journey with steps of these features: an expected
    failure (strict, of FeatureMissing only) while any is pending."""
    waiting = [PENDING[n] for n in names if n in PENDING]
    if not waiting:
        return lambda f: f
    return pytest.mark.xfail(strict=True, raises=FeatureMissing, reason="not on the page yet: " + "; ".join(waiting))


SIZES = {1366: 768, 390: 844}
SMALL = (ROOT / "examples" / "small-core.dat").read_text()


class Journey:
    """A session on the page at one width, checked after every step."""

    def __init__(self, page, tmp_path, width, name):
        self.page, self.tmp, self.width, self.name = page, tmp_path, width, name
        self.problems = []   # (step, what): faults noted, reported at the end
        self.missing = []    # pending features found missing
        self.steps = 0
        self.step = "open"
        self.keffs = {}

    def keff(self, deck):
        """The native program's KEFF for `deck`, as the page prints it."""
        if deck not in self.keffs:
            self.keffs[deck] = native_keff(self.tmp, deck)
        return self.keffs[deck]

    def note(self, ok, what):
        if not ok:
            self.problems.append((self.step, what))
        return ok

    def feature(self, name, ok, what):
        """A check of a feature that may not be on the page yet; true when it
        holds."""
        if ok and name in PENDING:
            self.problems.append((self.step, "%s works now: take %r off PENDING" % (PENDING[name], name)))
        elif not ok:
            (self.missing if name in PENDING else self.problems).append((self.step, what))
        return ok

    def text(self):
        return self.page.execute_script("return core2d.editor.text")

    def check(self, step, focus, state_=None, status=None, deck=None, dialog=None):
        """The page after `step`: focus, a CSS selector the focused element
        matches (None: no action was taken, as after a load); state_, the
        results' data-state; status, a pattern of the status line; deck, the
        name the results give their deck; dialog, the id of the modal question
        that must be open."""
        self.step = step
        self.steps += 1
        p = self.page
        if state_ is not None:
            assert state(p) == state_, "%s: the results are %r" % (step, state(p))
            if state_ == "current":
                # The result belongs to the deck shown: its KEFF is the native
                # program's for the text in the editor, and it names the deck.
                assert p.find_element(By.ID, "keff").text == self.keff(self.text()), step
                if deck:
                    assert p.find_element(By.ID, "result-deck").text.startswith("Deck: %s, run at " % deck), step
        if status is not None:
            assert re.fullmatch(status, p.find_element(By.ID, "status").text), \
                "%s: status %r" % (step, p.find_element(By.ID, "status").text)
        if dialog:
            assert p.execute_script("return document.getElementById(arguments[0]).open", dialog), step
        over = sideways(p)
        self.note(over == 0, "scrolls sideways by %d px" % over)
        if focus is not None:
            where = focused(p)
            self.note(where != "body" and focus_matches(p, focus),
                      "the focus is on %s, not on %s" % (where, focus))
            hidden = focus_obscured(p)
            self.note(not hidden, "the focus on %s cannot be seen: %s" % (where, hidden))
        for v in axe_violations(p, WCAG22_AA):
            self.note(v.startswith("target-size: ") and self.only_under_the_bar(v), "axe: " + v)
        shots = ARTIFACTS / "journeys"
        shots.mkdir(parents=True, exist_ok=True)
        p.save_screenshot(str(shots / ("%s-%02d.png" % (self.name, self.steps))))

    def only_under_the_bar(self, violation):
        """Whether axe's small targets are small only because the run bar,
        which stays at the window's top, covers part of them where the page
        is scrolled to: each target, scrolled to the middle of the window, is
        no longer one (the scroll is put back)."""
        p = self.page
        at = p.execute_script("return window.scrollY")
        try:
            for target in violation.split(": ", 1)[1].split(", "):
                p.execute_script("document.querySelector(arguments[0]).scrollIntoView({block: 'center'})", target)
                if any(v.startswith("target-size: ") and target in v.split(": ", 1)[1].split(", ")
                       for v in axe_violations(p, WCAG22_AA)):
                    return False
            return True
        finally:
            p.execute_script("window.scrollTo(0, arguments[0])", at)

    def tab(self, selector, back=False):
        """Tab (Shift+Tab: back) to `selector`: every element on the way
        must be seen when it has the focus."""
        def seen(where):
            hidden = focus_obscured(self.page)
            self.note(not hidden, "Tab to %s: the focus on %s cannot be seen: %s" % (selector, where, hidden))
        self.step = "Tab to " + selector
        return tab_to(self.page, selector, back, each=seen)

    def done(self):
        if self.problems:
            # Each fault once, with the steps after which it was seen.
            seen = {}
            for step, what in self.problems:
                seen.setdefault(what, []).append(step)
            raise AssertionError("%d faults on the way:\n" % len(seen) +
                                 "\n".join("  %s\n    (after %s)" % (what, "; ".join(steps)) for what, steps in seen.items()))
        if self.missing:
            raise FeatureMissing("\n".join("after %s: %s" % s for s in self.missing))


@pytest.fixture(params=sorted(SIZES, reverse=True), ids=lambda w: "%dpx" % w)
def journey(request, browser, url, tmp_path):
    width = request.param
    browser.set_window_size(width, SIZES[width])
    first = browser.current_window_handle
    try:
        page = open_page(browser, url)
        assert page.execute_script("return window.innerWidth") == width
        name = re.sub(r"[^\w-]+", "-", request.node.name.replace("test_", "")).strip("-")
        yield Journey(page, tmp_path, width, name)
    finally:
        for handle in browser.window_handles:
            if handle != first:
                browser.switch_to.window(handle)
                browser.close()
        browser.switch_to.window(first)
        first_visit(browser, url)
        browser.set_window_size(1500, 1300)


def in_view(page, element):
    """Whether the element is wholly within the window."""
    return page.execute_script("""const r = arguments[0].getBoundingClientRect();
        return r.height > 0 && r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;""", element)


def output_bytes(page, tmp_path, deck):
    """Each output of the run shown against the native program's on `deck`
    (the processing time masked): the names of those that differ."""
    console, _, files = run_native(tmp_path, deck)
    native = dict(files, console=console)
    return [name for name in ("console", "core.out", "core.pla", "core.txt")
            if mask_time(download(page, name)) != mask_time(native[name])]


def native_report(tmp_path, deck):
    """The native program's report of a deck it cannot run (its standard
    error, without the program's name)."""
    _, err, _ = run_native(tmp_path, deck)
    assert err.startswith("core2d: "), err
    return err[len("core2d: "):].strip()


def type_in_editor(page, line, column, keys, click=True):
    """Puts the editor's cursor at `column` of `line` (from 1 and 0) with the
    keyboard (Ctrl+Home, Down, Home, Right) and types `keys`; click: the
    editor is clicked first (else it has the focus already)."""
    if click:
        press(page, page.find_element(By.CSS_SELECTOR, "#editor .cm-content"))
    chain = ActionChains(page).key_down(Keys.CONTROL).send_keys(Keys.HOME).key_up(Keys.CONTROL)
    for _ in range(line - 1):
        chain.send_keys(Keys.DOWN)
    chain.send_keys(Keys.HOME)
    for _ in range(column):
        chain.send_keys(Keys.RIGHT)
    chain.send_keys(*keys).perform()


def type_into(element, value):
    element.send_keys(Keys.CONTROL, "a")
    element.send_keys(value)


class Pointer:
    """A mouse button held down on a slider, moved along it as a hand moves
    it (through Chrome's input events: a WebDriver action chain ends its
    drag at the end of each perform).  Positions are fractions of the
    slider's track, 0 at its left end."""

    def __init__(self, page, element, at):
        self.page = page
        self.box = page.execute_script("const r = arguments[0].getBoundingClientRect();"
                                       "return [r.left, r.top + r.height / 2, r.width];", element)
        self.at = at

    def _event(self, kind, at, buttons):
        left, y, width = self.box
        self.page.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": kind, "x": left + 3 + at * (width - 6), "y": y, "button": "left", "buttons": buttons,
            "clickCount": 0 if kind == "mouseMoved" else 1})

    def __enter__(self):
        self._event("mouseMoved", self.at, 0)
        self._event("mousePressed", self.at, 1)
        return self

    def move(self, at):
        self.at = at
        self._event("mouseMoved", at, 1)

    def __exit__(self, *exc):
        self._event("mouseReleased", self.at, 0)


def slider(page, key):
    return page.find_element(By.CSS_SELECTOR, ".slider[data-field=%s]" % key)


def failing_run(j, step):
    """Run on a deck that cannot run: when the deck check finds a problem
    the page asks first (the question checked while open; Cancel, then Run
    anyway); the run fails with the native program's report, said to name
    the line; the cursor goes to that line."""
    p = j.page
    deck = j.text()
    report = native_report(j.tmp, deck)
    line = re.search(r"line (\d+)|core\.dat:(\d+):", report)
    line = line.group(1) or line.group(2)
    problem = p.execute_async_script("core2d.check(core2d.editor.text).then((c) => arguments[0]("
                                     "c.findings.some((f) => f.kind === 'problem')))")
    press(p, p.find_element(By.ID, "run"))
    if problem:
        # (A failed run before may still show: no wait_confirm, which would
        # take it for this run's.)
        until(p, lambda d: d.find_element(By.ID, "confirm").is_displayed())
        assert "line %s: problem" % line in p.find_element(By.ID, "confirm-findings").text
        j.check("asked to run with %s" % step, "#confirm-cancel", dialog="confirm")
        press(p, p.find_element(By.ID, "confirm-cancel"))
        j.check("not running with %s" % step, "#run")
        press(p, p.find_element(By.ID, "run"))
        until(p, lambda d: d.find_element(By.ID, "confirm").is_displayed())
        press(p, p.find_element(By.ID, "confirm-run"))
    wait_failed(p)
    box = p.find_element(By.ID, "deck-error").text
    assert report in box, (report, box)
    assert box.startswith("Line %s of core.dat " % line), box
    assert not p.find_element(By.ID, "keff").is_displayed()
    # Where the student looks, with the cursor on the line: a message naming
    # it in view (the stop's box, the failed results, the form's note).
    said = p.execute_script("""return ['deck-error', 'failure', 'form-note', 'status'].filter((id) => {
        const e = document.getElementById(id), r = e.getBoundingClientRect();
        return r.height > 0 && r.bottom > 0 && r.top < innerHeight && e.innerText.match(arguments[0]);
      });""", r"\b[Ll]ine %s\b|core\.dat:%s:" % (line, line))
    j.step = step
    j.note(said, "no message naming line %s in view" % line)
    j.check(step, ".cm-content", "failed", r"the run stopped( on line \d+ of \S+)? \(.+\): see the message under the deck")


@pending("trace-in-view", "compare-values")
def test_students_first_lesson(journey):
    j, p = journey, journey.page
    # The first line says what the page is and what to do, and is on screen.
    intro = p.find_element(By.ID, "intro")
    first = intro.find_element(By.TAG_NAME, "strong").text
    assert "KEFF" in first and "choose an example" in first and "press Run" in first
    assert in_view(p, intro)
    j.check("the first visit", None, "none")

    # An example run: KEFF in view with what it means; the outputs are the
    # program's bytes.
    press(p, p.find_element(By.ID, "run"))
    wait_current(p, settled)
    keff = float(p.find_element(By.ID, "keff").text)
    meaning = p.find_element(By.ID, "keff-meaning").text
    assert meaning.startswith("(supercritical;" if keff > 1 else "(subcritical;"), meaning
    assert in_view(p, p.find_element(By.CSS_SELECTOR, ".keff-line"))
    assert output_bytes(p, j.tmp, SMALL) == []
    j.check("running the example", "#run", "current", r"done in \d+\.\d\d s", "small-core.dat")

    # RCORE dragged slowly from end to end, then fast back: each position
    # runs, the newest shows; the slider keeps its size, the trace is in view.
    s = slider(p, "rcore")
    p.execute_script("arguments[0].scrollIntoView({block: 'center'})", s)
    size = s.rect
    shows = lambda d: d.find_element(By.ID, "legend-rcore").text == "RCORE = %s cm" % s.get_attribute("value")
    trace = p.find_element(By.ID, "trace")
    with Pointer(p, s, 0) as hand:
        for k in range(1, 7):
            hand.move(k / 6)
            wait_current(p, settled, shows)
        top = s.get_attribute("value")
        assert top == s.get_attribute("max"), (top, s.get_attribute("max"))
        # Still held: the student watches KEFF and the trace move.
        j.step = "dragging RCORE"
        j.feature("trace-in-view", in_view(p, trace) and in_view(p, s), "the trace is not in view beside the slider")
        j.check("dragging RCORE slowly to its top", ".slider[data-field=rcore]", "current",
                deck="small-core.dat (edited)")
    with Pointer(p, s, 1) as hand:
        for k in range(5, -1, -1):
            hand.move(k / 6)
    wait_current(p, settled, shows)
    assert s.get_attribute("value") == s.get_attribute("min")
    rcore = s.get_attribute("value")
    assert field(p, "rcore").get_attribute("value") == rcore
    assert j.text().split("\n")[1].split()[1] == rcore
    assert (s.rect["x"], s.rect["width"]) == (size["x"], size["width"]) and size["width"] >= 200
    # The trace of a radius in steps, from one node radius to the next: the
    # steps under both ends of the drag give the native program's KEFF there.
    steps = [(float(a.replace("below", "-inf")), float(b.replace("above", "inf")), k) for a, b, k in
             re.findall(r"(\S+) to (\S+): (\S+?)(?:;|$)", trace.get_attribute("aria-label").split("in steps", 1)[1])]
    assert len(steps) >= 3, steps
    for value in (rcore, top):
        deck = j.text().split("\n")
        deck[1] = deck[1].replace(" %s " % rcore, " %s " % value, 1)
        assert [k for a, b, k in steps if a <= float(value) <= b] == [j.keff("\n".join(deck))], (value, steps)
    j.check("dragging RCORE fast to its bottom", ".slider[data-field=rcore]", "current")

    # Pin, change the reflector, run, compare.
    pinned = p.find_element(By.ID, "keff").text
    press(p, p.find_element(By.ID, "pin"))
    assert p.find_element(By.ID, "compare-text").text.endswith("the next run is compared with this one.")
    j.check("pinning the run", "#pin", "current")
    rrefl = field(p, "rrefl")
    was = rrefl.get_attribute("value")
    type_into(rrefl, "50")
    until(p, lambda d: d.execute_script("return core2d.editor.text").split("\n")[1].split()[2] == "50")
    wait_checked(p)
    j.check("changing the reflector", "#field-rrefl", "stale")
    press(p, p.find_element(By.ID, "run"))
    wait_current(p, settled)
    now = p.find_element(By.ID, "keff").text
    assert p.find_element(By.CSS_SELECTOR, "[data-result=pinned-keff]").text == pinned
    assert p.find_element(By.CSS_SELECTOR, "[data-result=delta-pcm]").text == "%+.1f" % (
        (float(now) - float(pinned)) * 1e5)
    assert p.find_element(By.ID, "diff-map").is_displayed()
    said = [line for line in p.find_element(By.ID, "compare").text.split("\n")
            if "RREFL" in line and re.search(r"\b%s\b.*\b50\b" % re.escape(was), line)]
    j.feature("compare-values", said, "the comparison does not say that RREFL went from %s to 50" % was)
    j.check("comparing with the pinned run", "#run", "current")

    # Two nodes added (an absorber in the middle), run; both removed again.
    press(p, p.find_element(By.ID, "add-node"))
    until(p, lambda d: len(node_rows(d)) == 1)
    j.check("adding a node", "#add-node", "stale")
    press(p, p.find_element(By.ID, "add-node"))
    until(p, lambda d: len(node_rows(d)) == 2)
    for key, value in (("i", "5"), ("j", "5"), ("sigma", "0.2")):
        cell = p.find_elements(By.CSS_SELECTOR, "#nodes tbody tr")[1].find_element(
            By.CSS_SELECTOR, "input[data-field=%s]" % key)
        type_into(cell, value + Keys.TAB)
    try:
        until(p, lambda d: d.execute_script("return core2d.editor.text").split("\n")[10] == "5, 5, , 0.2 /", timeout=10)
    except Exception:
        print("DEBUG", repr(j.text()), node_rows(p), focused(p))
        raise
    wait_checked(p)
    press(p, p.find_element(By.ID, "run"))
    wait_current(p)
    j.check("running with an absorber node", "#run", "current")
    press(p, remove_button(p, 1))
    until(p, lambda d: len(node_rows(d)) == 1)
    j.check("removing a node", "#nodes tbody tr:last-child button", "stale")
    press(p, remove_button(p, 0))
    until(p, lambda d: len(node_rows(d)) == 0)
    assert j.text().split("\n")[7] == "0"
    j.check("removing the other node", "#add-node", "stale")

    # Three broken decks: each run fails with the program's report naming
    # the line, the cursor on it.
    good = j.text()
    type_in_editor(p, 2, 8, [Keys.DELETE, "O"])
    assert re.match(r"100\.0  \dO", j.text().split("\n")[1])
    failing_run(j, "a letter in a number")
    set_deck(p, good)
    wait_checked(p)
    type_into(field(p, "nmesh"), "101")
    until(p, lambda d: d.execute_script("return core2d.editor.text").split("\n")[1].split()[3] == "101")
    wait_checked(p)
    failing_run(j, "NMESH 101")
    lines = good.split("\n")
    set_deck(p, "\n".join(lines[:3] + lines[4:]))
    wait_checked(p)
    failing_run(j, "a deleted line")

    # Another example asks before it drops the edits: the question checked
    # while open; Keep leaves everything as it was.
    example = Select(p.find_element(By.ID, "example"))
    example.select_by_value("pwr-core.dat")
    until(p, lambda d: d.find_element(By.ID, "discard").is_displayed())
    j.check("asked to discard the edits", "#discard-no", dialog="discard")
    press(p, p.find_element(By.ID, "discard-no"))
    assert example.first_selected_option.get_attribute("value") == "small-core.dat"
    j.check("keeping the edits", "#example", "failed")
    j.done()


def test_students_lesson_with_the_keyboard_alone(journey):
    j, p = journey, journey.page
    # Run, from the top of the page.
    j.tab("#run")
    ActionChains(p).send_keys(Keys.ENTER).perform()
    wait_current(p, settled)
    j.check("Enter on Run", "#run", "current", r"done in \d+\.\d\d s", "small-core.dat")
    # The RCORE slider, on from Run: three steps right, each a run.
    j.tab(".slider[data-field=rcore]")
    s = slider(p, "rcore")
    before = s.get_attribute("value")
    for _ in range(3):
        ActionChains(p).send_keys(Keys.ARROW_RIGHT).perform()
    wait_current(p, settled, lambda d: field(d, "rcore").get_attribute("value") == s.get_attribute("value"))
    assert float(s.get_attribute("value")) > float(before)
    j.check("arrow keys on the RCORE slider", ".slider[data-field=rcore]", "current", deck="small-core.dat (edited)")
    # Pin with Space, then back to the slider: a step left is compared.
    j.tab("#pin")
    ActionChains(p).send_keys(Keys.SPACE).perform()
    until(p, lambda d: d.find_element(By.ID, "unpin").is_displayed())
    pinned = p.find_element(By.ID, "keff").text
    j.check("Space on Pin", "#pin", "current")
    j.tab(".slider[data-field=rcore]", back=True)
    ActionChains(p).send_keys(Keys.ARROW_LEFT).perform()
    wait_current(p, settled, lambda d: d.find_elements(By.CSS_SELECTOR, "[data-result=delta-pcm]"))
    now = p.find_element(By.ID, "keff").text
    assert p.find_element(By.CSS_SELECTOR, "[data-result=delta-pcm]").text == "%+.1f" % (
        (float(now) - float(pinned)) * 1e5)
    j.check("comparing after a step left", ".slider[data-field=rcore]", "current")
    # NMESH 101 typed: Run asks first; Escape answers no and gives the focus
    # back to Run; Run anyway (Shift+Tab from Cancel, Enter) fails.
    j.tab("#field-nmesh")
    ActionChains(p).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).send_keys("101").perform()
    until(p, lambda d: d.execute_script("return core2d.editor.text").split("\n")[1].split()[3] == "101")
    wait_checked(p)
    j.tab("#run", back=True)
    ActionChains(p).send_keys(Keys.ENTER).perform()
    until(p, lambda d: d.find_element(By.ID, "confirm").is_displayed())
    j.check("Enter on Run with NMESH 101", "#confirm-cancel", dialog="confirm")
    ActionChains(p).send_keys(Keys.ESCAPE).perform()
    until(p, lambda d: not d.find_element(By.ID, "confirm").is_displayed())
    j.check("Escape on the question", "#run", "stale")
    ActionChains(p).send_keys(Keys.ENTER).perform()
    until(p, lambda d: d.find_element(By.ID, "confirm").is_displayed())
    ActionChains(p).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).send_keys(Keys.ENTER).perform()
    wait_failed(p)
    assert p.find_element(By.ID, "deck-error").text.startswith("Line 2 of core.dat ")
    j.check("Run anyway", ".cm-content", "failed")
    # A letter typed into a number (NMESH as it was): the run fails and the
    # cursor is on the line.
    ActionChains(p).key_down(Keys.CONTROL).send_keys("z").key_up(Keys.CONTROL).perform()
    until(p, lambda d: d.execute_script("return core2d.editor.text").split("\n")[1].split()[3] != "101")
    type_in_editor(p, 2, 0, ["x"], click=False)
    # The check disables the form once the text does not read (a field of it
    # focused then loses the focus to the body): Tab on after it.
    wait_checked(p)
    j.tab("#run", back=True)
    ActionChains(p).send_keys(Keys.ENTER).perform()
    wait_failed(p)
    assert "line 2" in p.find_element(By.ID, "deck-error").text
    j.check("Enter on Run with a broken deck", ".cm-content", "failed")
    j.done()


def new_window(j, address):
    """The address opened in a new window of the journey's size, as a
    classmate would (nothing kept from before): the page loaded there."""
    j.page.switch_to.new_window("window")
    j.page.set_window_size(j.width, SIZES[j.width])
    return open_page(j.page, address)


def copy_address(j):
    """The page's address once it holds the deck in the editor (it follows
    the deck when the typing pauses), as a person copies it."""
    deck = j.text()
    until(j.page, lambda d: address_deck(d.current_url) == deck)
    return j.page.current_url


@pending("address", "reload")
def test_student_shares_the_address_and_reloads(journey):
    j, p = journey, journey.page
    type_into(field(p, "rcore"), "42")
    until(p, lambda d: d.execute_script("return core2d.editor.text").split("\n")[1].split()[1] == "42")
    wait_checked(p)
    press(p, p.find_element(By.ID, "run"))
    wait_current(p)
    deck, keff = j.text(), p.find_element(By.ID, "keff").text
    j.check("running an edited deck", "#run", "current")
    address = copy_address(j)
    home = p.current_window_handle
    if j.feature("address", "#" in address, "the address %s does not hold the deck" % address):
        new_window(j, address)
        j.feature("address", j.text() == deck, "the new window has another deck")
        press(p, p.find_element(By.ID, "run"))
        wait_current(p)
        assert p.find_element(By.ID, "keff").text == keff
        j.check("the address in a new window, run", "#run", "current")
        p.close()
        p.switch_to.window(home)
    p.refresh()
    wait_loaded(p)
    j.feature("reload", j.text() == deck, "a reload loses the deck")
    j.check("reloading", None)
    j.done()


# The teacher's three decks: a bare core (no reflector: RREFL = RCORE), the
# reflected core of the example, and an absorber node in the middle of it.
def bare(p):
    type_into(field(p, "rrefl"), field(p, "rcore").get_attribute("value"))


def absorber(p):
    press(p, p.find_element(By.ID, "add-node"))
    until(p, lambda d: len(node_rows(d)) == 1)
    for key, value in (("i", "5"), ("j", "5"), ("sigma", "0.2")):
        type_into(p.find_element(By.CSS_SELECTOR, "#nodes input[data-field=%s]" % key), value + Keys.TAB)


TEACHERS_DECKS = {"bare core": bare, "reflected core": lambda p: None, "absorber node": absorber}


@pending("address", "print")
def test_teacher_prepares_three_decks_links_and_a_report(journey):
    j, p = journey, journey.page
    home = p.current_window_handle
    links = {}
    for name, prepare in TEACHERS_DECKS.items():
        # The example as it comes: Revert, when there are edits.
        if p.find_element(By.ID, "revert").is_displayed():
            press(p, p.find_element(By.ID, "revert"))
            until(p, lambda d: d.find_element(By.ID, "discard").is_displayed())
            press(p, p.find_element(By.ID, "discard-yes"))
        until(p, lambda d: d.execute_script("return core2d.editor.text") == SMALL)
        prepare(p)
        wait_checked(p)
        press(p, p.find_element(By.ID, "run"))
        wait_current(p)
        links[name] = (copy_address(j), j.text(), p.find_element(By.ID, "keff").text)
        j.check("running the %s" % name, "#run", "current")
    assert len({deck for _, deck, _ in links.values()}) == 3
    assert len({keff for _, _, keff in links.values()}) == 3
    if j.feature("address", len({a for a, _, _ in links.values()}) == 3, "the three decks have one address"):
        for name, (address, deck, keff) in links.items():
            new_window(j, address)
            assert j.text() == deck, name
            press(p, p.find_element(By.ID, "run"))
            wait_current(p)
            assert p.find_element(By.ID, "keff").text == keff, name
            j.check("the link to the %s, run" % name, "#run", "current")
            p.close()
            p.switch_to.window(home)
    print_report(j, "small-core.dat (edited)")
    j.done()


# A4 less margins of 14 mm on each side, in CSS pixels.
A4_WIDTH = round((210 - 2 * 14) / 25.4 * 96)


def print_report(j, deck):
    """The results printed to PDF: one report (the deck named, KEFF once, no
    control) on at most two pages, and laid out at the paper's width
    nothing wider than it."""
    p = j.page
    keff = p.find_element(By.ID, "keff").text
    j.step = "printing"
    pdf = ARTIFACTS / "journeys" / ("%s.pdf" % j.name)
    pdf.write_bytes(base64.b64decode(p.execute_cdp_cmd("Page.printToPDF", {"preferCSSPageSize": True})["data"]))
    pages = int(re.search(r"^Pages: +(\d+)$", subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True,
                                                             check=True).stdout, re.M).group(1))
    text = " ".join(subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True,
                                   check=True).stdout.split())
    j.note(text.count("KEFF = %s" % keff) == 1, "KEFF = %s printed %d times" % (keff, text.count("KEFF = %s" % keff)))
    j.note(deck in text, "the printed report does not name its deck %s" % deck)
    controls = [c for c in ("Pin this run", "Output budget", "Video printing", "Add a node", "Check")
                if c in text]
    p.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    p.execute_cdp_cmd("Emulation.setScrollbarsHidden", {"hidden": True})
    p.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                      {"width": A4_WIDTH, "height": 1100, "deviceScaleFactor": 1, "mobile": False})
    try:
        wide = p.execute_script("""
            const W = document.documentElement.clientWidth;
            return [...document.querySelectorAll('body *')].filter((e) => e.getClientRects().length
              && e.getBoundingClientRect().right > W + 0.5).map((e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + (typeof e.className === 'string' && e.className ? '.' + e.className.split(' ')[0] : ''))
              .concat(document.documentElement.scrollWidth > W ? ['the page'] : []);""")
    finally:
        p.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        p.execute_cdp_cmd("Emulation.setScrollbarsHidden", {"hidden": False})
        p.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
    j.feature("print", pages <= 2 and not controls and not wide,
              "%d pages, with the controls %s; wider than the paper (%d px): %s" % (pages, controls, A4_WIDTH, wide[:8]))
