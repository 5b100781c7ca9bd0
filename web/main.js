// The page: the deck as a form and as text, kept in step; Run, Check and
// Stop; the results tied to the deck they came from; what-if sliders, a
// pinned run to compare with, and the figures.  Built from its modules,
// which share the page's state through one object; window.core2d is the
// client (see client.js), the interface for tests and scripts, with
// core2d.editor.text the deck in the editor (settable).
// The page's states, as attributes: #deck-panel[data-check] is "pending"
// from an edit until the check of the new text is shown, then "current";
// #results[data-state] is "none", "running", "current", "stale" or "failed".
import {$} from "./dom.js";
import {createClient} from "./client.js";
import {createCompare} from "./compare.js";
import {createDeck} from "./deck.js";
import {createForm} from "./form.js";
import {createResults} from "./results.js";
import {createRuns, PAGE_BUDGET_MIB} from "./run.js";
import {createReport} from "./report.js";
import {createWhatIf} from "./whatif.js";

const core2d = createClient();
window.core2d = core2d;

// The page's state: the library's tables (once loaded), the editor, whether
// a run is under way and the newest run's number, the run shown; and the
// modules, each reaching the others through it.
const page = {core2d, tables: null, editor: null, busy: false, seq: 0, shown: null};
page.deck = createDeck(page);
core2d.editor = page.editor;
page.form = createForm(page);
page.run = createRuns(page);
page.whatif = createWhatIf(page);
page.results = createResults(page);
page.compare = createCompare(page);
page.report = createReport(page);

// The run bar stays at the top of the window: whatever takes the focus (Tab
// scrolls it into view) or is scrolled to comes out below it, not under it.
const bar = $("run-bar");
new ResizeObserver(() => {
  document.documentElement.style.scrollPaddingTop = `${bar.offsetHeight + 8}px`;
}).observe(bar);

core2d.ready.then((t) => {
  page.tables = t;
  $("version").textContent = t.version;
  page.form.build(t);
  const budget = $("budget");
  if (budget.value === "") budget.value = Math.min(PAGE_BUDGET_MIB, t.defaults.maxOutputBytes / 1048576);
  const lastCheck = page.deck.lastCheck();
  if (lastCheck) page.form.apply(lastCheck, false);
});
if (core2d.unavailable) unserved(core2d.unavailable);
else page.deck.loadExamples();

// The page cannot run: why, and how to serve it.
function unserved(err) {
  for (const id of ["run", "check", "example"]) $(id).disabled = true;
  const box = $("unserved");
  box.hidden = false;
  box.textContent = (location.protocol === "file:"
    ? "This page was opened as a file, and a browser does not let a page from disk start the worker that runs core2d. " +
      "It must be served over HTTP. From the folder that holds this page (a copy on a USB stick too) run\n" +
      "  python3 -m http.server 8000\nand open http://127.0.0.1:8000/ ; in the source tree,\n  bash tools/web.sh serve\n" +
      "builds the site and serves it. Any static file server will do."
    : "The browser would not start the worker that runs core2d.") + `\n(${err.name || "Error"}: ${err.message})`;
}
