"""core2d in a real browser: the static site built by tools/web.sh, served
from 127.0.0.1 by the test itself, driven in headless Chromium by Selenium.

Expected bytes come from the golden files of tests/e2e/golden (made by the
independent Python model), with the processing time masked, or from the
native program run on the same deck (CORE2D_BIN, or built here).  The site is
served cross-origin isolated, as tools/web.sh serve serves it, and once plain.

Run: python3 -m pytest tests/web   (CORE2D_WEB_SITE=DIR uses a site already
built; otherwise it is built into build-web/test-site).
"""
import functools
import http.server
import os
import pathlib
import re
import subprocess
import threading
import time
import hashlib
import json

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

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


@pytest.fixture(scope="session")
def site():
    given = os.environ.get("CORE2D_WEB_SITE")
    if given:
        return pathlib.Path(given).resolve()
    out = ROOT / "build-web" / "test-site"
    subprocess.run(["bash", str(ROOT / "tools" / "web.sh"), "build", str(out)], check=True)
    return out


def serve(site, isolated):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def end_headers(self):
            if isolated:
                # As tools/web.sh serve sends them: the page may share memory with its workers.
                self.send_header("Cross-Origin-Opener-Policy", "same-origin")
                self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            super().end_headers()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=str(site)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


@pytest.fixture(scope="session")
def url(site):
    server = serve(site, isolated=True)
    yield "http://127.0.0.1:%d/" % server.server_address[1]
    server.shutdown()


@pytest.fixture(scope="session")
def plain_url(site):
    server = serve(site, isolated=False)
    yield "http://127.0.0.1:%d/" % server.server_address[1]
    server.shutdown()


@pytest.fixture(scope="session")
def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1500,1300",
                "--disable-dev-shm-usage"):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(300)
    yield driver
    driver.quit()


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


def open_page(browser, url):
    browser.get(url)
    until(browser, lambda d: d.execute_script(
        "return !!window.core2d && !!core2d.editor && core2d.editor.text.length > 0"
        " && document.querySelector('#deck-form [data-field=side]')?.value !== ''"
        " && document.getElementById('deck-panel').dataset.check === 'current'"))
    return browser


@pytest.fixture
def page(browser, url):
    return open_page(browser, url)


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


def test_site_is_static_and_small(site):
    names = {p.name for p in site.iterdir()}
    assert {"index.html", "app.js", "worker.js", "style.css", "core2d.js", "core2d.wasm",
            "guide.html"} <= names
    size = sum(p.stat().st_size for p in site.rglob("*") if p.is_file())
    assert size < 3 * 1024 * 1024, size
    # Nothing is fetched from elsewhere: no absolute URL in the page's files.
    for name in ("index.html", "app.js", "worker.js", "guide.html"):
        assert not re.search(r"(src|href)=\"(https?:)?//", (site / name).read_text()), name


GOLDEN_CASES = [
    ("small-jacobi", "small-core.dat", "1"),
    ("small-gseid", "small-core.dat", "2"),
    ("small-sor", "small-core.dat", "3"),
    ("small-lor", "small-core.dat", "4"),
    ("pwr-core", "pwr-core.dat", None),
]


@pytest.mark.parametrize("golden,deck_name,method", GOLDEN_CASES, ids=[c[0] for c in GOLDEN_CASES])
def test_example_decks_give_the_programs_bytes(page, golden, deck_name, method):
    deck = (ROOT / "examples" / deck_name).read_text()
    if method:
        deck = with_method(deck, method)
    r = run_in_page(page, deck, video=True)
    assert r["ok"], r
    g = GOLDEN / golden
    assert mask_time(r["outputs"]["console"]) == read_bytes_as_text(g / "console")
    assert mask_time(r["outputs"]["core.out"]) == read_bytes_as_text(g / "core.out")
    assert r["outputs"]["core.pla"] == read_bytes_as_text(g / "core.pla")
    assert r["outputs"]["core.txt"] == read_bytes_as_text(g / "core.txt")
    check_named_figures(r, read_bytes_as_text(g / "core.out"))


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


def test_video_off_leaves_only_the_question_on_the_console(page):
    r = run_in_page(page, (ROOT / "examples" / "small-core.dat").read_text(), video=False)
    assert r["ok"]
    assert r["outputs"]["console"] == "  Video printing ? (1=yes; 0=no) \r\n"
    assert mask_time(r["outputs"]["core.out"]) == read_bytes_as_text(GOLDEN / "small-jacobi" / "core.out")


def test_outputs_become_strings_of_one_character_per_byte():
    # The worker's conversion of the run's output bytes, under Node: ASCII
    # (its fast path, also across the chunks of the slow one), and bytes that
    # are UTF-8 of other characters, a byte order mark, or not UTF-8 at all,
    # which must still come out one character per byte.
    cases = [b"", b" Keff = 1.0\r\n", b"x" * 20000, b"\xe9", b"caf\xc3\xa9", b"\xef\xbb\xbfA",
             b"\xf0\x9f\x98\x80", b"\xe2\x82\xac", b"\x80\x9f\xff\x00", bytes(range(256)),
             b"y" * 20000 + b"\xc3\xa9"]
    script = """const {bytesToString} = require(process.argv[1]);
        const cases = JSON.parse(require("fs").readFileSync(0, "utf8"));
        console.log(JSON.stringify(cases.map((c) => bytesToString(Uint8Array.from(c)))));"""
    p = subprocess.run(["node", "-e", script, str(ROOT / "web" / "worker.js")], input=json.dumps([list(c) for c in cases]),
                       capture_output=True, text=True, check=True)
    assert json.loads(p.stdout) == [c.decode("latin-1") for c in cases]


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


# Decks that stop while they are read: the stop as it must reach JavaScript.
# The report itself is compared with the native program's.
STOP_CASES = [
    ("bad_value_in_head", "c\n10 5 7 4 1 x\n",
     dict(kind="bad-value", line=2, record=2, value="OMEGA", text="x", lineText="10 5 7 4 1 x")),
    ("node_beyond_the_arrays", "c\n10 5 7 4 1 1\nc\n1 0 1\nc\n1 0\nc\n1\nc\n102 1 1 0 0\n",
     dict(kind="index", line=10, record=10, value="I", text="102", lineText="102 1 1 0 0")),
    # Record 5 is missing: the end of file is reported at the deck's last line.
    ("deck_ends_early", "c\n10 5 7 4 1 1\nc\n1 0 1\n",
     dict(kind="end-of-file", line=4, record=5, value="", text="", lineText="1 0 1")),
]


