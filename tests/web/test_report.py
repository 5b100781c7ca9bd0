"""The page's figures as a report takes them: each headed by its deck and
KEFF, downloaded as PNG and as SVG (one drawing, the same in both), the flux
map's colour bar in the flux's unit; and the page printed on A4.

Expected figures come from the native program's outputs for the same deck.
"""
import base64
import pathlib
import re
import struct
import subprocess
import time
import xml.etree.ElementTree as ET

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.common.print_page_options import PrintOptions
from selenium.webdriver.support.ui import Select

from web_helpers import (ARTIFACTS, PATIENCE, ROOT, move_slider, open_page, run_native, settled, until, wait_checked,
                         wait_current)

SVG = "{http://www.w3.org/2000/svg}"


def native_figures(tmp_path, deck):
    """KEFF as core.out prints it, the final block's lines and the largest
    flux of core.txt, from the native program's run of `deck`."""
    _, _, files = run_native(tmp_path, deck)
    out = files["core.out"]
    keff = re.search(r"External Iteration number = .{5} Keff = (.{12})", out).group(1).strip()
    block = out[out.rindex("  External Iteration number"):].split("\r\n")
    flux = max(float(line.split()[2]) for line in files["core.txt"].split("\r\n") if line.strip())
    react = float(re.search(r"Reactivity = +(\S+)", out).group(1))
    return {"keff": keff, "block": [line for line in block if line.strip()], "max_flux": flux, "reactivity": react}


def choose_example(page, name):
    Select(page.find_element(By.ID, "example")).select_by_value(name)
    text = (ROOT / "examples" / name).read_text()
    until(page, lambda d: d.execute_script("return core2d.editor.text") == text)
    wait_checked(page)
    return text


def downloaded(page, folder, label, name):
    """Presses (by keyboard) the button named `label`; the file `name` it saves."""
    button = page.find_element(By.CSS_SELECTOR, "button[aria-label='%s']" % label)
    button.send_keys(Keys.ENTER)
    path = folder / name
    deadline = time.time() + PATIENCE
    while not path.exists() and time.time() < deadline:
        time.sleep(0.05)
    assert path.exists(), sorted(p.name for p in folder.iterdir())
    return path.read_bytes()


# The texts of an SVG drawn in the page: their boxes, and whether any two of
# them overlap or one runs out of the drawing.
TEXT_BOXES = """
const holder = document.createElement('div');
holder.innerHTML = arguments[0].replace(/^<\\?xml[^>]*>/, '');
document.body.append(holder);
const svg = holder.querySelector('svg'), vb = svg.viewBox.baseVal;
const boxes = [...svg.querySelectorAll('text')].map((t) => {
  const r = t.getBoundingClientRect(), o = svg.getBoundingClientRect();
  return {text: t.textContent, x: r.left - o.left, y: r.top - o.top, w: r.width, h: r.height};
});
holder.remove();
const out = boxes.filter((b) => b.x < -0.5 || b.y < -0.5 || b.x + b.w > vb.width + 0.5 || b.y + b.h > vb.height + 0.5)
  .map((b) => 'outside: ' + b.text);
for (let i = 0; i < boxes.length; ++i)
  for (let j = i + 1; j < boxes.length; ++j) {
    const a = boxes[i], b = boxes[j];
    // Glyph boxes include the line's leading: a pixel of slack.
    if (a.x + a.w > b.x + 1 && b.x + b.w > a.x + 1 && a.y + a.h > b.y + 1 && b.y + b.h > a.y + 1)
      out.push('overlap: ' + a.text + ' / ' + b.text);
  }
return out;
"""

# The PNG and the SVG rasterised at the PNG's size: the share of pixels that
# differ by more than a quarter of the range in some channel.
COMPARE = """
const [png, svg, done] = arguments;
const load = (src) => new Promise((ok, fail) => { const i = new Image(); i.onload = () => ok(i); i.onerror = fail; i.src = src; });
Promise.all([load('data:image/png;base64,' + png), load('data:image/svg+xml;base64,' + svg)]).then(([a, b]) => {
  const pixels = (img) => {
    const c = document.createElement('canvas'); c.width = a.naturalWidth; c.height = a.naturalHeight;
    const x = c.getContext('2d'); x.fillStyle = '#fff'; x.fillRect(0, 0, c.width, c.height);
    x.drawImage(img, 0, 0, c.width, c.height);
    return x.getImageData(0, 0, c.width, c.height).data;
  };
  const p = pixels(a), q = pixels(b);
  let off = 0;
  for (let k = 0; k < p.length; k += 4)
    if (Math.max(Math.abs(p[k] - q[k]), Math.abs(p[k + 1] - q[k + 1]), Math.abs(p[k + 2] - q[k + 2])) > 64) ++off;
  done(off / (p.length / 4));
}, (e) => done('cannot load: ' + e));
"""


