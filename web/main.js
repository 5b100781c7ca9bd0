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
      "It must be served over HTTP: in the source tree run\n  bash tools/web.sh serve\nand open the address it prints, " +
      "or put the built site on any static file server."
    : "The browser would not start the worker that runs core2d.") + `\n(${err.name || "Error"}: ${err.message})`;
}
