"""core2d in a real browser: the static site built by tools/web.sh, served
from 127.0.0.1 by the test itself, driven in headless Chromium by Selenium.

Expected bytes come from the golden files of tests/e2e/golden (made by the
independent Python model), with the processing time masked.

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

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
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


@pytest.fixture(scope="session")
def site():
    given = os.environ.get("CORE2D_WEB_SITE")
    if given:
        return pathlib.Path(given).resolve()
    out = ROOT / "build-web" / "test-site"
    subprocess.run(["bash", str(ROOT / "tools" / "web.sh"), "build", str(out)], check=True)
    return out


@pytest.fixture(scope="session")
def url(site):
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=str(site))

    class Quiet(handler.func):
        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=str(site)))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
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


@pytest.fixture
def page(browser, url):
    browser.get(url)
    WebDriverWait(browser, 30).until(lambda d: d.execute_script(
        "return !!window.core2d && document.getElementById('deck').value.length > 0"))
    return browser


RUN = """
const [deck, video, done] = arguments;
core2d.run(deck, {video}).then(
  (r) => done({ok: true, keff: r.keff, outputs: r.outputs}),
  (e) => done({ok: false, report: e.message, line: e.line, outputs: e.outputs || null}));
"""


def run_in_page(driver, deck, video=False):
    return driver.execute_async_script(RUN, deck, video)


def test_site_is_static_and_small(site):
    names = {p.name for p in site.iterdir()}
    assert {"index.html", "app.js", "worker.js", "style.css", "core2d.js", "core2d.wasm",
            "uPlot.iife.min.js"} <= names
    size = sum(p.stat().st_size for p in site.rglob("*") if p.is_file())
    assert size < 3 * 1024 * 1024, size
    # Nothing is fetched from elsewhere: no absolute URL in the page's files.
    for name in ("index.html", "app.js", "worker.js"):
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
    final = re.search(r"External Iteration number = .{5} Keff = (.{12})\r\n", r["outputs"]["core.out"])
    assert "%12.9f" % r["keff"] == final.group(1)


def test_video_off_leaves_only_the_question_on_the_console(page):
    r = run_in_page(page, (ROOT / "examples" / "small-core.dat").read_text(), video=False)
    assert r["ok"]
    assert r["outputs"]["console"] == "  Video printing ? (1=yes; 0=no) \r\n"
    assert mask_time(r["outputs"]["core.out"]) == read_bytes_as_text(GOLDEN / "small-jacobi" / "core.out")


# Decks that stop, with the deck line the report must name.
STOP_CASES = [
    ("bad_value_in_head", "c\n10 5 7 4 1 x\n", 2, "cannot be read"),
    ("node_beyond_the_arrays", "c\n10 5 7 4 1 1\nc\n1 0 1\nc\n1 0\nc\n1\nc\n102 1 1 0 0\n", 10, "bound 101"),
    # Record 5 is missing: the end of file is reported at the deck's last line.
    ("deck_ends_early", "c\n10 5 7 4 1 1\nc\n1 0 1\n", 4, "end of file"),
]


@pytest.mark.parametrize("deck,line,words", [c[1:] for c in STOP_CASES], ids=[c[0] for c in STOP_CASES])
def test_a_stopped_run_rejects_with_its_report_and_line(page, deck, line, words):
    r = run_in_page(page, deck)
    assert not r["ok"]
    assert words in r["report"]
    assert r["line"] == line
    assert r["outputs"]["core.out"] == ""


def test_run_button_shows_keff_and_the_plots(page):
    # The default deck is small-core.dat (METHOD 1): its KEFF from the golden report.
    golden = read_bytes_as_text(GOLDEN / "small-jacobi" / "core.out")
    keff = re.search(r"External Iteration number = .{5} Keff = (.{12})", golden).group(1).strip()
    page.find_element(By.ID, "run").click()
    WebDriverWait(page, 60).until(lambda d: d.find_element(By.ID, "keff").text != "")
    assert page.find_element(By.ID, "keff").text == keff
    assert "Radial Peaking Factor" in page.find_element(By.ID, "final-block").text
    # The heat map has been drawn (not blank) and both line plots exist.
    painted = page.execute_script("""
        const c = document.getElementById('flux-map').getContext('2d');
        const d = c.getImageData(0, 0, 420, 420).data; let n = 0;
        for (let i = 3; i < d.length; i += 4) if (d[i]) ++n; return n;""")
    assert painted > 420 * 420 // 2
    assert len(page.find_elements(By.CSS_SELECTOR, "#profile .uplot, #convergence .uplot")) == 2
    # Downloads carry the bytes of the run.
    out = page.execute_async_script("""
        const done = arguments[0];
        fetch(document.getElementById('dl-pla').href).then((r) => r.arrayBuffer())
          .then((b) => done(String.fromCharCode(...new Uint8Array(b))));""")
    assert out == read_bytes_as_text(GOLDEN / "small-jacobi" / "core.pla")
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    page.save_screenshot(str(ARTIFACTS / "results.png"))
    print("screenshot:", ARTIFACTS / "results.png")


def test_faulty_deck_shows_its_line(page):
    page.execute_script("""
        const d = document.getElementById('deck');
        d.value = arguments[0]; d.dispatchEvent(new Event('input'));""",
                        "title\n100.0 40.0 45.0 10 1 1.5\ncore\n1.5 0.012 oops\n")
    page.find_element(By.ID, "run").click()
    WebDriverWait(page, 30).until(lambda d: d.find_element(By.ID, "deck-error").is_displayed())
    text = page.find_element(By.ID, "deck-error").text
    assert text.startswith("Line 4:") and "oops" in text
    assert page.find_element(By.CSS_SELECTOR, "#gutter .bad").text == "4"
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    page.save_screenshot(str(ARTIFACTS / "deck-error.png"))


def test_stop_ends_a_long_run_at_once(page):
    # pwr100-jacobi runs for many seconds; Stop must end it within a moment
    # and leave the page usable for the next run.
    page.execute_script("""
        const s = document.getElementById('example'); s.value = 'pwr100-jacobi.dat';
        s.dispatchEvent(new Event('change'));""")
    WebDriverWait(page, 10).until(lambda d: "pwr" in d.find_element(By.ID, "deck").get_attribute("value").lower())
    page.find_element(By.ID, "run").click()
    WebDriverWait(page, 60).until(lambda d: "outer iteration" in d.find_element(By.ID, "status").text)
    page.find_element(By.ID, "stop").click()
    WebDriverWait(page, 2).until(lambda d: d.find_element(By.ID, "status").text == "stopped")
    assert page.find_element(By.ID, "run").is_enabled()
    r = run_in_page(page, (ROOT / "examples" / "small-core.dat").read_text())
    assert r["ok"]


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


def test_deck_check_findings_show_before_the_run(page):
    # METHOD 7 names no inner method: the check flags record 2's line while
    # the run (100,000 outer iterations) is still going.
    page.execute_script("""
        const d = document.getElementById('deck');
        d.value = arguments[0]; d.dispatchEvent(new Event('input'));""",
                        "t\n100.0 40.0 45.0 10 7 1.5\nc\n1.5 0.012 0.0168\nc\n1.2 0.003\nc\n0\n")
    page.find_element(By.ID, "run").click()
    WebDriverWait(page, 30).until(lambda d: d.find_element(By.ID, "findings").is_displayed())
    items = [li.text for li in page.find_elements(By.CSS_SELECTOR, "#findings li.problem")]
    assert any(t.startswith("line 2: problem [method]") for t in items), items
    page.find_element(By.ID, "stop").click()
    WebDriverWait(page, 5).until(lambda d: d.find_element(By.ID, "run").is_enabled())
