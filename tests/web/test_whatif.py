"""What-if sliders (their runs and trace) and a pinned run to compare with."""
import csv
import io
import math
import re
import xml.etree.ElementTree as ET

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from web_helpers import (ARTIFACTS, ROOT, downloaded, field, move_slider, native_keff, open_page, save_downloads,
                         set_deck, settled, until, wait_checked, wait_current)

SVG = "{http://www.w3.org/2000/svg}"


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
    # The trace starts at the deck's own value (the pinned run's) and holds
    # the steps run; the comparison is against the pinned run.
    label = page.execute_script("return document.getElementById('trace').getAttribute('aria-label')")
    assert label.startswith("KEFF against RCORE (cm), from the deck's own value 40: %s; in steps" % first)
    assert "35.3553 to 38.0789: %s; " % keffs["36"] in label
    assert "43.0116 to 45.2769: %s" % keffs["44"] in label
    pcm = (float(keffs["44"]) - float(first)) * 1e5
    assert page.find_element(By.CSS_SELECTOR, "[data-result=delta-pcm]").text == "%+.1f" % pcm
    rho = (1 / float(first) - 1 / float(keffs["44"])) * 1e5
    assert page.find_element(By.CSS_SELECTOR, "[data-result=delta-rho-pcm]").text == "%+.1f" % rho
    assert page.find_element(By.CSS_SELECTOR, "[data-result=pinned-keff]").text == first
    assert page.find_element(By.ID, "diff-map").is_displayed()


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


def rect(page, element):
    return page.execute_script("const b = arguments[0].getBoundingClientRect();"
                               "return {top: b.top, bottom: b.bottom, left: b.left, right: b.right, width: b.width,"
                               " vw: document.documentElement.clientWidth, vh: innerHeight};", element)


def in_view(box):
    return box["top"] >= 0 and box["bottom"] <= box["vh"] and box["left"] >= 0 and box["right"] <= box["vw"]


def trace_label(page):
    return page.find_element(By.ID, "trace").get_attribute("aria-label") or ""


def trace_rows(page):
    """The rows of the trace's CSV: the runs in the order made."""
    text = page.execute_async_script("""const done = arguments[0];
        fetch(document.getElementById('csv-trace').href).then((r) => r.text()).then(done);""")
    return list(csv.reader(io.StringIO(text)))


@pytest.mark.parametrize("width", [1366, 390])
def test_the_trace_is_beside_the_slider_and_in_view_during_a_drag(browser, url, width):
    browser.set_window_size(width, 900)
    try:
        page = open_page(browser, url)
        slider = page.find_element(By.CSS_SELECTOR, ".slider[data-field=rcore]")
        page.execute_script("arguments[0].scrollIntoView({block: 'center'})", slider)
        before = rect(page, slider)
        # Pressed left of the middle (RCORE about 35 of 20 to 60), then moved
        # right in small steps with the button held.
        drag = ActionChains(page).move_to_element_with_offset(slider, -40, 0).click_and_hold().pause(0.5)
        for _ in range(4):
            drag = drag.move_by_offset(12, 0).pause(0.4)
        drag.perform()
        until(page, lambda d: trace_label(d).count(" to ") >= 2)
        # The button is still held: the trace shows, whole, next to the slider.
        trace, during = rect(page, page.find_element(By.ID, "trace")), rect(page, slider)
        panel = rect(page, page.find_element(By.ID, "trace-panel"))
        assert in_view(trace) and in_view(panel), (trace, panel)
        if width >= 1000:
            assert panel["left"] >= during["right"] and panel["top"] < during["bottom"] and panel["bottom"] > during["top"]
        else:
            assert 0 <= panel["top"] - during["bottom"] <= 20
        why = page.find_element(By.CSS_SELECTOR, "#trace-panel a[href$='#7-geometry-on-a-square-mesh']")
        assert in_view(rect(page, why))
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        page.save_screenshot(str(ARTIFACTS / ("trace-drag-%d.png" % width)))
        ActionChains(page).move_by_offset(12, 0).pause(0.3).release().perform()
        wait_current(page, settled)
        after = rect(page, slider)
        for box in (during, after):
            assert (box["left"], box["width"]) == (before["left"], before["width"])
        assert before["width"] >= 200
    finally:
        browser.set_window_size(1500, 1300)