def check_figure(page, png, svg_bytes, heading):
    """A downloaded figure: a vector SVG headed by `heading` (its lines), no
    text over another or outside it, and a PNG of the same drawing."""
    svg = svg_bytes.decode("utf-8")
    root = ET.fromstring(svg)
    assert root.tag == SVG + "svg"
    assert not list(root.iter(SVG + "image"))
    texts = [t.text for t in root.iter(SVG + "text")]
    assert texts[:len(heading)] == heading
    assert page.execute_script(TEXT_BOXES, svg) == []
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    w, h = struct.unpack(">II", png[16:24])
    assert (w, h) == (2 * int(root.get("width")), 2 * int(root.get("height")))
    differ = page.execute_async_script(COMPARE, base64.b64encode(png).decode(), base64.b64encode(svg_bytes).decode())
    assert differ < 0.005, differ
    return root


def colour_bar(root):
    """The flux map's colour bar: its box, its label and its ticks (value as
    written, x of the tick label's centre)."""
    bar = next(r for r in root.iter(SVG + "rect") if (r.get("fill") or "").startswith("url(#ramp"))
    x, y, w = (float(bar.get(k)) for k in ("x", "y", "width"))
    below = [t for t in root.iter(SVG + "text") if y + 12 < float(t.get("y")) < y + 70]
    ticks = [(float(t.text), float(t.get("x"))) for t in below if re.fullmatch(r"-?[\d.]+", t.text)]
    label = [t.text for t in below if not re.fullmatch(r"-?[\d.]+", t.text)]
    return x, w, label, ticks


SUPERSCRIPT = str.maketrans("⁰¹²³⁴⁵⁶⁷⁸⁹⁻", "0123456789-")


def test_each_figure_is_headed_by_its_deck_and_keff_and_downloads_as_png_and_svg(page, tmp_path):
    folder = tmp_path / "downloads"
    folder.mkdir()
    page.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(folder)})
    deck = choose_example(page, "pwr100-gseid.dat")
    native = native_figures(tmp_path, deck)
    page.find_element(By.ID, "run").click()
    wait_current(page, settled)
    meaning = "(supercritical; reactivity +%.1f pcm)" % (native["reactivity"] * 1e5)
    keff_line = "KEFF = %s %s" % (native["keff"], meaning)
    for what, file, title in (("the flux map", "flux-map", "Flux map"),
                              ("the radial flux profile", "flux-profile", "Radial flux profile"),
                              ("the convergence history", "convergence", "Convergence")):
        svg = downloaded(page, folder, "Download %s as SVG" % what, "pwr100-gseid-%s.svg" % file)
        png = downloaded(page, folder, "Download %s as PNG" % what, "pwr100-gseid-%s.png" % file)
        root = check_figure(page, png, svg, ["%s: pwr100-gseid.dat" % title, keff_line])
        if file == "flux-map":
            map_root = root
    # The colour bar runs from 0 to the largest flux: its tick labels, times
    # the power of ten its label gives, sit where that scale puts them.
    x, w, label, ticks = colour_bar(map_root)
    assert len(label) == 1 and label[0].startswith("flux, × 10") and label[0].endswith(" n/(cm²·s)"), label
    power = int(label[0][len("flux, × 10"):].split()[0].translate(SUPERSCRIPT))
    assert 10 ** power <= native["max_flux"] < 10 ** (power + 1)
    assert len(ticks) >= 3 and ticks[0][0] == 0
    for value, at in ticks:
        assert at == pytest.approx(x + value * 10 ** power / native["max_flux"] * w, abs=0.05), (value, at)

    # A run pinned, a slider moved: the difference map names both decks, the
    # trace its deck, each with KEFF.
    pin = page.find_element(By.ID, "pin")
    page.execute_script("arguments[0].scrollIntoView({block: 'center'})", pin)  # clear of the run bar
    pin.click()
    move_slider(page, "rcore", "180")
    wait_current(page, settled, lambda d: d.find_element(By.ID, "diff-map").is_displayed(),
                 lambda d: d.find_element(By.ID, "trace").is_displayed())
    edited_deck = page.execute_script("return core2d.editor.text")
    rcore = edited_deck.split("\n")[1].split()[1]  # where the slider's step put it
    edited = native_figures(tmp_path, edited_deck)
    svg = downloaded(page, folder, "Download the flux difference map as SVG",
                     "pwr100-gseid-edited-minus-pwr100-gseid-flux-difference.svg")
    png = downloaded(page, folder, "Download the flux difference map as PNG",
                     "pwr100-gseid-edited-minus-pwr100-gseid-flux-difference.png")
    check_figure(page, png, svg, ["Flux difference, this run minus the pinned one",
                                  "this run: pwr100-gseid.dat (edited), KEFF = %s" % edited["keff"],
                                  "pinned: pwr100-gseid.dat, KEFF = %s" % native["keff"]])
    svg = downloaded(page, folder, "Download the what-if trace as SVG", "pwr100-gseid-edited-what-if.svg")
    png = downloaded(page, folder, "Download the what-if trace as PNG", "pwr100-gseid-edited-what-if.png")
    check_figure(page, png, svg, ["KEFF against RCORE (cm): pwr100-gseid.dat (edited)",
                                  "last run: RCORE = %s cm, KEFF = %s" % (rcore, edited["keff"])])
    # The CSV downloads stay.
    assert page.find_element(By.ID, "csv-map").get_attribute("download") == "flux-map.csv"


