"""The page's figures in headless Chromium, side by side with their aims:
a slider step on small-core.dat until its new KEFF shows (aim: 150 ms), a
5 MB deck into the editor (aim: 2 s) and a keystroke in it (aim: 50 ms).
Usage: python3 bench/web_page.py [SITE]   (default: builds build-web/bench-site)
"""
import pathlib, statistics, subprocess, sys

from selenium.webdriver.support.ui import WebDriverWait

from chromium import browser, serve

ROOT = pathlib.Path(__file__).resolve().parents[1]
site = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build-web" / "bench-site"
if len(sys.argv) == 1:
    subprocess.run(["bash", str(ROOT / "tools" / "web.sh"), "build", str(site)], check=True, stdout=subprocess.DEVNULL)
server, origin = serve(site)
d = browser(120)
try:
    d.get(origin)
    WebDriverWait(d, 30).until(lambda d: d.execute_script(
        "return !!window.core2d && document.querySelector('#deck-form [data-field=rcore]')?.value === '40'"))
    steps = d.execute_async_script("""
        const done = arguments[0], s = document.querySelector('.slider[data-field=rcore]'), keff = document.getElementById('keff');
        const times = [], parts = []; let v = 30;
        // Where a step's time goes, from the page's performance marks.
        const at = (name) => (performance.getEntriesByName("core2d:" + name).pop() || {startTime: NaN}).startTime;
        (function step() {
          if (v > 50) return done({times, parts});
          performance.clearMarks();
          const before = keff.textContent, t0 = performance.now();
          s.value = v; s.dispatchEvent(new Event('input'));
          (function wait() {
            if (document.getElementById('results').dataset.state === 'current' && keff.textContent !== before) {
              const t1 = performance.now();
              times.push(t1 - t0);
              parts.push([at("run-posted") - t0, at("run-done") - at("run-posted"), at("shown") - at("run-done"),
                          t1 - at("shown")]);
              v += 1; setTimeout(step, 50);
            } else requestAnimationFrame(wait);
          })();
        })();""")
    big = (ROOT / "examples" / "small-core.dat").read_text() + "note line of a long deck, kept as text\n" * 130000
    load = d.execute_script("const t0 = performance.now(); core2d.editor.text = arguments[0];"
                            "core2d.editor.view.contentDOM.getBoundingClientRect(); return performance.now() - t0;", big)
    keys = d.execute_script("""const v = core2d.editor.view, times = [];
        for (let k = 0; k < 20; ++k) { const t0 = performance.now();
          v.dispatch({changes: {from: v.state.doc.length, insert: 'x'}}); v.contentDOM.getBoundingClientRect();
          times.push(performance.now() - t0); } return times;""")
    parts, steps = steps["parts"], steps["times"]
    print("slider step to new KEFF (ms): median %.0f, max %.0f over %d steps (aim: 150)" % (
        statistics.median(steps), max(steps), len(steps)))
    names = ("input to run posted", "in the run's worker", "results drawn", "to the next frame")
    print("  of which (medians, ms): " + ", ".join("%s %.1f" % (n, statistics.median(p[k] for p in parts))
                                              for k, n in enumerate(names)))
    print("%.1f MB deck into the editor (ms): %.0f (aim: 2000)" % (len(big) / 1e6, load))
    print("keystroke in it (ms): median %.1f, max %.1f (aim: 50)" % (statistics.median(keys), max(keys)))
    print("site: %d bytes (aim: under 3 MB = 3145728 bytes)" % sum(p.stat().st_size for p in site.rglob("*") if p.is_file()))
finally:
    d.quit()
    server.shutdown()
