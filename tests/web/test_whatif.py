"""What-if sliders (their runs and trace) and a pinned run to compare with."""
import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

from web_helpers import ARTIFACTS, field, move_slider, native_keff, open_page, settled, until, wait_current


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