def printed(page, path):
    options = PrintOptions()
    options.page_width, options.page_height = 21.0, 29.7
    path.write_bytes(base64.b64decode(page.print_page(options)))
    return path


def pdf_pages(pdf):
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
    count = int(re.search(r"Pages: +(\d+)", info).group(1))
    return [subprocess.run(["pdftotext", "-layout", "-f", str(k), "-l", str(k), str(pdf), "-"], capture_output=True,
                           text=True, check=True).stdout for k in range(1, count + 1)]


def words(text):
    return " ".join(text.split())


def test_the_page_prints_one_report_on_a4(page, tmp_path):
    deck = choose_example(page, "pwr100-gseid.dat")
    # A remark longer than the paper is wide must wrap, not run off it.
    deck += "A remark: " + " ".join("word%d" % k for k in range(60)) + "\n"
    page.execute_script("core2d.editor.text = arguments[0]", deck)
    wait_checked(page)
    native = native_figures(tmp_path, deck)
    page.find_element(By.ID, "run").click()
    wait_current(page, settled)
    pdf = printed(page, tmp_path / "report.pdf")
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    subprocess.run(["pdftoppm", "-r", "50", "-png", str(pdf), str(ARTIFACTS / "report-page")], check=True)
    pages = pdf_pages(pdf)
    assert len(pages) <= 2
    text = words(" ".join(pages))
    # The deck's name and text, KEFF as the page shows it with what it
    # means, the final block as core.out has it (but the time of this run).
    assert "pwr100-gseid.dat (edited)" in text
    for line in deck.splitlines():
        if line.strip():
            assert words(line) in text, line
    assert "KEFF = %s (supercritical; reactivity +%.1f pcm)" % (native["keff"], native["reactivity"] * 1e5) in text
    for line in native["block"]:
        if not line.strip().startswith("Processing time"):
            assert words(line) in text, line
    # None of the controls, the guide's links or the downloads.
    for control in ("Run", "Check", "Stop", "Output budget", "Video printing", "Pin this run", "CSV", "PNG", "SVG",
                    "guide", "Record 2", "Remove", "Convergence", "What if"):
        assert not re.search(r"\b%s\b" % re.escape(control), text), control
    # The flux map and the profile, each whole on one page with its caption
    # (an image split by a page break is drawn on both pages).
    listing = subprocess.run(["pdfimages", "-list", str(pdf)], capture_output=True, text=True, check=True).stdout
    images = [line.split() for line in listing.splitlines()[2:]]
    sizes = page.execute_script("return ['flux-map', 'profile'].map((id) => { const c = document.getElementById(id)"
                                ".closest('figure').querySelector('canvas'); return [c.width, c.height]; })")
    for (w, h), caption in zip(sizes, ("Flux map", "Radial flux profile")):
        on = [int(i[0]) for i in images if (int(i[3]), int(i[4])) == (w, h)]
        assert len(on) == 1, (caption, images)
        assert caption in pages[on[0] - 1]
    # Laid out for print at the width of A4 inside its margins, nothing runs
    # past the right edge.
    page.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    page.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                         {"width": 688, "height": 1000, "deviceScaleFactor": 1, "mobile": False})
    try:
        over = page.execute_script("""
            const W = document.documentElement.clientWidth;
            return [...document.querySelectorAll('body *')].filter((e) => e.getClientRects().length
              && e.getBoundingClientRect().right > W + 0.5).map((e) => e.tagName + '#' + e.id)
              .concat(document.documentElement.scrollWidth > W ? ['the page'] : []);""")
    finally:
        page.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        page.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
    assert over == []


# The numbers of the page's visible text (figures, times, counts) that are
# split across two lines.
SPLIT_NUMBERS = """
const out = [], walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let n = walk.nextNode(); n; n = walk.nextNode()) {
  const el = n.parentElement;
  if (!el.getClientRects().length || el.closest('.cm-editor')) continue;
  for (const m of n.data.matchAll(/[-+−]?\\d[\\d.,:]*(?:e[-+]?\\d+)?/gi)) {
    const r = document.createRange();
    r.setStart(n, m.index); r.setEnd(n, m.index + m[0].length);
    const lines = new Set([...r.getClientRects()].filter((b) => b.width > 0).map((b) => Math.round(b.bottom)));
    if (lines.size > 1) out.push(m[0] + ' in ' + el.tagName + '#' + el.id);
  }
}
return out;
"""


def test_no_number_is_split_across_lines_on_a_phone(browser, url):
    browser.set_window_size(320, 1000)
    try:
        page = open_page(browser, url)
        choose_example(page, "pwr100-gseid.dat")
        page.find_element(By.ID, "run").click()
        wait_current(page, settled)
        page.find_element(By.ID, "pin").click()
        move_slider(page, "rcore", "180")
        wait_current(page, settled, lambda d: d.find_element(By.ID, "diff-map").is_displayed())
        assert page.execute_script(SPLIT_NUMBERS) == []
        assert page.execute_script("return document.documentElement.scrollWidth <= document.documentElement.clientWidth")
    finally:
        browser.set_window_size(1500, 1300)
