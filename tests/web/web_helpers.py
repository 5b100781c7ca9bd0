"""What the page's tests share: driving the page (setting the deck, running,
waiting for its states), the native program to compare with, and decks.

Expected bytes come from the golden files of tests/e2e/golden (made by the
independent Python model), with the processing time masked, or from the
native program run on the same deck (CORE2D_BIN, or built here).
"""
import base64
import os
import pathlib
import re
import subprocess
import urllib.parse
import time
import zlib

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait


ROOT = pathlib.Path(__file__).resolve().parents[2]
GOLDEN = ROOT / "tests" / "e2e" / "golden"
ARTIFACTS = ROOT / "build-web" / "artifacts"
TIME = re.compile(r"Processing time = .{7} s ")


def mask_time(text):
    return TIME.sub("Processing time = MASKED s ", text)


def read_bytes_as_text(path):
    # One character per byte, as the page hands the outputs over.
    return path.read_bytes().decode("latin-1")


def with_method(deck, method):
    lines = deck.split("\n")
    values = lines[1].split()
    values[4] = method
    lines[1] = "  ".join(values)
    return "\n".join(lines)


# Seconds a wait on the page may take.  Generous: on a machine loaded by other
# builds a run or a check of a few milliseconds can take seconds.  A wait
# that the page answers with an error ends at once instead (`fail`).
PATIENCE = 120


def until(page, cond, fail=None, timeout=PATIENCE):
    """Waits for cond(page).  fail(page), when given, names what the page
    shows that makes the wait hopeless (a failed run, a deck's stop): the
    wait then fails at once with it."""
    def poll(d):
        reason = fail(d) if fail else None
        if reason:
            raise AssertionError("while waiting: " + reason)
        return cond(d)
    return WebDriverWait(page, timeout, poll_frequency=0.05).until(poll)


def first_visit(browser, address):
    """The page shown left (leaving, it keeps its deck) and the browser's
    storage for the origin of `address` emptied: the next page loaded from
    there opens as on a first visit, with no deck kept."""
    browser.get("about:blank")
    origin = "%s://%s" % urllib.parse.urlsplit(address)[:2]
    browser.execute_cdp_cmd("Storage.clearDataForOrigin", {"origin": origin, "storageTypes": "local_storage"})


def address_deck(address):
    """The deck a page's address holds in its fragment (None without one):
    "v1." and the deck's UTF-8 bytes, raw deflate, base64url unpadded."""
    code = urllib.parse.urlsplit(address).fragment
    if not code.startswith("v1."):
        return None
    # The data, then after a dot the deck's name (URI-encoded), if any.
    data = code[3:].split(".", 1)[0]
    return zlib.decompress(base64.urlsafe_b64decode(data + "=" * (-len(data) % 4)), -15).decode()


def open_page(browser, url):
    first_visit(browser, url)
    browser.get(url)
    return wait_loaded(browser)


def wait_loaded(browser):
    """Until the page (just loaded) shows its deck, checked, and its form."""
    until(browser, lambda d: d.execute_script(
        "return !!window.core2d && !!core2d.editor && core2d.editor.text.length > 0"
        " && document.querySelector('#deck-form [data-field=side]')?.value !== ''"
        " && document.getElementById('deck-panel').dataset.check === 'current'"))
    return browser


RUN = """
const [deck, options, done] = arguments;
core2d.run(deck, options).then(
  (r) => done({ok: true, keff: r.keff, outputs: r.outputs, history: r.history, reactivity: r.reactivity,
               power: r.power, averageFlux: r.averageFlux, peakingFactor: r.peakingFactor,
               spectralRadius: r.spectralRadius, optimalOmega: r.optimalOmega, deck: r.deck}),
  (e) => done({ok: false, report: e.message, outputs: e.outputs, stopped: e.stopped,
               stop: {kind: e.kind, file: e.file, line: e.line, record: e.record, value: e.value,
                      text: e.text, lineText: e.lineText, report: e.report}}));
"""


def run_in_page(driver, deck, video=False, **options):
    return driver.execute_async_script(RUN, deck, dict(options, video=video))