@pytest.mark.parametrize("deck,expected", [c[1:] for c in STOP_CASES], ids=[c[0] for c in STOP_CASES])
def test_a_stopped_run_rejects_with_its_structured_stop(page, tmp_path, deck, expected):
    r = run_in_page(page, deck)
    assert not r["ok"]
    assert r["stop"] == dict(expected, file="core.dat", report=r["report"])
    console, stderr, files = run_native(tmp_path, deck)
    assert stderr == "core2d: %s\n" % r["report"]
    assert r["outputs"] == {"console": console, **{name: files.get(name, "") for name in ("core.out", "core.pla",
                                                                                          "core.txt")}}


# A deck past the library's size limit (16 MiB), made in the page: node
# records by the hundred thousand.  The reader stops on the line that holds
# the limit's offset, as the program does.
BIG = """
const [head, record, count, done] = arguments;
core2d.run(head + record.repeat(count), {video: false}).then(
  () => done({ok: true}),
  (e) => done({ok: false, kind: e.kind, file: e.file, line: e.line, report: e.message}));
"""


def test_a_deck_past_the_size_limit_stops_as_the_program_does(page, tmp_path):
    limit = 16 << 20
    head = (ROOT / "examples" / "small-core.dat").read_text().split("\n")[:7]
    head = "\n".join(head) + "\n2000000\nI J DIFF SIGMA ANISIF\n"
    record = "5 5 1.4 0.011 0.017\n"
    count = (limit - len(head)) // len(record) + 10
    deck = head + record * count
    r = page.execute_async_script(BIG, head, record, count)
    assert not r["ok"]
    assert (r["kind"], r["file"], r["line"]) == ("input-limit", "core.dat", deck.count("\n", 0, limit) + 1)
    console, stderr, files = run_native(tmp_path, deck)
    assert stderr == "core2d: %s\n" % r["report"]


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


def set_budget(page, mib):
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


@pytest.mark.parametrize("budget", [10, 100_000])
def test_output_budget_stops_a_run_with_its_outputs_so_far(page, tmp_path, budget):
    deck = non_converging_deck()
    r = run_in_page(page, deck, maxOutputBytes=budget)
    assert not r["ok"]
    assert r["stop"]["kind"] == "output-limit"
    assert "budget of %d bytes" % budget in r["report"] and "[tolerance]" in r["report"]
    outputs = r["outputs"]
    assert sum(len(t) for t in outputs.values()) == budget
    console, out = native_prefix(tmp_path, deck, len(outputs["core.out"]))
    assert outputs["console"] == console[:budget]
    assert outputs["core.out"] == out
    assert outputs["core.pla"] == outputs["core.txt"] == ""


def test_run_button_shows_keff_and_the_plots(page):
    # The default deck is small-core.dat (METHOD 1): its KEFF from the golden report.
    golden = read_bytes_as_text(GOLDEN / "small-jacobi" / "core.out")
    keff = re.search(r"External Iteration number = .{5} Keff = (.{12})", golden).group(1).strip()
    page.find_element(By.ID, "run").click()
    wait_current(page)
    assert page.find_element(By.ID, "keff").text == keff
    # Beside it, what it means: above 1 by far more than the stop test's
    # 1e-7, and the reactivity core.out prints (9 decimals), in pcm.
    react = float(re.search(r"Reactivity = +(\S+)", golden).group(1))
    assert float(keff) > 1 + 1e-7
    assert page.find_element(By.ID, "keff-meaning").text == "(supercritical; reactivity +%.1f pcm)" % (react * 1e5)
    assert "Radial Peaking Factor" in page.find_element(By.ID, "final-block").get_attribute("textContent")
    # Both line plots exist (below).
    # The heat map has been drawn: most of the canvas is not the white page.
    painted = page.execute_script("""
        const cv = document.getElementById('flux-map'), c = cv.getContext('2d');
        const d = c.getImageData(0, 0, cv.width, cv.height).data; let n = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] < 700) ++n; return [n, cv.width * cv.height];""")
    assert painted[0] > painted[1] // 2
    assert len(page.find_elements(By.CSS_SELECTOR, "#profile .uplot, #convergence .uplot")) == 2
    # The method as the library's table names it, and the figures that only
    # a Jacobi run reports.
    sprad = re.search(r"spectral radius = +(\S+)\r\n", golden).group(1)
    omeopt = re.search(r"Optimal Overrelaxation Parameter = +(\S+)\r\n", golden).group(1)
    summary = page.find_element(By.ID, "summary").text
    assert summary.startswith("METHOD 1 (Jacobi): 18 outer iterations")
    assert page.find_element(By.CSS_SELECTOR, "[data-result=spectral-radius]").text == sprad
    assert page.find_element(By.CSS_SELECTOR, "[data-result=optimal-omega]").text == omeopt
    # The final block's other figures as core.out prints them, each a row of
    # the library's table of results.
    for name, label in (("reactivity", "Reactivity"), ("peaking-factor", "Radial Peaking Factor"),
                        ("power", "Total Thermal Power"), ("average-flux", "Average Flux")):
        printed = re.search(label + r" = +(\S+)", golden).group(1)
        shown = page.find_element(By.CSS_SELECTOR, "[data-result=%s]" % name).text
        assert float(shown) == float(printed) and len(shown.split("e")[0]) == len(printed.split("E")[0]), name
    # Downloads carry the bytes of the run.
    assert download(page, "core.pla") == read_bytes_as_text(GOLDEN / "small-jacobi" / "core.pla")
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    page.save_screenshot(str(ARTIFACTS / "results.png"))
    print("screenshot:", ARTIFACTS / "results.png")


def test_faulty_deck_shows_its_line(page):
    # The stop shows while the deck is typed, and again on Run.
    set_deck(page, "title\n100.0 40.0 45.0 10 1 1.5\ncore\n1.5 0.012 oops\n")
    wait_checked(page)
    assert page.find_element(By.ID, "deck-error").is_displayed()
    page.find_element(By.ID, "run").click()
    wait_failed(page)
    text = page.find_element(By.ID, "deck-error").text
    assert text.startswith("[bad-value] core.dat line 4, record 4:") and "4| 1.5 0.012 oops" in text
    assert page.find_element(By.CSS_SELECTOR, "#deck-error").get_attribute("role") == "alert"
    assert page.find_element(By.CSS_SELECTOR, ".cm-bad-gutter").text == "4"
    assert page.find_element(By.CSS_SELECTOR, ".cm-bad-line").text == "1.5 0.012 oops"
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    page.save_screenshot(str(ARTIFACTS / "deck-error.png"))


