"""Run, Stop (and Escape) and Check on the page, and the output budget."""
import re

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from web_helpers import (ROOT, download, long_non_converging_deck, native_check, native_prefix,
    non_converging_deck, open_page, run_anyway, run_failed, run_in_page, set_budget, set_deck, state, until,
    wait_confirm, wait_current, wait_failed, wait_status)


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
    # Stopped on purpose is not a failure of the deck: no error box, a state
    # of its own (not the red "failed"), no results since none came before.
    assert not page.find_element(By.ID, "deck-error").is_displayed()
    assert state(page) == "stopped" and not page.find_element(By.ID, "keff").is_displayed()
    assert page.find_element(By.ID, "failure").text == "The run was stopped before it ended."
    out = download(page, "core.out")
    assert len(out) > 0
    assert out == native_prefix(tmp_path, deck, len(out))[1]
    r = run_in_page(page, (ROOT / "examples" / "small-core.dat").read_text())
    assert r["ok"]


def test_output_budget_from_the_page_offers_the_outputs_so_far(page, tmp_path):
    deck = non_converging_deck()
    set_deck(page, deck)
    set_budget(page, "0.125")
    run_anyway(page)
    wait_failed(page)
    assert page.find_element(By.ID, "status").text == "stopped: the output budget is spent"
    assert "reached the budget of 0.125 MiB" in page.find_element(By.ID, "failure").text
    assert "\nThe program's report [output-limit]: " in page.find_element(By.ID, "deck-error").text
    out = download(page, "core.out")
    assert len(out) + len(download(page, "console")) == 131072
    assert out == native_prefix(tmp_path, deck, len(out))[1]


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


def test_stop_without_shared_memory_keeps_the_results_before(browser, plain_url):
    page = open_page(browser, plain_url)
    page.find_element(By.ID, "run").click()
    wait_current(page)
    keff = page.find_element(By.ID, "keff").text
    # A run that goes on long after Stop is clicked: on a loaded machine the
    # small deck that does not converge may spend its budget first.
    set_deck(page, long_non_converging_deck())
    set_budget(page, "256")
    run_anyway(page)
    wait_status(page, lambda t: "sweep" in t, fail=run_failed)
    page.find_element(By.ID, "stop").click()
    wait_status(page, lambda t: t == "stopped")
    # A Stop chosen by the student keeps the results of the run before, as
    # results of another deck (the editor holds the long deck now), not a
    # red failure with nothing left.
    assert state(page) == "stale"
    assert page.find_element(By.ID, "keff").is_displayed() and page.find_element(By.ID, "keff").text == keff
    assert not page.find_element(By.ID, "failure").is_displayed()
    # No outputs of the stopped run (its worker was ended with it): the
    # downloads are the shown run's.
    assert page.find_element(By.CSS_SELECTOR, "#downloads [data-output='core.out']").is_displayed()
    assert page.find_element(By.ID, "run").is_enabled()