def check_named_figures(r, out):
    """The run's named fields against the records of its core.out."""
    final = re.search(r"External Iteration number = .{5} Keff = (.{12})\r\n", out)
    assert "%12.9f" % r["keff"] == final.group(1)
    assert " %.9f\r\n" % r["reactivity"] in out.split("Reactivity =")[1]
    assert re.search(r"Total Thermal Power = +%s W" % re.escape("%.7E" % r["power"]), out)
    assert re.search(r"Average Flux = +%s n" % re.escape("%.7E" % r["averageFlux"]), out)
    assert re.search(r"Radial Peaking Factor = +%.9f\r\n" % r["peakingFactor"], out)
    sprad = re.search(r"spectral radius = +(\S+)\r\n", out)
    omeopt = re.search(r"Optimal Overrelaxation Parameter = +(\S+)\r\n", out)
    if sprad:
        assert "%.9f" % r["spectralRadius"] == sprad.group(1)
        assert "%.9f" % r["optimalOmega"] == omeopt.group(1)
    else:
        assert r["spectralRadius"] is None and r["optimalOmega"] is None
    # One history entry per outer iteration: its KEFF as the progress record
    # prints it, and the inner solve's sweeps (the last, converged one has no
    # progress record).
    blocks = re.split(r"  External Iteration n\. +\d+ Keff = +(\S+)\r\n", out.split("External Iteration number")[0])
    keffs, inner = blocks[1::2], blocks[0:-1:2]
    assert [h["iext"] for h in r["history"]] == list(range(1, len(keffs) + 1))
    assert ["%.9f" % h["keff"] for h in r["history"]] == keffs
    assert [h["sweeps"] for h in r["history"]] == [b.count("Internal Iteration") + 1 for b in inner]
    assert all(h["errmax"] < 1.0 and not h["capped"] for h in r["history"])
    assert abs(r["history"][0]["dkeff"] - abs(r["history"][0]["keff"] - 1.0)) < 1e-15


def run_native(tmp_path, deck, answer=b"0\n"):
    """The native program on `deck` in an empty directory: its console,
    standard error and output files."""
    (tmp_path / "core.dat").write_text(deck)
    for name in ("core.out", "core.pla", "core.txt"):
        (tmp_path / name).unlink(missing_ok=True)
    p = subprocess.run([str(native_program())], cwd=tmp_path, input=answer, capture_output=True, timeout=600)
    files = {name: read_bytes_as_text(tmp_path / name) for name in ("core.out", "core.pla", "core.txt")
             if (tmp_path / name).exists()}
    return p.stdout.decode("latin-1"), p.stderr.decode("latin-1"), files


# small-core.dat with SOR at OMEGA 1.9999: the check calls it a tolerance
# problem; the first inner solve never converges and fills core.out.
def non_converging_deck():
    deck = (ROOT / "examples" / "small-core.dat").read_text().split("\n")
    values = deck[1].split()
    values[4:6] = ["3", "1.9999"]
    deck[1] = "  ".join(values)
    return "\n".join(deck)


def long_non_converging_deck():
    """The 100 x 100 example with SOR at OMEGA 1.9999: its first inner solve
    runs on for minutes, writing some ten megabytes of core.out a second, so
    that a Stop lands long before the page's output budget is spent."""
    deck = (ROOT / "examples" / "pwr100-sor.dat").read_text().split("\n")
    values = deck[1].split()
    values[4:6] = ["3", "1.9999"]
    deck[1] = "  ".join(values)
    return "\n".join(deck)


def open_options(page):
    """Opens the Options disclosure (video printing, the output budget), as a user does."""
    if not page.find_element(By.ID, "options").get_attribute("open"):
        page.find_element(By.CSS_SELECTOR, "#options > summary").click()


def set_budget(page, mib):
    open_options(page)
    # Typed over what is there (clear() may race with the page filling in its default).
    page.find_element(By.ID, "budget").send_keys(Keys.CONTROL, "a")
    page.find_element(By.ID, "budget").send_keys(mib)