def test_a_stop_on_a_line_of_megabytes_shows_it_cut(page):
    """A value of two million digits: the stop names its line, and the box
    shows the line and the report cut to a few hundred characters, saying
    how much more there is, instead of megabytes of digits."""
    digits = "7" * 2_000_000
    set_deck(page, "title\n100.0 40.0 45.0 10 1 1.5\ncore\n1.5 0.012 0." + digits + "x\n")
    wait_checked(page)
    box = page.find_element(By.ID, "deck-error")
    assert box.is_displayed()
    text = box.get_attribute("textContent")
    assert text.startswith("[bad-value] core.dat line 4, record 4:")
    assert len(text) < 2000 and "characters more)" in text
    assert box.size["height"] < page.get_window_size()["height"]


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


def test_stop_ends_a_long_run_at_once_with_its_outputs_so_far(page, tmp_path):
    # The deck runs on for minutes; Stop must end it within a moment (the
    # page is cross-origin isolated: the run ends at its next sweep), offer
    # core.out as far as it got, and leave the page usable for the next run.
    deck = long_non_converging_deck()
    set_deck(page, deck)
    set_budget(page, "256")
    run_anyway(page)
    wait_status(page, lambda t: "sweep" in t, fail=run_failed)
    assert state(page) == "running"
    assert page.find_element(By.ID, "status").text.startswith("outer iteration 1, sweep ")
    page.find_element(By.ID, "stop").click()
    wait_status(page, lambda t: t == "stopped")
    assert page.find_element(By.ID, "run").is_enabled()
    # The focus, on Stop when it was disabled, is on Run.
    assert page.switch_to.active_element.get_attribute("id") == "run"
    assert "[cancelled]" in page.find_element(By.ID, "deck-error").text
    assert state(page) == "failed" and not page.find_element(By.ID, "keff").is_displayed()
    out = download(page, "core.out")
    assert len(out) > 0
    assert out == native_prefix(tmp_path, deck, len(out))[1]
    r = run_in_page(page, (ROOT / "examples" / "small-core.dat").read_text())
    assert r["ok"]


def test_output_budget_from_the_page_offers_the_outputs_so_far(page, tmp_path):
    deck = non_converging_deck()
    set_deck(page, deck)
    # Typed over what is there (clear() may race with the page filling in its default).
    page.find_element(By.ID, "budget").send_keys(Keys.CONTROL, "a")
    page.find_element(By.ID, "budget").send_keys("0.125")
    run_anyway(page)
    wait_failed(page)
    assert page.find_element(By.ID, "status").text == "stopped: the output budget is spent"
    assert "reached the budget of 0.125 MiB" in page.find_element(By.ID, "failure").text
    assert "\n[output-limit] core.out: " in page.find_element(By.ID, "deck-error").text
    out = download(page, "core.out")
    assert len(out) + len(download(page, "console")) == 131072
    assert out == native_prefix(tmp_path, deck, len(out))[1]


CANCEL = """
const [deck, done] = arguments;
const progress = [];
const hex = (b) => [...new Uint8Array(b)].map((x) => x.toString(16).padStart(2, "0")).join("");
core2d.run(deck, {onProgress: (p) => { progress.push(p); if (progress.length === 3) core2d.stop(); }}).then(
  () => done({ok: true}),
  (e) => {
    const out = e.outputs ? e.outputs["core.out"] : "";
    const bytes = Uint8Array.from(out, (c) => c.charCodeAt(0));
    crypto.subtle.digest("SHA-256", bytes).then((h) => done({
      ok: false, kind: e.kind || null, stopped: e.stopped, report: e.message, progress,
      hasOutputs: !!e.outputs, outLength: out.length, outDigest: hex(h)}));
  });
"""


def test_stop_cancels_the_run_through_shared_memory(page, tmp_path):
    deck = non_converging_deck()
    r = page.execute_async_script(CANCEL, deck)
    assert not r["ok"] and r["stopped"]
    assert r["kind"] == "cancelled"
    assert r["report"].startswith("the run was cancelled at outer iteration 1, sweep ")
    # Progress from within the first inner solve, which never converges.
    assert len(r["progress"]) >= 3
    assert all(p["inner"] and p["iext"] == 1 and p["errmax"] > 1.0 for p in r["progress"])
    sweeps = [p["sweeps"] for p in r["progress"]]
    assert sweeps == sorted(set(sweeps)) and sweeps[0] > 0
    # core.out up to the sweep where the run ended, as the native program writes it.
    assert r["outLength"] > 0
    out = native_prefix(tmp_path, deck, r["outLength"])[1]
    assert hashlib.sha256(out.encode("latin-1")).hexdigest() == r["outDigest"]


def test_stop_without_shared_memory_terminates_the_worker(browser, plain_url):
    page = open_page(browser, plain_url)
    assert page.execute_script("return self.crossOriginIsolated") is False
    r = page.execute_async_script(CANCEL, non_converging_deck())
    assert not r["ok"] and r["stopped"]
    assert r["kind"] is None and not r["hasOutputs"]
    assert run_in_page(page, (ROOT / "examples" / "small-core.dat").read_text())["ok"]


def test_the_librarys_tables_reach_javascript(page):
    t = page.execute_async_script("core2d.ready.then(arguments[0]);")
    # The methods as the golden runs name them; a run of each reports the
    # spectral radius exactly when its table entry says so.
    for m in t["methods"]:
        golden = read_bytes_as_text(GOLDEN / ("small-" + m["name"].lower()) / "core.out")
        assert m["reportsSpectralRadius"] == ("spectral radius" in golden), m
    assert [m["number"] for m in t["methods"]] == [1, 2, 3, 4]
    assert [m["usesOmega"] for m in t["methods"]] == [False, False, True, True]
    # Record 2's values as the read reports name them, and the run's deck
    # keyed as the fields are.
    record2 = " ".join(f["name"] for f in t["deckFields"] if f["record"] == 2)
    r = run_in_page(page, "c\n10 5 7 4 1 x\n")
    assert "(record 2: %s, reading OMEGA)" % record2 in r["report"]
    done = run_in_page(page, (ROOT / "examples" / "small-core.dat").read_text())
    assert sorted(done["deck"]) == sorted(f["key"] for f in t["deckFields"])
    assert [done["deck"][k] for k in ("side", "rcore", "rrefl", "nmesh", "method", "omega")] == [
        100.0, 40.0, 45.0, 10, 1, 1.5]
    assert [f["name"] for f in t["nodeFields"]] == ["I", "J", "DIFF", "SIGMA", "ANISIF"]
    assert t["defaults"] == {"maxOutputBytes": 256 * 1024 * 1024, "deckName": "core.dat", "keffTolerance": 1e-7}


