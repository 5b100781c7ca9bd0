"""The results of a run: KEFF and what it means, the final block, the plots,
the status and what a screen reader is told; results tied to their deck; a
deck's stop shown at its line.
"""
import re

import pytest
from selenium.webdriver.common.by import By

from web_helpers import (ARTIFACTS, GOLDEN, ROOT, download, mask_time, native_keff, read_bytes_as_text,
    run_anyway, run_native, set_deck, state, until, wait_checked, wait_current, wait_failed)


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
    assert len(page.find_elements(By.CSS_SELECTOR, "#profile canvas, #convergence canvas")) == 2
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
    # The neutron balance in a table of its own: the books close, production
    # over KEFF is absorption plus leakage (to the four digits shown), and the
    # regions add up to the total production.
    bal = page.execute_script("""return Object.fromEntries([...document.querySelectorAll('#balance-table [data-result]')]
        .map((td) => [td.dataset.result, +td.textContent]))""")
    assert page.execute_script("return document.querySelectorAll('#final-table [data-result=production]').length") == 0
    assert abs(bal["production"] / float(keff) - bal["absorption"] - bal["leakage"]) <= 2e-3 * bal["absorption"]
    assert bal["production"] == pytest.approx(bal["core-production"] + bal["reflector-production"]
                                             + bal["given-production"], rel=2e-3)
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
    # The place once, in a reader's words (the group of values, the value
    # name), what is wrong in plain words, then the line and the program's
    # own report word for word.
    head, line, report = text.split("\n")[:3]
    assert head == 'Line 4 of core.dat (Core, ANICOR): this text is not a number of the kind the value needs: "oops"'
    assert line.strip() == "4| 1.5 0.012 oops"
    assert report.startswith("The program's report [bad-value]: a value that cannot be read") and "line 4" in report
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
    assert text.startswith("Line 4 of core.dat (Core, ANICOR): this text is not a number")
    assert len(text) < 2000 and "characters more)" in text
    assert box.size["height"] < page.get_window_size()["height"]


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