def native_prefix(tmp_path, deck, size):
    """The console and the first `size` bytes of core.out of the native
    program on a deck that runs on: the program is ended once it has written
    them (and at least one byte of core.out, the console's question before)."""
    (tmp_path / "core.dat").write_text(deck)
    out = tmp_path / "core.out"
    proc = subprocess.Popen([str(native_program())], cwd=tmp_path, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    proc.stdin.write(b"0\n")
    proc.stdin.close()
    try:
        while not (out.exists() and out.stat().st_size >= max(size, 1)):
            assert proc.poll() is None, "the native run ended before core.out held %d bytes" % size
            time.sleep(0.02)
    finally:
        proc.kill()
        console = proc.stdout.read().decode("latin-1")
        proc.wait()
    return console, out.read_bytes()[:size].decode("latin-1")


def download(page, output):
    """The bytes behind the page's download link of one output."""
    return page.execute_async_script("""
        const done = arguments[1];
        fetch(document.querySelector(`#downloads a[data-output="${arguments[0]}"]`).href)
          .then((r) => r.arrayBuffer()).then((b) => {
            let s = ""; const u = new Uint8Array(b);
            for (let i = 0; i < u.length; i += 8192) s += String.fromCharCode(...u.subarray(i, i + 8192));
            done(s);
          });""", output)


def save_downloads(page, folder):
    """Files the page saves go to `folder` (made here)."""
    folder.mkdir(exist_ok=True)
    page.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(folder)})
    return folder


def downloaded(page, folder, label, name):
    """Presses (by keyboard) the button named `label`; the file `name` it saves."""
    button = page.find_element(By.CSS_SELECTOR, "button[aria-label='%s']" % label)
    button.send_keys(Keys.ENTER)
    path = folder / name
    deadline = time.time() + PATIENCE
    while not path.exists() and time.time() < deadline:
        time.sleep(0.05)
    assert path.exists(), sorted(p.name for p in folder.iterdir())
    return path.read_bytes()


def set_deck(page, deck):
    page.execute_script("core2d.editor.text = arguments[0];", deck)


def state(page):
    return page.find_element(By.ID, "results").get_attribute("data-state")


def run_failed(page):
    """What the page shows when its run failed (None while it has not)."""
    if state(page) == "failed":
        return "the run failed: " + page.find_element(By.ID, "deck-error").get_attribute("textContent")
    return None


def wait_checked(page):
    """Until the findings, the form and the deck's stop shown are those of the
    text in the editor."""
    until(page, lambda d: d.find_element(By.ID, "deck-panel").get_attribute("data-check") == "current")


def wait_current(page, *also):
    """Until the results shown are those of the deck in the editor (and the
    conditions `also` hold); a failed run ends the wait at once."""
    until(page, lambda d: state(d) == "current" and all(c(d) for c in also), fail=run_failed)


def wait_failed(page):
    until(page, lambda d: state(d) == "failed")


def wait_status(page, cond, fail=None):
    until(page, lambda d: cond(d.find_element(By.ID, "status").text), fail=fail)


def wait_confirm(page):
    """Until the page asks whether to run a deck with a problem (a run that
    starts without asking, and fails, ends the wait at once)."""
    until(page, lambda d: d.find_element(By.ID, "confirm").is_displayed(), fail=run_failed)


def run_anyway(page):
    """Run, and answer the question the page asks for a deck with a problem."""
    page.find_element(By.ID, "run").click()
    wait_confirm(page)
    page.find_element(By.ID, "confirm-run").click()


def native_program():
    """The native core2d to compare the NMESH 100 decks with: CORE2D_BIN,
    the test build of tools/test.sh, or one built here."""
    given = os.environ.get("CORE2D_BIN")
    if given:
        return pathlib.Path(given).resolve()
    for candidate in (ROOT / "build-test" / "core2d", ROOT / "build" / "core2d"):
        if candidate.exists():
            return candidate
    build = ROOT / "build-web" / "native"
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                    "-DCORE2D_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "-j2", "--target", "core2d"], check=True,
                   stdout=subprocess.DEVNULL)
    return build / "core2d"


def native_keff(tmp_path, deck):
    _, _, files = run_native(tmp_path, deck)
    return re.search(r"External Iteration number = .{5} Keff = (.{12})", files["core.out"]).group(1).strip()


def native_check(tmp_path, deck):
    """The findings of the native program's --check, one per line."""
    (tmp_path / "core.dat").write_text(deck)
    p = subprocess.run([str(native_program()), "--check"], cwd=tmp_path, capture_output=True, text=True)
    return [line for line in (p.stdout + p.stderr).splitlines() if re.match(r"core\.dat(:\d+)?: (problem|note) ", line)]


def field(page, key):
    return page.find_element(By.CSS_SELECTOR, "#deck-form .control [data-field=%s]" % key)


def wait_form(page, key, value):
    until(page, lambda d: field(d, key).get_attribute("value") == value)


def move_slider(page, key, value):
    page.execute_script("""
        const s = document.querySelector(`.slider[data-field=${arguments[0]}]`);
        s.value = arguments[1]; s.dispatchEvent(new Event('input'));""", key, value)