@pytest.mark.parametrize("ran_first", [True, False], ids=["after-a-run", "no-run-before"])
def test_the_trace_starts_at_the_decks_own_value_with_its_keff(page, tmp_path, ran_first):
    deck = page.execute_script("return core2d.editor.text")
    own = native_keff(tmp_path, deck)
    if ran_first:
        page.find_element(By.ID, "run").click()
        wait_current(page)
    # On the slider's steps of 0.45 cm from 22.5 cm.
    move_slider(page, "rrefl", "49.95")
    wait_current(page, settled, lambda d: field(d, "rrefl").get_attribute("value") == "49.95")
    until(page, lambda d: "49.4975 to " in trace_label(d))
    assert trace_label(page).startswith("KEFF against RREFL (cm), from the deck's own value 45: %s; in steps" % own)
    rows = trace_rows(page)
    assert [rows[1][0], "%.9f" % float(rows[1][1])] == ["45", own]
    assert [rows[2][0], "%.9f" % float(rows[2][1])] == [
        "49.95", native_keff(tmp_path, page.execute_script("return core2d.editor.text"))]


def node_radius(i, j, side=100.0, n=10):
    delta = side / n
    xc, yc = (delta * i - 0.5 * delta) - 0.5 * side, (delta * j - 0.5 * delta) - 0.5 * side
    return math.sqrt(xc * xc + yc * yc)


def test_a_radius_trace_holds_each_keff_over_its_step(page, tmp_path):
    deck = page.execute_script("return core2d.editor.text")
    # RREFL beyond RCORE 40 cm on small-core.dat's mesh: node radii 43.01,
    # 45.28, 47.43 and 49.50 cm (nodes (3, 2), (1, 5), (1, 4), (2, 2) from the corner).
    r43, r45, r47, r49 = node_radius(3, 2), node_radius(1, 5), node_radius(1, 4), node_radius(2, 2)
    # On the slider's steps of 0.45 cm from 22.5 cm.
    for value in ("46.35", "47.25", "48.15"):
        move_slider(page, "rrefl", value)
        wait_current(page, settled, lambda d: field(d, "rrefl").get_attribute("value") == value)
        until(page, lambda d: any(r[0] == value for r in trace_rows(d)[1:]))
    head, *rows = trace_rows(page)
    assert head == ["RREFL (cm)", "KEFF", "step from", "step to", "KEFF of the step"]
    # KEFF as core.out prints it (the CSV has every digit).
    runs = {r[0]: r[:1] + ["%.9f" % float(r[1])] + r[2:4] + ["%.9f" % float(r[4])] for r in rows}
    assert list(runs) == ["45", "46.35", "47.25", "48.15"]
    assert [float(x) for x in runs["45"][2:4]] == [r43, r45]
    assert [float(x) for x in runs["46.35"][2:4]] == [float(x) for x in runs["47.25"][2:4]] == [r45, r47]
    assert [float(x) for x in runs["48.15"][2:4]] == [r47, r49]
    # One flat step from 45.28 to 47.43 cm: 46.35 and 47.25 drawn at one KEFF,
    # which the native program gives anywhere on it, from the node radius
    # itself (the lower end) up; one double below it is the step before.
    native = {}
    for rrefl in (repr(r45), "46.35", "47.25", repr(math.nextafter(r45, 0))):
        native[rrefl] = native_keff(tmp_path, deck.replace("40.0  45.0", "40.0  %s" % rrefl, 1))
    assert runs["46.35"][4] == runs["47.25"][4] == runs["46.35"][1] == native["46.35"] == native["47.25"] == native[repr(r45)]
    assert native[repr(math.nextafter(r45, 0))] == runs["45"][1] != native[repr(r45)]
    assert runs["48.15"][4] == runs["48.15"][1] != native[repr(r45)]
    # Drawn so, as the SVG download has it: within the plot, one flat line a
    # step, from node radius to node radius on one scale of cm, each at its
    # step's KEFF, and a riser where two steps meet; a dot a run, the deck's
    # own value ringed.
    folder = save_downloads(page, tmp_path / "downloads")
    root = ET.fromstring(downloaded(page, folder, "Download the what-if trace as SVG", "small-core-edited-what-if.svg"))
    flat, risers = [], []
    for g in root.iter(SVG + "g"):
        for path in g.iter(SVG + "path"):
            if g.get("clip-path") and path.get("stroke") == "#21908d":
                x1, y1, x2, y2 = (float(v) for v in re.fullmatch(r"M(\S+) (\S+)L(\S+) (\S+)", path.get("d")).groups())
                (flat if y1 == y2 else risers).append((x1, y1, x2, y2))
    assert len(flat) == 3 and len(risers) == 2, (flat, risers)
    cm = (flat[0][2] - flat[0][0]) / (r45 - r43)
    for (x1, _, x2, _), (lo, hi) in zip(flat, ((r43, r45), (r45, r47), (r47, r49))):
        assert (x2 - x1) / cm == pytest.approx(hi - lo, abs=0.02)
        assert (x1 - flat[0][0]) / cm == pytest.approx(lo - r43, abs=0.02)
    assert [(x1, x2) for x1, _, x2, _ in risers] == [(flat[0][2], flat[0][2]), (flat[1][2], flat[1][2])]
    keffs = [float(runs[v][4]) for v in ("45", "46.35", "48.15")]
    px_per_keff = (flat[1][1] - flat[0][1]) / (keffs[1] - keffs[0])
    assert px_per_keff < 0 and (flat[2][1] - flat[0][1]) / (keffs[2] - keffs[0]) == pytest.approx(px_per_keff, rel=0.01)
    dots = [c for g in root.iter(SVG + "g") if g.get("clip-path") for c in g.iter(SVG + "circle")
            if c.get("stroke") is None]
    assert len(dots) == 4
    ring = [c for c in root.iter(SVG + "circle") if c.get("stroke") == "#222" and float(c.get("r")) == 7]
    assert len(ring) == 1 and float(ring[0].get("cx")) == pytest.approx(flat[0][0] + (45 - r43) * cm, abs=0.02)


