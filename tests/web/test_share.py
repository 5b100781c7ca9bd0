"""The deck's address, its keeping across reloads, and deck files in and out.

The address's form is made and read here independently of the page: "v1."
then the deck's UTF-8 bytes, raw deflate (zlib, wbits -15), base64url
without padding.  KEFF is compared with the native program's core.out for
the same deck.
"""
import base64
import contextlib
import urllib.parse
import zlib

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from web_helpers import (ROOT, address_deck as deck_in, field, first_visit, native_keff, set_deck, until,
    wait_checked, wait_current)

SMALL = (ROOT / "examples" / "small-core.dat").read_text()


def address_of(data):
    """The fragment for a deck (str) or for any bytes."""
    raw = data.encode() if isinstance(data, str) else data
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return "v1." + base64.urlsafe_b64encode(c.compress(raw) + c.flush()).decode().rstrip("=")


def editor_text(page):
    return page.execute_script("return core2d.editor.text")


def ready(page):
    """Until the page shows its deck, checked."""
    until(page, lambda d: d.execute_script(
        "return !!window.core2d && !!core2d.editor && core2d.editor.text.length > 0"
        " && document.getElementById('deck-panel').dataset.check === 'current'"))
    return page


def load(browser, address, first=False):
    """The page loaded afresh from `address` (a fragment alone would not load
    it again); first: as on a first visit, with nothing kept from before."""
    if first:
        first_visit(browser, address)
    else:
        browser.get("about:blank")
    browser.get(address)
    return ready(browser)


@contextlib.contextmanager
def on_every_page(browser, source):
    """`source` run in each page loaded meanwhile, before the page's own scripts."""
    script = browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": source})
    try:
        yield
    finally:
        browser.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script["identifier"]})


def note(page):
    return page.find_element(By.ID, "deck-note").text


def chosen(page):
    return Select(page.find_element(By.ID, "example")).first_selected_option.text


def wait_address(page, text):
    """Until the page's address holds `text`."""
    until(page, lambda d: deck_in(d.current_url) == text)


def run_keff(page):
    page.find_element(By.ID, "run").click()
    wait_current(page)
    return page.find_element(By.ID, "keff").text


def test_the_address_opens_the_same_deck_and_keff_in_a_new_window(browser, url, tmp_path):
    page = load(browser, url, first=True)
    wait_address(page, SMALL)
    # An edit by the form, run: the address follows the text.
    field(page, "rcore").clear()
    field(page, "rcore").send_keys("38")
    until(page, lambda d: "38" in editor_text(d).split("\n")[1])
    deck = editor_text(page)
    keff = run_keff(page)
    assert keff == native_keff(tmp_path, deck)
    wait_address(page, deck)
    address = page.current_url
    # Someone else's browser: nothing kept, only the address.
    mine = browser.current_window_handle
    browser.switch_to.new_window("window")
    try:
        load(browser, address, first=True)
        assert editor_text(browser) == deck
        # The link names the deck it came from, and the results name it so.
        assert urllib.parse.unquote(urllib.parse.urlsplit(address).fragment.split(".", 2)[2]) == "small-core.dat"
        assert note(browser) == "Deck from the link: small-core.dat."
        assert chosen(browser) == "Deck from the link: small-core.dat"
        assert run_keff(browser) == keff
        assert browser.find_element(By.ID, "result-deck").text.startswith(
            "Deck: small-core.dat (from the link), run at ")
    finally:
        browser.close()
        browser.switch_to.window(mine)


