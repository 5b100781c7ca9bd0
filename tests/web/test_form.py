"""The deck as a form, kept in step with the text: fields, ranges, the node
table, values that cannot be read, edits made in place.
"""
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from web_helpers import (ROOT, field, native_keff, node_rows, remove_button, set_deck, until, wait_checked,
    wait_current, wait_failed, wait_form)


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


def test_the_form_names_its_groups_and_keeps_options_aside(page):
    """The deck's values in groups named by what they hold (the node table
    with NSPEC, its count), video printing and the output budget under
    Options, closed on a first visit; the deck does not move down when the
    "edited" mark and Revert appear."""
    legends = page.execute_script("return [...document.querySelectorAll('#deck-form legend')].map((l) => l.textContent)")
    assert legends == ["Geometry and method", "Core", "Reflector", "Individually given nodes"]
    assert page.find_element(By.ID, "nodes").find_element(By.XPATH, "ancestor::fieldset//legend").text == \
        "Individually given nodes"
    assert page.find_element(By.ID, "options").get_attribute("open") is None
    # (Selenium counts the content of a closed disclosure as displayed.)
    assert page.execute_script("return ['budget', 'video'].map((id) => document.getElementById(id).checkVisibility())") \
        == [False, False]
    top = page.find_element(By.ID, "deck-form").rect["y"]
    field(page, "rcore").send_keys(Keys.BACKSPACE, "1")
    until(page, lambda d: d.find_element(By.ID, "edited").is_displayed())
    assert page.find_element(By.ID, "revert").is_displayed()
    assert page.find_element(By.ID, "deck-form").rect["y"] == top
