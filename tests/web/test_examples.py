"""The example chooser: another example drops the deck's run and results, and
asks first when there are edits or results to lose.
"""
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from web_helpers import (ROOT, field, run_failed, set_deck, state, until, wait_checked, wait_current,
    wait_status)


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