def test_a_reload_keeps_the_deck_and_revert_gives_the_example(browser, url):
    page = load(browser, url, first=True)
    edited = SMALL.replace("40.0", "37.5", 1)
    set_deck(page, edited)
    # At once: the reload comes within the pause the address waits for.
    page.refresh()
    ready(page)
    assert editor_text(page) == edited
    assert "Your deck from the last visit is back: small-core.dat (edited)" in note(page)
    assert page.find_element(By.ID, "edited").is_displayed()
    # The way back: Revert asks, then gives the example, which a reload keeps.
    page.find_element(By.ID, "revert").click()
    until(page, lambda d: d.find_element(By.ID, "discard").is_displayed())
    page.find_element(By.ID, "discard-yes").click()
    until(page, lambda d: editor_text(d) == SMALL)
    wait_address(page, SMALL)
    load(page, page.current_url)
    assert editor_text(page) == SMALL and not page.find_element(By.ID, "deck-note").is_displayed()
    # A link wins over the deck kept; the kept one is still there without it.
    set_deck(page, edited)
    wait_address(page, edited)
    other = SMALL.replace("45.0", "47.0", 1)
    load(page, url + "#" + address_of(other))
    assert editor_text(page) == other and note(page) == "Deck from the link."
    # Another link into the same page: only the fragment changes, and the
    # page does not load again.
    third = SMALL.replace("10  1  1.5", "10  3  1.5", 1)
    page.get(url + "#" + address_of(third))
    until(page, lambda d: editor_text(d) == third)
    assert note(page) == "Deck from the link."
    load(page, url)
    assert editor_text(page) == edited