def test_the_footer_names_the_build(page):
    """The page's version is the library's: the release of CMakeLists.txt and
    the checkout's commit, worked out here from git (the site fixture has
    just built the module from this tree)."""
    expected = re.search(r"project\(core2d\s+VERSION\s+([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
    if (ROOT / ".git").exists():
        git = ["git", "-C", str(ROOT)]
        commit = subprocess.run(git + ["rev-parse", "--short=7", "HEAD"], capture_output=True, text=True,
                                check=True).stdout.strip()
        dirty = subprocess.run(git + ["status", "--porcelain", "--untracked-files=no"], capture_output=True,
                               text=True, check=True).stdout
        expected += "+g" + commit + (".dirty" if dirty else "")
    assert page.execute_async_script("core2d.version().then(arguments[0]);") == expected
    footer = until(page, lambda d: d.find_element(By.ID, "version").text)
    assert footer == expected
    assert page.find_element(By.CSS_SELECTOR, "footer").text.startswith("core2d " + expected)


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


@pytest.mark.parametrize("method", ["jacobi", "gseid", "sor", "lor"])
def test_nmesh_100_decks_give_the_native_programs_bytes(page, tmp_path, method):
    deck = (ROOT / "examples" / ("pwr100-%s.dat" % method)).read_text()
    (tmp_path / "core.dat").write_text(deck)
    native = subprocess.run([str(native_program())], cwd=tmp_path, input=b"0\n", capture_output=True,
                            check=True)
    r = run_in_page(page, deck, video=False)
    assert r["ok"], r
    assert r["outputs"]["console"] == native.stdout.decode("latin-1")
    for name in ("core.out", "core.pla", "core.txt"):
        assert mask_time(r["outputs"][name]) == mask_time(read_bytes_as_text(tmp_path / name)), name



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


def test_form_and_text_stay_in_step(page, tmp_path):
    small = (ROOT / "examples" / "small-core.dat").read_text()
    # Text to form: values, the method by name, OMEGA only where it is used,
    # a value outside its range marked at its field.
    set_deck(page, small.replace("100.0  40.0  45.0  10  1  1.5", "-100.0  42.0  45.0  10  3  1.7"))
    wait_form(page, "rcore", "42")
    assert Select(field(page, "method")).first_selected_option.text.endswith("SOR")
    omega_row = page.find_element(By.CSS_SELECTOR, "[data-row=omega]")
    assert omega_row.is_displayed() and field(page, "omega").get_attribute("value") == "1.7"
    assert field(page, "side").get_attribute("aria-invalid") == "true"
    assert field(page, "rcore").get_attribute("aria-invalid") == "false"
    assert page.find_element(By.ID, "edited").is_displayed()
    Select(field(page, "method")).select_by_value("1")
    until(page, lambda d: not omega_row.is_displayed())
    # Form to text: the value replaced in place, the rest of the line (and
    # the notes after the deck) as they were.
    box = field(page, "anicor")
    box.clear()
    box.send_keys("0.0175")
    text = page.execute_script("return core2d.editor.text")
    assert text.split("\n")[1] == "-100.0  42.0  45.0  10  1  1.7"
    assert text.split("\n")[3] == "1.5  0.012  0.0175"
    assert text.split("\n")[9:] == small.split("\n")[9:]
    # Nodes as table rows: adding one writes NSPEC, the comment record and
    # the node record; the library reads the deck back with that node.
    field(page, "side").clear()
    field(page, "side").send_keys("100")
    page.find_element(By.ID, "add-node").click()
    until(page, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#nodes tbody tr")) == 1)
    # A new node's values are unset (it keeps what the core map gave it).
    text = page.execute_script("return core2d.editor.text").split("\n")
    assert text[7:10] == ["1", "I  J  DIFF  SIGMA  ANISIF", "1  1 /"]
    for key, value in (("i", "5"), ("j", "5"), ("sigma", "0.2")):
        cell = page.find_element(By.CSS_SELECTOR, "#nodes input[data-field=%s]" % key)
        cell.send_keys(Keys.CONTROL, "a")
        cell.send_keys(value + "\t")
    until(page, lambda d: d.execute_script("return core2d.editor.text").split("\n")[9] == "5, 5, , 0.2 /")
    deck = page.execute_script("return core2d.editor.text")
    read = page.execute_async_script("core2d.check(core2d.editor.text).then(arguments[0])")
    assert read["stop"] is None and read["deck"]["nspec"] == 1
    assert read["layout"]["nodes"] == [{"i": 5, "j": 5, "diff": None, "sigma": 0.2, "anisif": None, "line": 10}]
    # The deck the form wrote runs as the native program runs it.
    page.find_element(By.ID, "run").click()
    wait_current(page)
    assert page.find_element(By.CSS_SELECTOR, "[data-result=keff]").text == native_keff(tmp_path, deck)


def test_results_are_tied_to_their_deck(page):
    page.find_element(By.ID, "run").click()
    wait_current(page)
    assert page.find_element(By.ID, "result-deck").text.startswith("Deck: small-core.dat, run at ")
    page.execute_script("core2d.editor.view.dispatch({changes: {from: 0, insert: 'x'}})")
    until(page, lambda d: state(d) == "stale")
    assert "Stale" in page.find_element(By.ID, "state-label").text
    page.execute_script("core2d.editor.view.dispatch({changes: {from: 0, to: 1}})")
    wait_current(page)
    # A failed run clears what was shown before it, and names its own deck.
    set_deck(page, "c\n10 5 7 4 1 x\n")
    page.find_element(By.ID, "run").click()
    wait_failed(page)
    assert not page.find_element(By.ID, "keff").is_displayed()
    assert page.find_element(By.ID, "result-deck").text.startswith("Deck: small-core.dat (edited), run at ")
    assert page.execute_script("return [...document.querySelectorAll('#results [data-result]')]"
                               ".map((e) => e.textContent).join('')") == ""
    assert "[bad-value]" in page.find_element(By.ID, "deck-error").text


# A mesh of no node (NMESH 0 or less) sets up nothing and the run completes
# with KEFF NaN (the power iteration starts from a zero source total): the
# page shows that run, its empty node files and a map that says why it is
# empty, and gives the program's bytes.
@pytest.mark.parametrize("nmesh", [0, -5])
def test_a_mesh_of_no_node_completes_with_an_empty_map(page, tmp_path, nmesh):
    lines = (ROOT / "examples" / "small-core.dat").read_text().split("\n")
    values = lines[1].split()
    values[3:5] = [str(nmesh), "3"]  # NMESH, METHOD (SOR)
    lines[1] = "  ".join(values)
    deck = "\n".join(lines)
    set_deck(page, deck)
    run_anyway(page)
    wait_current(page)
    assert page.find_element(By.ID, "keff").text == "NaN"
    assert page.find_element(By.ID, "keff-meaning").text == "(no physical meaning)"
    assert "no node" in page.find_element(By.ID, "flux-map").get_attribute("aria-label")
    console, stderr, files = run_native(tmp_path, deck)
    assert stderr == ""
    assert mask_time(download(page, "core.out")) == mask_time(files["core.out"])
    assert download(page, "core.pla") == files["core.pla"] == ""


def test_a_subcritical_core_says_so_beside_keff(page, tmp_path):
    """Less production (ANICOR 0.0150): the native program's core.out gives
    KEFF below 1 and a negative reactivity; the page says subcritical and
    gives that reactivity in pcm."""
    deck = (ROOT / "examples" / "small-core.dat").read_text().replace("1.5  0.012  0.0168", "1.5  0.012  0.0150")
    assert "0.0150" in deck
    console, stderr, files = run_native(tmp_path, deck)
    keff = float(re.search(r"Keff = +(\S+)\r\n\r\n  Reactivity", files["core.out"]).group(1))
    react = float(re.search(r"Reactivity = +(\S+)", files["core.out"]).group(1))
    assert keff < 1 - 1e-7 and react < 0
    set_deck(page, deck)
    page.find_element(By.ID, "run").click()
    wait_current(page)
    assert page.find_element(By.ID, "keff-meaning").text == "(subcritical; reactivity −%.1f pcm)" % (-react * 1e5)


def move_slider(page, key, value):
    page.execute_script("""
        const s = document.querySelector(`.slider[data-field=${arguments[0]}]`);
        s.value = arguments[1]; s.dispatchEvent(new Event('input'));""", key, value)


def settled(page):
    """The results drawn whole (while a slider moves, only KEFF and the map are)."""
    return "settling" not in page.find_element(By.ID, "result-body").get_attribute("class")


def test_slider_reruns_and_pin_compares(page, tmp_path):
    page.find_element(By.ID, "run").click()
    wait_current(page)
    first = page.find_element(By.ID, "keff").text
    page.find_element(By.ID, "pin").click()
    # Pinned and shown are one run: nothing compared yet (no +0.0 pcm and
    # blank map), a word on what comes.
    assert page.find_element(By.ID, "compare-text").text.endswith("the next run is compared with this one.")
    assert not page.find_elements(By.CSS_SELECTOR, "[data-result=delta-pcm]")
    assert not page.find_element(By.ID, "diff-map").is_displayed()
    keffs = {}
    for rcore in ("36", "44"):
        move_slider(page, "rcore", rcore)
        wait_current(page, lambda d: field(d, "rcore").get_attribute("value") == rcore)
        deck = page.execute_script("return core2d.editor.text")
        assert deck.split("\n")[1] == "100.0  %s  45.0  10  1  1.5" % rcore
        keffs[rcore] = native_keff(tmp_path, deck)
        until(page, lambda d: d.find_element(By.ID, "keff").text == keffs[rcore])
    # Moves faster than the runs: the newest position is the one that shows.
    for rcore in ("37", "38", "39"):
        move_slider(page, "rcore", rcore)
    wait_current(page, settled)
    assert page.find_element(By.ID, "keff").text == native_keff(tmp_path, page.execute_script("return core2d.editor.text"))
    last = page.execute_script("return document.querySelector('.slider[data-field=rcore]').value")
    assert page.execute_script("return core2d.editor.text").split("\n")[1].split()[1] == last
    move_slider(page, "rcore", "44")
    wait_current(page, settled)
    # The trace holds the points; the comparison is against the pinned run.
    assert page.execute_script("return document.getElementById('trace').getAttribute('aria-label')").startswith(
        "KEFF against RCORE (cm): 36: %s; " % keffs["36"])
    assert page.execute_script("return document.getElementById('trace').getAttribute('aria-label')").endswith(
        "; 44: %s" % keffs["44"])
    pcm = (float(keffs["44"]) - float(first)) * 1e5
    assert page.find_element(By.CSS_SELECTOR, "[data-result=delta-pcm]").text == "%+.1f" % pcm
    rho = (1 / float(first) - 1 / float(keffs["44"])) * 1e5
    assert page.find_element(By.CSS_SELECTOR, "[data-result=delta-rho-pcm]").text == "%+.1f" % rho
    assert page.find_element(By.CSS_SELECTOR, "[data-result=pinned-keff]").text == first
    assert page.find_element(By.ID, "diff-map").is_displayed()


def test_check_button_gives_the_programs_findings_without_a_run(page, tmp_path):
    deck = non_converging_deck()
    set_deck(page, deck)
    page.find_element(By.ID, "check").click()
    until(page, lambda d: d.find_element(By.ID, "status").text.startswith("checked: "))
    # Read in one go: the page's own check of the edited text may redraw the
    # same findings meanwhile.
    items = page.execute_script("return [...document.querySelectorAll('#findings li')].map((li) => li.innerText)")
    expected = [re.sub(r"^core\.dat(?::(\d+))?: ", lambda m: "line %s: " % m.group(1) if m.group(1) else "", line)
                for line in native_check(tmp_path, deck)]
    assert [t.rsplit(" guide", 1)[0] for t in items] == expected
    assert any("[tolerance]" in t for t in items)
    assert state(page) == "none"
    # Run asks first; Cancel leaves it unrun.
    page.find_element(By.ID, "run").click()
    wait_confirm(page)
    assert "[tolerance]" in page.find_element(By.ID, "confirm-findings").text
    page.find_element(By.ID, "confirm-cancel").click()
    assert state(page) == "none" and page.find_element(By.ID, "run").is_enabled()


def test_escape_stops_a_run(page):
    set_deck(page, long_non_converging_deck())
    set_budget(page, "256")
    run_anyway(page)
    wait_status(page, lambda t: "sweep" in t, fail=run_failed)
    page.find_element(By.TAG_NAME, "body").send_keys(Keys.ESCAPE)
    wait_status(page, lambda t: t == "stopped")


def test_guide_links_lead_to_sections(page, site):
    ids = set(re.findall(r' id="([^"]+)"', (site / "guide.html").read_text()))
    assert {"2-the-input-deck-coredat", "10-error-reports"} <= ids
    links = "return [...document.querySelectorAll(arguments[0])].map((a) => a.getAttribute('href'))"
    set_deck(page, "t\n100.0 40.0 45.0 10 7 1.5\nc\n-1.5 0.012 0.0168\nc\n1.2 0.003\nc\n1\nc\n5 5 1 0 0\n")
    wait_checked(page)
    hrefs = page.execute_script(links, "#findings a")
    assert len(hrefs) >= 3 and all(h.startswith("guide.html#") and h.split("#")[1] in ids for h in hrefs), hrefs
    set_deck(page, "c\n10 5 7 4 1 x\n")
    wait_checked(page)
    assert page.execute_script(links, "#deck-error a") == ["guide.html#10-error-reports"]
    # The what-if section's link to why KEFF moves in steps, and the guide's
    # section on the page itself.
    (why,) = page.execute_script(links, "#whatif a[href^='guide.html']")
    assert why.split("#")[1] in ids and "13-the-page-in-the-browser" in ids


def test_the_guides_tables_break_no_word(browser, url):
    """At 1366 px every cell of the guide's tables that holds one word (a
    name such as METHOD, a unit such as 1/cm; a hyphen may break a line)
    shows it on one line: a table too wide scrolls instead."""
    browser.set_window_size(1366, 900)
    browser.get(url + "guide.html")
    broken = browser.execute_script("""
        const out = [];
        for (const cell of document.querySelectorAll('table td, table th')) {
          const text = cell.textContent.trim();
          if (!text || /[\\s-]/.test(text)) continue;
          const range = document.createRange();
          range.selectNodeContents(cell);
          const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
          if (tops.size > 1) out.push(text);
        }
        return out;""")
    assert broken == []


AXE = """
const done = arguments[0];
axe.run(document, {runOnly: ["wcag2a", "wcag2aa", "best-practice"]}).then((r) => done(
  r.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
   .map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "))));
"""


def axe_violations(page):
    if not page.execute_script("return !!window.axe"):
        page.execute_script((ROOT / "build-web" / "npm" / "node_modules" / "axe-core" / "axe.min.js").read_text())
    return page.execute_async_script(AXE)


@pytest.mark.parametrize("width", [1500, 390])
def test_every_state_passes_axe_and_fits_the_width(browser, url, width):
    browser.set_window_size(width, 1300)
    try:
        page = open_page(browser, url)
        fits = "return document.documentElement.scrollWidth <= document.documentElement.clientWidth"
        states = {"loaded": axe_violations(page)}
        assert page.execute_script(fits)
        page.find_element(By.ID, "run").click()
        wait_current(page)
        page.find_element(By.ID, "pin").click()
        move_slider(page, "anicor", "0.017")
        wait_current(page, lambda d: d.find_element(By.ID, "compare").is_displayed())
        states["results"] = axe_violations(page)
        assert page.execute_script(fits)
        set_deck(page, non_converging_deck())
        page.find_element(By.ID, "run").click()
        wait_confirm(page)
        states["asking"] = axe_violations(page)
        page.find_element(By.ID, "confirm-cancel").click()
        set_deck(page, "c\n10 5 7 4 1 x\n")
        page.find_element(By.ID, "run").click()
        wait_failed(page)
        states["failed"] = axe_violations(page)
        assert page.execute_script(fits)
        assert states == {name: [] for name in states}
    finally:
        browser.set_window_size(1500, 1300)


def test_pinned_run_with_another_mesh_gives_no_difference_map(page, tmp_path):
    page.find_element(By.ID, "run").click()
    wait_current(page)
    first = page.find_element(By.ID, "keff").text
    page.find_element(By.ID, "pin").click()
    move_slider(page, "nmesh", "12")
    wait_current(page, settled, lambda d: field(d, "nmesh").get_attribute("value") == "12")
    keff = native_keff(tmp_path, page.execute_script("return core2d.editor.text"))
    assert page.find_element(By.ID, "keff").text == keff
    assert page.find_element(By.ID, "compare-text").text.endswith("The meshes differ: no difference map.")
    assert page.find_element(By.CSS_SELECTOR, "[data-result=delta-pcm]").text == "%+.1f" % (
        (float(keff) - float(first)) * 1e5)
    assert not page.find_element(By.ID, "diff-map").is_displayed()


def test_switching_the_example_drops_the_run_and_its_results(page):
    # A run of another example under way: choosing small-core.dat ends it, and
    # neither its KEFF nor its results or findings ever show.
    page.execute_script("""
        window.shownKeffs = [];
        new MutationObserver(() => { const k = document.getElementById('keff').textContent;
          if (k && !document.getElementById('result-body').hidden) shownKeffs.push(k); })
          .observe(document.getElementById('results'), {subtree: true, childList: true, characterData: true, attributes: true});""")
    Select(page.find_element(By.ID, "example")).select_by_value("pwr100-jacobi.dat")
    until(page, lambda d: field(d, "nmesh").get_attribute("value") == "100")
    page.find_element(By.ID, "run").click()
    wait_status(page, lambda t: "outer iteration" in t, fail=run_failed)
    Select(page.find_element(By.ID, "example")).select_by_value("small-core.dat")
    until(page, lambda d: field(d, "nmesh").get_attribute("value") == "10")
    assert page.find_element(By.ID, "run").is_enabled()
    assert not page.find_element(By.ID, "results").is_displayed()
    # Until the dropped run has answered its stop (or its worker was ended):
    # had it gone on instead, it would have shown its results by then.  And
    # the findings shown become small-core.dat's.
    until(page, lambda d: d.execute_script("return core2d.running()") == 0)
    wait_checked(page)
    findings = page.execute_async_script(
        "core2d.check(core2d.editor.text).then((c) => arguments[0](c.findings.length))")
    assert len(page.find_elements(By.CSS_SELECTOR, "#findings li")) == findings
    assert page.execute_script("return shownKeffs") == []
    page.find_element(By.ID, "run").click()
    wait_current(page)
    assert page.find_element(By.ID, "result-deck").text.startswith("Deck: small-core.dat, run at ")


def test_stop_without_shared_memory_fails_and_clears_the_results(browser, plain_url):
    page = open_page(browser, plain_url)
    page.find_element(By.ID, "run").click()
    wait_current(page)
    # A run that goes on long after Stop is clicked: on a loaded machine the
    # small deck that does not converge may spend its budget first.
    set_deck(page, long_non_converging_deck())
    set_budget(page, "256")
    run_anyway(page)
    wait_status(page, lambda t: "sweep" in t, fail=run_failed)
    page.find_element(By.ID, "stop").click()
    wait_status(page, lambda t: t == "stopped")
    assert state(page) == "failed"
    assert not page.find_element(By.ID, "keff").is_displayed()
    assert page.find_element(By.ID, "failure").text == "The run was stopped before it ended."
    # No outputs to offer: the worker was ended with the run.
    assert not page.find_element(By.ID, "downloads").is_displayed()
    assert page.find_element(By.ID, "run").is_enabled()


def node_rows(page):
    """The node table as it shows: each row's I and J."""
    return page.execute_script("""return [...document.querySelectorAll('#nodes tbody tr')].map((tr) =>
        [tr.querySelector('[data-field=i]').value, tr.querySelector('[data-field=j]').value].join(','))""")


def remove_button(page, row):
    return page.find_elements(By.CSS_SELECTOR, "#nodes tbody tr")[row].find_element(By.TAG_NAME, "button")


def test_node_table_edits_the_node_its_row_shows_and_only_its_line(page):
    deck = (ROOT / "examples" / "pwr100-gseid.dat").read_text()
    Select(page.find_element(By.ID, "example")).select_by_value("pwr100-gseid.dat")
    until(page, lambda d: len(node_rows(d)) == 16)
    wait_checked(page)
    lines = deck.split("\n")
    nodes = lines[9:25]
    # Remove on row 1, twice: the row (which keeps the focus) shows the next
    # node at once, and that node goes the second time.
    for gone in range(2):
        remove_button(page, 0).click()
        until(page, lambda d: len(node_rows(d)) == 15 - gone)
        assert node_rows(page)[0] == ",".join(nodes[gone + 1].split()[:2])
        assert page.execute_script("return document.activeElement.closest('#nodes tbody tr')?.sectionRowIndex") == 0
    wait_checked(page)
    # Remove on the last row; then a cell of row 2 changed.
    remove_button(page, 13).click()
    until(page, lambda d: len(node_rows(d)) == 13)
    cell = page.find_elements(By.CSS_SELECTOR, "#nodes input[data-field=sigma]")[1]
    cell.send_keys(Keys.CONTROL, "a")
    cell.send_keys("0.036\t")
    expected = lines[:7] + ["13"] + [lines[8]] + nodes[2:3] + [nodes[3].replace("0.0350", "0.036")] + \
        nodes[4:15] + lines[25:]
    until(page, lambda d: d.execute_script("return core2d.editor.text") == "\n".join(expected))
    wait_checked(page)
    assert node_rows(page) == [",".join(n.split()[:2]) for n in nodes[2:15]]


def test_guide_page_has_its_images_and_ids_of_its_own(site):
    html = (site / "guide.html").read_text()
    images = re.findall(r'<img src="([^"]+)"', html)
    assert len(images) == len(re.findall(r"!\[", (ROOT / "docs" / "guide.md").read_text())) > 0
    for src in images:
        assert (site / src).read_bytes() == (ROOT / "docs" / src).read_bytes(), src
    ids = re.findall(r' id="([^"]+)"', html)
    assert len(ids) == len(set(ids)), sorted(i for i in ids if ids.count(i) > 1)


def test_page_opened_from_disk_says_it_must_be_served(browser, site):
    browser.get((site / "index.html").as_uri())
    until(browser, lambda d: d.find_element(By.ID, "unserved").is_displayed())
    text = browser.find_element(By.ID, "unserved").text
    assert "must be served" in text and "bash tools/web.sh serve" in text
    assert not browser.find_element(By.ID, "run").is_enabled()


def test_a_value_that_cannot_be_read_is_marked_at_its_field(page):
    small = (ROOT / "examples" / "small-core.dat").read_text()
    set_deck(page, small.replace("100.0  40.0", "100.0  4O.0"))
    wait_checked(page)
    rcore = field(page, "rcore")
    assert rcore.get_attribute("aria-invalid") == "true" and rcore.get_attribute("value") == ""
    assert 'cannot be read: "4O.0"' in page.find_element(By.ID, "field-rcore-outside").text
    assert field(page, "rrefl").get_attribute("aria-invalid") == "false"
    # The form cannot take an edit it would drop: its fields are disabled
    # while the text does not read, and it says why.
    assert not field(page, "side").is_enabled()
    assert "line 2" in page.find_element(By.ID, "form-note").text
    # Run: the stop puts the cursor before the value it could not read, and
    # selects nothing, so the next key typed does not replace the line.
    page.find_element(By.ID, "run").click()
    wait_failed(page)
    selection = page.execute_script(
        "const s = core2d.editor.view.state.selection.main, l = core2d.editor.view.state.doc.lineAt(s.head);"
        "return [s.empty, l.number, s.head - l.from];")
    assert selection == [True, 2, small.split("\n")[1].index("40.0")]
    set_deck(page, small)
    wait_form(page, "rcore", "40")
    assert rcore.get_attribute("aria-invalid") == "false"
    assert not page.find_element(By.ID, "field-rcore-outside").is_displayed()
    assert field(page, "side").is_enabled() and not page.find_element(By.ID, "form-note").is_displayed()


def test_a_form_edit_before_the_check_of_the_text_lands_where_the_text_has_it(page):
    # Record 2 over four lines: record 4 (ANICOR) moves from line 4 to line
    # 7.  The form is changed in the same moment as the text, before any
    # check of the new text has come back.
    small = (ROOT / "examples" / "small-core.dat").read_text()
    deck = small.replace("100.0  40.0  45.0  10  1  1.5", "100.0\n40.0\n45.0\n10  1  1.5")
    page.execute_script("""
        core2d.editor.text = arguments[0];
        const box = document.querySelector('#deck-form .control [data-field=anicor]');
        box.value = '0.0175';
        box.dispatchEvent(new Event('input'));""", deck)
    expected = deck.replace("1.5  0.012  0.0168", "1.5  0.012  0.0175")
    assert expected != deck
    until(page, lambda d: d.execute_script("return core2d.editor.text") == expected)
    wait_checked(page)
    assert page.execute_script("return core2d.editor.text") == expected


# Every text a live region of the page takes on (what a screen reader would
# announce), recorded from now on.
LIVE = """
window.announced = [];
const live = '[role=status], [role=log], [role=alert], [aria-live]:not([aria-live=off])';
new MutationObserver((records) => {
  const regions = new Set(records.map((r) => (r.target.nodeType === 1 ? r.target : r.target.parentElement).closest(live))
                                 .filter((e) => e));
  for (const e of regions) if (e.textContent) announced.push(e.textContent);
}).observe(document.body, {subtree: true, childList: true, characterData: true});
window.shownStatus = [];
new MutationObserver(() => shownStatus.push(document.getElementById('status').textContent))
  .observe(document.getElementById('status'), {subtree: true, childList: true, characterData: true});
"""


def test_a_run_is_announced_at_its_start_and_end_with_keff(page, tmp_path):
    deck = (ROOT / "examples" / "pwr100-gseid.dat").read_text()
    set_deck(page, deck)
    wait_checked(page)
    page.execute_script(LIVE)
    page.find_element(By.ID, "run").click()
    wait_current(page)
    announced = page.execute_script("return announced")
    # The status line, not a live region, showed the run's progress meanwhile.
    assert any("outer iteration" in t for t in page.execute_script("return shownStatus"))
    assert len(announced) == 2, announced
    assert announced[1] == "Done: KEFF = %s." % native_keff(tmp_path, deck)


@pytest.mark.parametrize("width", [1366, 390])
def test_a_slider_stays_under_the_pointer_when_results_appear(browser, url, width):
    browser.set_window_size(width, 1000)
    try:
        page = open_page(browser, url)
        slider = page.find_element(By.CSS_SELECTOR, ".slider[data-field=rcore]")
        page.execute_script("arguments[0].scrollIntoView({block: 'center'})", slider)
        before = slider.rect
        lo, hi = float(slider.get_attribute("min")), float(slider.get_attribute("max"))
        # Pressed a little right of the middle (RCORE 40 of 20 to 60): the
        # first step runs; once its results show, the pointer moves on a little.
        ActionChains(page).move_to_element_with_offset(slider, 10, 0).click_and_hold().perform()
        wait_current(page, settled)
        ActionChains(page).move_by_offset(4, 0).release().perform()
        wait_current(page, settled)
        assert before["width"] >= 200
        assert (slider.rect["x"], slider.rect["width"]) == (before["x"], before["width"])
        assert float(slider.get_attribute("value")) < lo + 0.6 * (hi - lo)
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        page.save_screenshot(str(ARTIFACTS / ("slider-%d.png" % width)))
    finally:
        browser.set_window_size(1500, 1300)


def test_the_phone_never_scrolls_sideways(browser, url):
    browser.set_window_size(390, 1000)
    fits = "return document.documentElement.scrollWidth <= document.documentElement.clientWidth"
    try:
        page = open_page(browser, url)
        # The node table: every cell of a row on screen, Remove on one line.
        Select(page.find_element(By.ID, "example")).select_by_value("pwr100-gseid.dat")
        until(page, lambda d: len(node_rows(d)) == 16)
        cells = page.execute_script("""return [...document.querySelector('#nodes tbody tr').cells].map((td) => {
            const e = td.firstElementChild, r = e.getBoundingClientRect();
            return {right: r.right, height: r.height, lineHeight: parseFloat(getComputedStyle(e).lineHeight) || 20};})""")
        assert len(cells) == 6
        shown = page.execute_script("return Math.min(document.documentElement.clientWidth, "
                                    "document.querySelector('#nodes').parentElement.getBoundingClientRect().right)")
        assert all(c["right"] <= shown for c in cells), (shown, cells)
        assert cells[-1]["height"] < 2 * cells[-1]["lineHeight"], cells[-1]
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        page.execute_script("document.getElementById('nodes').scrollIntoView()")
        page.save_screenshot(str(ARTIFACTS / "nodes-390.png"))
        # The first run of a deck: its charts are drawn where they show.
        page.find_element(By.ID, "run").click()
        wait_current(page, settled)
        # After Run the page brings KEFF into view, far below Run on a phone.
        box = page.execute_script("const r = document.getElementById('keff').getBoundingClientRect();"
                                  "return [r.top, r.bottom, window.innerHeight];")
        assert 0 <= box[0] and box[1] <= box[2], box
        assert page.execute_script(fits), page.execute_script("return document.documentElement.scrollWidth")
        widths = page.execute_script("return [...document.querySelectorAll('#results .uplot')].map((u) => u.offsetWidth)")
        assert len(widths) == 2 and max(widths) <= 390 - 32, widths
    finally:
        browser.set_window_size(1500, 1300)


def test_another_example_asks_before_it_drops_the_edits_and_results(page):
    small = (ROOT / "examples" / "small-core.dat").read_text()
    page.find_element(By.ID, "run").click()
    wait_current(page)
    edited = small.replace("40.0", "41.0", 1)
    set_deck(page, edited)
    example = Select(page.find_element(By.ID, "example"))
    # Kept: the chooser, the text and the results as they were.
    example.select_by_value("pwr100-jacobi.dat")
    until(page, lambda d: d.find_element(By.ID, "discard").is_displayed())
    assert "the edits to small-core.dat and the results shown" in page.find_element(By.ID, "discard-text").text
    page.find_element(By.ID, "discard-no").click()
    assert example.first_selected_option.get_attribute("value") == "small-core.dat"
    assert page.execute_script("return core2d.editor.text") == edited
    assert state(page) in ("current", "stale")
    # Revert, the same example again: asked, then the example as it comes.
    page.find_element(By.ID, "revert").click()
    until(page, lambda d: d.find_element(By.ID, "discard").is_displayed())
    page.find_element(By.ID, "discard-yes").click()
    until(page, lambda d: d.execute_script("return core2d.editor.text") == small)
    assert state(page) == "none" and not page.find_element(By.ID, "revert").is_displayed()
    until(page, lambda d: d.execute_script("return document.activeElement.id") == "example")
    # Nothing to lose: another example loads without a question.
    example.select_by_value("pwr100-jacobi.dat")
    until(page, lambda d: field(d, "nmesh").get_attribute("value") == "100")
    assert not page.find_element(By.ID, "discard").is_displayed()