def test_arrow_keys_move_the_slider_with_the_trace_beside_it(page):
    slider = page.find_element(By.CSS_SELECTOR, ".slider[data-field=rcore]")
    page.execute_script("arguments[0].scrollIntoView({block: 'center'})", slider)
    slider.send_keys(Keys.ARROW_RIGHT)
    wait_current(page, settled, lambda d: field(d, "rcore").get_attribute("value") != "40")
    slider.send_keys(Keys.ARROW_RIGHT)
    step = float(slider.get_attribute("step"))
    until(page, lambda d: field(d, "rcore").get_attribute("value") == "%g" % round(40 + 2 * step, 10))
    wait_current(page, settled)
    until(page, lambda d: len(trace_rows(d)) == 4)
    panel = page.find_element(By.ID, "trace-panel")
    assert "beside" in panel.get_attribute("class") and in_view(rect(page, panel))
    # Focus elsewhere: the trace goes back to its place after the results.
    slider.send_keys(Keys.TAB)
    until(page, lambda d: d.execute_script("return document.getElementById('trace-panel').parentElement.id") == "whatif")
    assert "beside" not in panel.get_attribute("class")


def overlap(a, b):
    return a["left"] < b["right"] and b["left"] < a["right"] and a["top"] < b["bottom"] and b["top"] < a["bottom"]


@pytest.mark.parametrize("width", [1366, 390])
def test_the_run_bar_never_covers_the_trace_beside_the_slider(browser, url, width):
    browser.set_window_size(width, 900)
    try:
        page = open_page(browser, url)
        page.find_element(By.ID, "run").click()  # results below: room to scroll
        wait_current(page, settled)
        slider = page.find_element(By.CSS_SELECTOR, ".slider[data-field=rcore]")
        bar = page.find_element(By.ID, "run-bar")
        # The slider just below the run bar, which stays at the window's top.
        page.execute_script("""const [s, bar] = arguments;
            scrollBy(0, s.getBoundingClientRect().top - bar.offsetHeight - 4);""", slider, bar)
        assert rect(page, slider)["top"] == pytest.approx(rect(page, bar)["bottom"] + 4, abs=1)
        slider.send_keys(Keys.ARROW_RIGHT)
        wait_current(page, settled, lambda d: field(d, "rcore").get_attribute("value") != "40")
        until(page, lambda d: len(trace_rows(d)) == 3)
        panel = page.find_element(By.ID, "trace-panel")
        assert "beside" in panel.get_attribute("class")
        assert not overlap(rect(page, bar), rect(page, panel)), (rect(page, bar), rect(page, panel))
        # Scrolled on a little, the slider half under the bar: the trace stays
        # beside it, clear of the bar.
        page.execute_script("scrollBy(0, arguments[0].offsetHeight / 2 + 4)", slider)
        until(page, lambda d: not overlap(rect(d, bar), rect(d, panel)))
        assert rect(page, slider)["top"] < rect(page, bar)["bottom"] < rect(page, slider)["bottom"]
        assert "beside" in panel.get_attribute("class")
        # The slider under the bar, out of sight: the trace back in its section.
        page.execute_script("scrollBy(0, 60)")
        until(page, lambda d: d.execute_script("return document.getElementById('trace-panel').parentElement.id")
              == "whatif")
        assert "beside" not in panel.get_attribute("class")
    finally:
        browser.set_window_size(1500, 1300)