def bomb(size):
    """The fragment of `size` blanks, deflated a MiB at a time."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    mib = b" " * (1 << 20)
    packed = b"".join(c.compress(mib) for _ in range(size >> 20)) + c.compress(b" " * (size & 0xFFFFF)) + c.flush()
    return "v1." + base64.urlsafe_b64encode(packed).decode().rstrip("=")


TOO_LONG = "longer than the deck size limit of {limit} bytes"
# Fragments that hold no deck: each made for the page's deck size limit, and
# the reason the page must give.
HOSTILE = {
    "not-base64": (lambda limit: "v1.not*base64!", "it is not base64url text"),
    "not-deflate": (lambda limit: "v1." + base64.urlsafe_b64encode(b"core.dat, not deflated").decode().rstrip("="),
                    "its bytes are not a compressed deck"),
    "a-byte-too-long": (lambda limit: bomb(limit + 1), TOO_LONG),
    # 256 MiB from a fragment of a quarter of a MiB: the page stops
    # inflating at the limit.
    "bomb": (lambda limit: bomb(256 << 20), TOO_LONG),
    "not-utf8": (lambda limit: address_of(b"c\xff\xfe\n"), "not UTF-8 text"),
    "other-form": (lambda limit: "v9.abc", "in the form v9., which this page does not read"),
}


# Counts the bytes the page takes out of every inflating stream.
COUNT_INFLATED = """
const Inflate = DecompressionStream;
window.inflated = 0;
window.DecompressionStream = class {
  constructor(format) {
    const d = new Inflate(format);
    this.writable = d.writable;
    this.readable = d.readable.pipeThrough(new TransformStream({
      transform(chunk, out) { window.inflated += chunk.length; out.enqueue(chunk); }}));
  }
};
"""


@pytest.mark.parametrize("case", sorted(HOSTILE))
def test_an_address_without_a_readable_deck_says_why_and_opens_the_example(browser, url, case):
    limit = load(browser, url).execute_async_script("core2d.defaults().then((d) => arguments[0](d.deckSizeLimit))")
    make, why = HOSTILE[case]
    with on_every_page(browser, COUNT_INFLATED):
        page = load(browser, url + "#" + make(limit), first=True)
    # The inflating stopped once past the limit (give or take its chunks in flight).
    assert page.execute_script("return inflated") <= limit + (1 << 20)
    assert note(page).startswith("The address holds no deck this page can read: ")
    assert why.format(limit=limit) in note(page)
    assert note(page).endswith("The example small-core.dat is shown instead.")
    assert editor_text(page) == SMALL and chosen(page) == "small-core.dat"
    wait_address(page, SMALL)


def test_open_a_deck_file_and_save_it_as_core_dat(page, tmp_path):
    # CR LF line ends and a comment in UTF-8: saved byte for byte.
    data = SMALL.replace("\n", "\r\n").replace("\r\n", "  flux \u03c6\r\n", 1).encode()
    mine = tmp_path / "mine.dat"
    mine.write_bytes(data)
    page.find_element(By.ID, "open-deck").send_keys(str(mine))
    until(page, lambda d: note(d) == "Opened mine.dat.")
    assert editor_text(page) == data.decode() and chosen(page) == "File mine.dat"
    wait_checked(page)
    # Edited by the form: the new value in place, the line ends still CR LF.
    field(page, "rcore").clear()
    field(page, "rcore").send_keys("41")
    lines = data.split(b"\r\n")
    lines[1] = lines[1].replace(b"40.0", b"41")
    data = b"\r\n".join(lines)
    until(page, lambda d: editor_text(d) == data.decode())
    saved = tmp_path / "saved"
    saved.mkdir()
    page.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(saved)})
    page.find_element(By.ID, "save-deck").click()
    until(page, lambda d: (saved / "core.dat").exists() and (saved / "core.dat").read_bytes() == data)
    # A file past the deck size limit is refused unread.
    limit = page.execute_async_script("core2d.defaults().then((d) => arguments[0](d.deckSizeLimit))")
    big = tmp_path / "big.dat"
    with open(big, "wb") as f:
        f.truncate(limit + 1)
    page.find_element(By.ID, "open-deck").send_keys(str(big))
    until(page, lambda d: "Not opened" in note(d))
    assert "big.dat holds %d bytes" % (limit + 1) in note(page)
    assert editor_text(page) == data.decode()
    # Nor is a picture a deck: refused before the edits are put at stake.
    png = tmp_path / "map.png"
    png.write_bytes((ROOT / "docs" / "images").glob("*.png").__next__().read_bytes())
    page.find_element(By.ID, "open-deck").send_keys(str(png))
    until(page, lambda d: "map.png is not a text file" in note(d))
    assert editor_text(page) == data.decode() and not page.find_element(By.ID, "discard").get_attribute("open")


def test_undo_never_goes_back_past_the_deck_loaded(page):
    # The example, edited, then another example: undo takes back edits of
    # that deck only, never into the text of the one before or an empty one.
    wait_checked(page)
    field(page, "rcore").send_keys("1")
    until(page, lambda d: "401" in editor_text(d).split("\n")[1] or "40.01" in editor_text(d).split("\n")[1])
    page.execute_script("core2d.editor.text = arguments[0]", SMALL.replace("45.0", "46.0"))
    loaded = editor_text(page)
    page.find_element(By.CSS_SELECTOR, ".cm-content").click()
    for _ in range(5):
        page.find_element(By.CSS_SELECTOR, ".cm-content").send_keys(Keys.CONTROL, "z")
    assert editor_text(page) == loaded


# Storage the browser will not give: full (every write refused) or refused
# altogether (the localStorage property throws, as with cookies blocked).
NO_STORAGE = {
    "full": "Storage.prototype.setItem = function () { throw new DOMException('full', 'QuotaExceededError'); };",
    "refused": "Object.defineProperty(window, 'localStorage', {get() { throw new DOMException('no', 'SecurityError'); }});",
}


@pytest.mark.parametrize("how", sorted(NO_STORAGE))
def test_without_storage_the_page_works_and_says_it_cannot_keep_the_deck(browser, url, tmp_path, how):
    with on_every_page(browser, NO_STORAGE[how]):
        page = load(browser, url, first=True)
        edited = SMALL.replace("40.0", "39.0", 1)
        set_deck(page, edited)
        until(page, lambda d: "does not let the page keep this deck" in note(d))
        wait_address(page, edited)
        assert run_keff(page) == native_keff(tmp_path, edited)
