"""The WebAssembly build against the native program in headless Chromium, deck
by deck: examples/pwr100-<method>.dat for every inner method and
examples/pwr-core.dat, console copies on (answer 1) as run-decks.sh runs them.

For each deck the runs alternate, REPEATS rounds of
  native   the whole process of build-bench/core2d (Release), wall time;
  module   the module's run(deck, {video: true}) in a Web Worker of its own,
           the module compiled and instantiated beforehand: the run alone;
  page     core2d.run(deck, {video: true, check: false}) on the page, from
           the call to the results in the page's hands (the worker's run,
           its messages and the outputs handed over), the worker loaded;
and the best of each is kept.  The ratio is module / native (aim: at most 2);
the page's column shows what the page adds around the run.  The site is
served cross-origin isolated, as tools/web.sh serve serves it (the page's
runs then poll a shared cancel flag).
Usage: python3 bench/web_chromium.py [REPEATS] [SITE]
  REPEATS defaults to 5; SITE to build-web/bench-site, built here.
"""
import functools, http.server, pathlib, subprocess, sys, tempfile, threading, time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

ROOT = pathlib.Path(__file__).resolve().parents[1]
repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
site = pathlib.Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else ROOT / "build-web" / "bench-site"
native = ROOT / "build-bench" / "core2d"

subprocess.run(["cmake", "-S", str(ROOT), "-B", str(ROOT / "build-bench"), "-DCMAKE_BUILD_TYPE=Release",
                "-DCORE2D_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
subprocess.run(["cmake", "--build", str(ROOT / "build-bench"), "-j2", "--target", "core2d"], check=True,
               stdout=subprocess.DEVNULL)
if len(sys.argv) <= 2:
    subprocess.run(["bash", str(ROOT / "tools" / "web.sh"), "build", str(site)], check=True, stdout=subprocess.DEVNULL)

methods = [line.split()[1].lower() for line in
           subprocess.run([str(native), "--methods"], check=True, capture_output=True, text=True).stdout.splitlines()[1:]]
decks = [ROOT / "examples" / ("pwr100-%s.dat" % m) for m in methods] + [ROOT / "examples" / "pwr-core.dat"]


class Isolated(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Isolated, directory=str(site)))
threading.Thread(target=server.serve_forever, daemon=True).start()
options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1500,1300"):
    options.add_argument(arg)
d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
d.set_script_timeout(600)

# A worker of the bench's own around the module: it loads core2d.js from the
# site, then answers each deck with the seconds of the module's run.
MODULE_WORKER = """
importScripts(BASE + "core2d.js");
const ready = createCore2d({locateFile: (name) => BASE + name});
onmessage = async (e) => {
  const M = await ready;
  const t0 = performance.now();
  const r = M.run(e.data, {video: true});
  const seconds = (performance.now() - t0) / 1000;
  postMessage({seconds, stop: r.stop && r.stop.report, size: r.outputs["core.out"].length});
};
postMessage({loading: true});
ready.then(() => postMessage({loaded: true}), (err) => postMessage({failed: String(err && err.stack || err)}));
"""


def run_native(deck, scratch):
    (scratch / "core.dat").write_bytes(deck.read_bytes())
    t0 = time.perf_counter()
    subprocess.run([str(native)], cwd=scratch, input=b"1\n", stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t0


try:
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    d.get(base)
    WebDriverWait(d, 60).until(lambda d: d.execute_script("return !!window.core2d"))
    d.execute_async_script("core2d.ready.then(() => arguments[0]())")
    assert d.execute_script("return self.crossOriginIsolated"), "the page is not cross-origin isolated"
    failed = d.execute_async_script("""
        const [base, body, done] = arguments;
        const src = "const BASE = " + JSON.stringify(base) + ";" + body;
        const w = new Worker(URL.createObjectURL(new Blob([src], {type: "text/javascript"})));
        w.onmessage = (e) => {
          if (e.data.loaded) { window.benchWorker = w; done(); } else if (e.data.failed) done(e.data.failed);
        };
        w.onerror = (e) => done(String(e.message));""", base, MODULE_WORKER)
    if failed:
        raise SystemExit("the bench's worker did not load the module: %s" % failed)
    module_run = """
        const [deck, done] = arguments;
        benchWorker.onmessage = (e) => done(e.data);
        benchWorker.postMessage(deck);"""
    page_run = """
        const [deck, done] = arguments;
        const t0 = performance.now();
        core2d.run(deck, {video: true, check: false}).then(
          (r) => done({seconds: (performance.now() - t0) / 1000}), (e) => done({stop: e.message}));"""

    print("Chromium %s, %d rounds per deck, best of each (s)" % (d.capabilities.get("browserVersion", "?"), repeats))
    print("%-20s %8s %8s %8s %7s %7s" % ("deck", "native", "module", "page", "ratio", "page/n"))
    with tempfile.TemporaryDirectory(prefix="core2d-chromium-") as scratch:
        scratch = pathlib.Path(scratch)
        for deck in decks:
            text = deck.read_text()
            best = {"native": float("inf"), "module": float("inf"), "page": float("inf")}
            for _ in range(repeats):
                best["native"] = min(best["native"], run_native(deck, scratch))
                for name, script in (("module", module_run), ("page", page_run)):
                    r = d.execute_async_script(script, text)
                    if r.get("stop"):
                        raise SystemExit("%s: %s run stopped: %s" % (deck.name, name, r["stop"]))
                    best[name] = min(best[name], r["seconds"])
            print("%-20s %8.3f %8.3f %8.3f %7.2f %7.2f" % (
                deck.name, best["native"], best["module"], best["page"], best["module"] / best["native"],
                best["page"] / best["native"]), flush=True)
    print("ratio: module / native (aim: at most 2); page/n: the page's run / native")
finally:
    d.quit()
    server.shutdown()