def settled(page):
    """The results drawn whole (while a slider moves, only KEFF and the map are)."""
    return "settling" not in page.find_element(By.ID, "result-body").get_attribute("class")


AXE = """
const [tags, done] = arguments;
axe.run(document, {runOnly: tags}).then((r) => done(
  r.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
   .map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "))));
"""
# The rules of WCAG 2.2 at levels A and AA (those of 2.0 and 2.1 included).
WCAG22_AA = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"]


def axe_violations(page, tags=("wcag2a", "wcag2aa", "best-practice")):
    """axe-core's serious and critical violations on the page as it is, by
    rule and element; tags: the rule sets to run."""
    if not page.execute_script("return !!window.axe"):
        page.execute_script((ROOT / "build-web" / "npm" / "node_modules" / "axe-core" / "axe.min.js").read_text())
    return page.execute_async_script(AXE, list(tags))


def sideways(page):
    """How far the page is wider than the window (0: no sideways scroll)."""
    return page.execute_script("return Math.max(0, document.documentElement.scrollWidth - window.innerWidth)")


# The element that has the keyboard focus, named for a message.
FOCUSED = """
const e = document.activeElement;
if (!e || e === document.body) return "body";
return e.tagName.toLowerCase() + (e.id ? "#" + e.id : "") + (e.dataset.field ? `[data-field=${e.dataset.field}]` : "") +
  (e.tagName === "A" ? `("${e.textContent.trim().slice(0, 40)}")` : "") +
  (e.className && typeof e.className === "string" ? "." + e.className.trim().split(/\\s+/).join(".") : "");
"""


def focused(page):
    return page.execute_script(FOCUSED)


def focus_matches(page, selector):
    return page.execute_script("return !!document.activeElement && document.activeElement.matches(arguments[0])", selector)


# Whether the focused element can be seen: "" when some of it is in the
# window and not under other content (a bar that stays in view, a dialog),
# else what hides it.
OBSCURED = """
const e = document.activeElement;
if (!e || e === document.body) return "";
const r = e.getBoundingClientRect();
const left = Math.max(r.left, 0), right = Math.min(r.right, innerWidth);
const top = Math.max(r.top, 0), bottom = Math.min(r.bottom, innerHeight);
if (right - left < 1 || bottom - top < 1) return "out of view";
let over = null;
for (let i = 1; i < 6; ++i) for (let k = 1; k < 6; ++k) {
  const x = left + (right - left) * i / 6, y = top + (bottom - top) * k / 6;
  const hit = document.elementFromPoint(x, y);
  if (!hit || e.contains(hit) || hit.contains(e)) return "";
  over = hit;
}
return "under " + over.tagName.toLowerCase() + (over.id ? "#" + over.id : "") +
  (over.closest("[id]") ? " in #" + over.closest("[id]").id : "");
"""


def focus_obscured(page):
    return page.execute_script(OBSCURED)


def press(page, element):
    """A click as a person makes it: the element scrolled to the middle of
    the window first (a click at the window's edge may land on the bar that
    stays in view over it)."""
    page.execute_script("arguments[0].scrollIntoView({block: 'center', inline: 'nearest'})", element)
    element.click()


def tab_to(page, selector, back=False, limit=150, each=None):
    """Presses Tab (Shift+Tab: back) until the focus is on `selector`, as a
    keyboard user gets there; the number of presses.  The focus may never
    fall to the page's body on the way; each(where), when given, is called
    after every press with the element focused."""
    path = []
    for n in range(1, limit + 1):
        if back:
            ActionChains(page).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        else:
            ActionChains(page).send_keys(Keys.TAB).perform()
        where = focused(page)
        assert where != "body", "Tab #%d left the focus on the page's body (after %s)" % (n, " ".join(path))
        path.append(where)
        if each:
            each(where)
        if focus_matches(page, selector):
            return n
    raise AssertionError("%s not reached in %d presses of Tab" % (selector, limit))


def node_rows(page):
    """The node table as it shows: each row's I and J."""
    return page.execute_script("""return [...document.querySelectorAll('#nodes tbody tr')].map((tr) =>
        [tr.querySelector('[data-field=i]').value, tr.querySelector('[data-field=j]').value].join(','))""")


def remove_button(page, row):
    return page.find_elements(By.CSS_SELECTOR, "#nodes tbody tr")[row].find_element(By.TAG_NAME, "button")
