"""Pin and compare: what changed between the pinned deck and the one shown,
and both decks' radii on the difference map."""
import xml.etree.ElementTree as ET

import pytest
from selenium.webdriver.common.by import By

from web_helpers import ROOT, downloaded, save_downloads, set_deck, state, until, wait_checked, wait_current

SMALL = (ROOT / "examples" / "small-core.dat").read_text()


def deck(head="100.0  40.0  45.0  10  1  1.5", reflector="1.2  0.003", nodes=()):
    """small-core.dat with record 2, record 6 and the node records given."""
    lines = SMALL.split("\n")
    lines[1], lines[5] = head, reflector
    lines[7] = str(len(nodes))
    text = "\n".join(lines[:8]) + "\n"
    if nodes:
        text += "I J DIFF SIGMA ANISIF\n" + "\n".join(nodes) + "\n"
    return text


def run(page, text):
    set_deck(page, text)
    wait_checked(page)
    page.find_element(By.ID, "run").click()
    until(page, lambda d: d.find_element(By.ID, "confirm").is_displayed() or state(d) == "current")
    if page.find_element(By.ID, "confirm").is_displayed():
        page.find_element(By.ID, "confirm-run").click()
    wait_current(page)


def pin_and_run(page, first, second):
    run(page, first)
    keff = page.find_element(By.ID, "keff").text
    page.find_element(By.ID, "pin").click()
    run(page, second)
    until(page, lambda d: "this run: KEFF" in d.find_element(By.ID, "compare-text").text)
    return keff


def changes(page):
    return (page.find_element(By.ID, "compare-changes-head").text,
            [li.text for li in page.find_elements(By.CSS_SELECTOR, "#compare-changes li")])


def test_what_changed_value_by_value(page):
    nodes = ["5 5 1.5 0.05 0.0", "6 6 1.5 0.05 0.0"]
    pin_and_run(page, deck(), deck(head="100.0  38.0  45.0  10  3  1.5", reflector="1.2  0.004", nodes=nodes))
    head, lines = changes(page)
    assert head == "What changed in the deck, pinned → this run:"
    assert lines[0] == "RCORE: 40 → 38 cm"
    assert lines[1].startswith("METHOD: 1 (") and " → 3 (" in lines[1]
    assert lines[2:] == ["SIGREF: 0.003 → 0.004 1/cm", "NSPEC: 0 → 2",
                         "node I 5, J 5 added: DIFF 1.5 cm, SIGMA 0.05 1/cm, ANISIF 0 1/cm",
                         "node I 6, J 6 added: DIFF 1.5 cm, SIGMA 0.05 1/cm, ANISIF 0 1/cm"]
    # One node changed, one removed, one left unset.
    page.find_element(By.ID, "pin").click()
    run(page, deck(head="100.0  38.0  45.0  10  3  1.5", reflector="1.2  0.004", nodes=["5 5 1.5 0.08 /"]))
    until(page, lambda d: "this run: KEFF" in d.find_element(By.ID, "compare-text").text)
    assert changes(page)[1] == ["NSPEC: 2 → 1", "node I 5, J 5: SIGMA 0.05 → 0.08 1/cm",
                                "node I 5, J 5: ANISIF 0 1/cm → unset",
                                "node I 6, J 6 removed: DIFF 1.5 cm, SIGMA 0.05 1/cm, ANISIF 0 1/cm"]
    # The same deck again.
    page.find_element(By.ID, "pin").click()
    page.find_element(By.ID, "run").click()
    until(page, lambda d: "this run: KEFF" in d.find_element(By.ID, "compare-text").text)
    assert changes(page) == ("Same deck: no value changed between the pinned run and this one.", [])


SVG = "{http://www.w3.org/2000/svg}"


def test_both_decks_radii_on_the_difference_map(page, tmp_path):
    pin_and_run(page, deck(), deck(head="100.0  34.0  52.0  10  1  1.5"))
    cv = page.find_element(By.ID, "diff-map")
    assert cv.is_displayed()
    label = cv.get_attribute("aria-label")
    assert label.startswith("Map of the flux difference on the 10 × 10 mesh")
    assert ("this run's core radius 34 cm (solid circle), reflector outer radius 52 cm (dashed circle); "
            "the pinned run's core radius 40 cm (dotted circle), reflector outer radius 45 cm (dash-dotted circle)."
            in label)
    # The drawing itself, as its SVG download has it: the four circles about
    # the centre of the map's square (100 cm a side), each in its own dash,
    # and a key of them.
    folder = save_downloads(page, tmp_path / "downloads")
    root = ET.fromstring(downloaded(page, folder, "Download the flux difference map as SVG",
                                   "small-core-edited-minus-small-core-edited-flux-difference.svg"))
    texts = [t.text for t in root.iter(SVG + "text")]
    for text in ("this run's core radius 34 cm", "this run's reflector radius 52 cm",
                 "pinned core radius 40 cm", "pinned reflector radius 45 cm"):
        assert text in texts
    square = next(r for r in root.iter(SVG + "rect") if r.get("stroke") and float(r.get("width")) > 200)
    x, y, side = (float(square.get(k)) for k in ("x", "y", "width"))
    assert float(square.get("height")) == side
    circles = {}
    for c in root.iter(SVG + "circle"):
        if c.get("stroke") == "#000":
            assert (float(c.get("cx")), float(c.get("cy"))) == pytest.approx((x + side / 2, y + side / 2), abs=0.01)
            circles[round(float(c.get("r")) / side * 100, 2)] = c.get("stroke-dasharray")
    assert circles == {34: None, 52: "6 4", 40: "2 3", 45: "10 3 2 3"}
