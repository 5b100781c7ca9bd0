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
page/n shows what the page adds around the run.  The sites are served
cross-origin isolated, as tools/web.sh serve serves them (the page's runs
then poll a shared cancel flag).  Given more than one site (builds to
compare), each adds a module column and its ratio, in the same rounds; the
page is the first site's.
Usage: python3 bench/web_chromium.py [REPEATS [SITE...]]
  REPEATS defaults to 5; SITE to build-web/bench-site, built here.
"""
import pathlib, subprocess, sys, tempfile, time

from selenium.webdriver.support.ui import WebDriverWait

from chromium import browser, serve

ROOT = pathlib.Path(__file__).resolve().parents[1]
repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
sites = [pathlib.Path(a).resolve() for a in sys.argv[2:]] or [ROOT / "build-web" / "bench-site"]
native = ROOT / "build-bench" / "core2d"

subprocess.run(["cmake", "-S", str(ROOT), "-B", str(ROOT / "build-bench"), "-DCMAKE_BUILD_TYPE=Release",
                "-DCORE2D_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
subprocess.run(["cmake", "--build", str(ROOT / "build-bench"), "-j2", "--target", "core2d"], check=True,
               stdout=subprocess.DEVNULL)
if len(sys.argv) <= 2:
    subprocess.run(["bash", str(ROOT / "tools" / "web.sh"), "build", str(sites[0])], check=True,
                   stdout=subprocess.DEVNULL)

methods = [line.split()[1].lower() for line in
           subprocess.run([str(native), "--methods"], check=True, capture_output=True, text=True).stdout.splitlines()[1:]]
decks = [ROOT / "examples" / ("pwr100-%s.dat" % m) for m in methods] + [ROOT / "examples" / "pwr-core.dat"]


# One origin for all the sites, site k under /k/.
served = pathlib.Path(tempfile.mkdtemp(prefix="core2d-chromium-sites-"))
for k, site in enumerate(sites):
    (served / str(k)).symlink_to(site, target_is_directory=True)
server, origin = serve(served, isolated=True)
d = browser(600)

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
    d.get(origin + "0/")
    WebDriverWait(d, 60).until(lambda d: d.execute_script("return !!window.core2d"))
    d.execute_async_script("core2d.ready.then(() => arguments[0]())")
    assert d.execute_script("return self.crossOriginIsolated"), "the page is not cross-origin isolated"
    for k, site in enumerate(sites):
        failed = d.execute_async_script("""
            const [k, base, body, done] = arguments;
            const src = "const BASE = " + JSON.stringify(base) + ";" + body;
            const w = new Worker(URL.createObjectURL(new Blob([src], {type: "text/javascript"})));
            window.benchWorkers = window.benchWorkers || [];
            w.onmessage = (e) => {
              if (e.data.loaded) { benchWorkers[k] = w; done(); } else if (e.data.failed) done(e.data.failed);
            };
            w.onerror = (e) => done(String(e.message));""", k, origin + "%d/" % k, MODULE_WORKER)
        if failed:
            raise SystemExit("the bench's worker did not load the module of %s: %s" % (site, failed))
    module_run = """
        const [k, deck, done] = arguments;
        benchWorkers[k].onmessage = (e) => done(e.data);
        benchWorkers[k].postMessage(deck);"""
    page_run = """
        const [deck, done] = arguments;
        const t0 = performance.now();
        core2d.run(deck, {video: true, check: false}).then(
          (r) => done({seconds: (performance.now() - t0) / 1000}), (e) => done({stop: e.message}));"""

    print("Chromium %s, %d rounds per deck, best of each (s)" % (d.capabilities.get("browserVersion", "?"), repeats))
    for k, site in enumerate(sites):
        print("module%s: %s" % (k or "", site))
    modules = ["module%s" % (k or "") for k in range(len(sites))]
    print("%-20s %8s" % ("deck", "native") + "".join(" %8s" % m for m in modules) + " %8s" % "page"
          + "".join(" %7s" % ("ratio%s" % (k or "")) for k in range(len(sites))) + " %7s" % "page/n")
    with tempfile.TemporaryDirectory(prefix="core2d-chromium-") as scratch:
        scratch = pathlib.Path(scratch)
        for deck in decks:
            text = deck.read_text()
            best = dict.fromkeys(["native", "page"] + modules, float("inf"))
            for _ in range(repeats):
                best["native"] = min(best["native"], run_native(deck, scratch))
                runs = [(m, module_run, (k, text)) for k, m in enumerate(modules)] + [("page", page_run, (text,))]
                for name, script, args in runs:
                    r = d.execute_async_script(script, *args)
                    if r.get("stop"):
                        raise SystemExit("%s: %s run stopped: %s" % (deck.name, name, r["stop"]))
                    best[name] = min(best[name], r["seconds"])
            n = best["native"]
            print("%-20s %8.3f" % (deck.name, n) + "".join(" %8.3f" % best[m] for m in modules)
                  + " %8.3f" % best["page"] + "".join(" %7.2f" % (best[m] / n) for m in modules)
                  + " %7.2f" % (best["page"] / n), flush=True)
    print("ratio: module / native (aim: at most 2); page/n: the page's run / native")
finally:
    d.quit()
    server.shutdown()
    for link in served.iterdir():
        link.unlink()
    served.rmdir()
