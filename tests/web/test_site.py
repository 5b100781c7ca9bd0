"""The site as built (static, small, its guide) and the page as a whole: its
layout at a desktop's and a phone's width, accessibility in every state, and
a page opened from disk.
"""
import re
import subprocess

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from web_helpers import (ARTIFACTS, ROOT, axe_violations, move_slider, node_rows, non_converging_deck,
    open_page, set_deck, settled, until, wait_confirm, wait_current, wait_failed)


def test_site_is_static_and_small(site):
    names = {p.name for p in site.iterdir()}
    assert {"index.html", "app.js", "worker.js", "style.css", "core2d.js", "core2d.wasm",
            "guide.html"} <= names
    size = sum(p.stat().st_size for p in site.rglob("*") if p.is_file())
    assert size < 3 * 1024 * 1024, size
    # Nothing is fetched from elsewhere: no absolute URL in the page's files.
    for name in ("index.html", "app.js", "worker.js", "guide.html"):
        assert not re.search(r"(src|href)=\"(https?:)?//", (site / name).read_text()), name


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
            // The lines its text takes: one rectangle per line of a range over it.
            const rg = document.createRange(); rg.selectNodeContents(e);
            const lines = new Set([...rg.getClientRects()].map((q) => Math.round(q.top))).size;
            return {right: r.right, lines};})""")
        assert len(cells) == 6
        shown = page.execute_script("return Math.min(document.documentElement.clientWidth, "
                                    "document.querySelector('#nodes').parentElement.getBoundingClientRect().right)")
        assert all(c["right"] <= shown for c in cells), (shown, cells)
        assert cells[-1]["lines"] == 1, cells[-1]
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
        widths = page.execute_script(
            "return [...document.querySelectorAll('#profile canvas, #convergence canvas')].map((c) => c.offsetWidth)")
        assert len(widths) == 2 and max(widths) <= 390 - 32, widths
    finally:
        browser.set_window_size(1500, 1300)


def test_on_a_phone_every_control_takes_a_finger_and_run_stays_in_view(browser, url):
    """At 390 px: each control a finger hits (buttons, fields, the chooser,
    sliders, the Options disclosure) is at least 44 px tall, and each field
    writes at 16 px or more (smaller, and the phone zooms in when it takes
    the focus); Run and Stop are in view wherever the page is scrolled."""
    browser.set_window_size(390, 900)
    try:
        page = open_page(browser, url)
        page.find_element(By.CSS_SELECTOR, "#options > summary").click()
        Select(page.find_element(By.ID, "example")).select_by_value("pwr100-gseid.dat")
        until(page, lambda d: len(node_rows(d)) == 16)
        small = page.execute_script("""
          const out = [];
          // A file input is hidden inside the label drawn as its button: the label is what a finger hits.
          for (const e of document.querySelectorAll('button, select, input:not([type=file]), summary, .cm-content, .file-button')) {
            const r = e.getBoundingClientRect(), cs = getComputedStyle(e);
            if (!r.width || cs.visibility === 'hidden') continue;
            const tall = e.type === 'checkbox' ? r.height >= 24 : r.height >= 44;
            const typed = /^(number|text)$/.test(e.type) || e.tagName === 'SELECT' || e.classList.contains('cm-content');
            if (!tall && !e.classList.contains('cm-content')) out.push(`${e.id || e.tagName} ${r.height}px tall`);
            if (typed && parseFloat(cs.fontSize) < 16) out.push(`${e.id || e.className || e.tagName} at ${cs.fontSize}`);
          }
          return out;""")
        assert small == []
        for where in ("document.getElementById('nodes')", "document.body.lastElementChild"):
            page.execute_script(f"{where}.scrollIntoView()")
            for name in ("run", "stop"):
                box = page.execute_script(f"const r = document.getElementById('{name}').getBoundingClientRect();"
                                          "return [r.top, r.bottom, window.innerHeight];")
                assert 0 <= box[0] and box[1] <= box[2], (where, name, box)
    finally:
        browser.set_window_size(1500, 1300)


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
