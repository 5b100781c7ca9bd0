// A run of the deck in the editor: Run, Stop (and Escape) and Check, the
// output budget, and a run's course from its start to its results or its
// failure.  A newer run supersedes one under way, whose outcome is dropped.
import {$, bringIntoView} from "./dom.js";
import {ask} from "./ask.js";
import {findingItem, showFindings, showStop} from "./findings.js";
import {fmtKeff} from "./results.js";

// The page's output budget, lower than the library's default: a class's
// tabs must not grow by hundreds of MiB on a run that does not converge.
export const PAGE_BUDGET_MIB = 16;
function budgetBytes() {
  const v = $("budget").value;
  return v !== "" && +v >= 0 ? Math.round(+v * 1048576) : undefined;
}

// The runs of the page: page.busy while one is under way, page.seq counts
// them (the newest's number), page.shown is the run whose results are shown.
export function createRuns(page) {
  const {core2d, editor} = page;

  // Runs the deck in the editor.  ask: confirm first when the check finds a
  // problem; moved: the slider change ({f, gen}) this run is for.
  async function startRun({ask = true, moved = null} = {}) {
    const doc = editor.doc, deckText = doc.toString(), label = page.deck.label();
    if (ask) {
      const c = await page.deck.checked();
      showFindings(c.findings);
      const problems = c.findings.filter((f) => f.kind === "problem");
      if (problems.length && !(await confirmRun(problems))) return;
    }
    const seq = ++page.seq;
    // The run shown before this one: what stays if this one is stopped.
    const before = page.shown;
    if (page.busy) core2d.stop();
    page.busy = true;
    page.whatif.started(moved);
    page.results.stopSettling();
    $("run").disabled = !!moved;
    $("stop").disabled = false;
    $("deck-error").hidden = true;
    $("downloads").hidden = true;
    editor.mark(0);
    page.results.setState("running");
    $("status").textContent = "starting…";
    // A slider's runs follow each other too fast to hear each start.
    if (!moved) page.results.announce(`Running ${label}.`);
    const started = performance.now();
    // The checker has this deck's check (Run waited for it; a slider's
    // change to the text started it): the run's worker need not check again.
    const opts = {video: $("video").checked, check: false,
                  onProgress: (p) => { if (seq === page.seq) page.results.showProgress(p); }};
    const budget = budgetBytes();
    if (budget !== undefined) opts.maxOutputBytes = budget;
    try {
      const r = await core2d.run(deckText, opts);
      if (seq !== page.seq) return;
      $("status").textContent = `done in ${((performance.now() - started) / 1000).toFixed(2)} s`;
      page.results.announce(`Done: KEFF = ${fmtKeff(r.keff)}` + (editor.same(doc) ? "." : ", for the deck before the last edit."));
      page.shown = {r, doc, label, at: new Date()};
      // Shown first, then drawn: a chart takes the width of its place,
      // which a hidden place does not have.
      page.results.setState(editor.same(doc) ? "current" : "stale");
      page.results.showResults(page.shown, !!moved);
      // A run of the Run button brings its KEFF into view (on a phone the
      // results are far below the button); a slider's runs leave the page
      // where the slider is.
      if (!moved) {
        bringIntoView($("keff").closest(".keff-line"), "center");
      }
      performance.mark("core2d:shown");
      if (moved) page.whatif.addTracePoint(moved, r);
    } catch (err) {
      if (seq !== page.seq) return;
      if (err.stopped && before) {
        // Stopped on purpose: the results of the run before stay, as they
        // were (current or stale against the deck in the editor).
        page.shown = before;
        page.results.showStopped(err, label);
      } else {
        page.shown = null;
        page.results.showFailure(err, label, budgetBytes());
      }
    } finally {
      if (seq === page.seq) {
        runEnded();
        page.whatif.runEnded();
      }
    }
  }

  // Run back, Stop off.  The focus on Stop, which is disabled under it,
  // goes to Run, where a keyboard user goes on (rather than to the page's
  // body, from where Tab starts over at the top).
  function runEnded() {
    page.busy = false;
    const onStop = document.activeElement === $("stop");
    $("run").disabled = false;
    $("stop").disabled = true;
    if (onStop) $("run").focus({preventScroll: true});
  }

  // Ends the run under way and drops its outcome.
  function dropRun() {
    page.whatif.cancel();
    if (!page.busy) return;
    ++page.seq;
    core2d.stop();
    runEnded();
    $("status").textContent = "stopped: another deck was chosen";
    page.results.announce("The run was stopped: another deck was chosen.");
  }

  function confirmRun(problems) {
    const dlg = $("confirm"), list = $("confirm-findings");
    list.innerHTML = "";
    for (const f of problems) list.append(findingItem(f));
    return ask(dlg, $("confirm-run"), $("confirm-cancel"));
  }

  $("run").onclick = () => startRun();
  $("stop").onclick = () => core2d.stop();
  $("check").onclick = async () => {
    const c = await core2d.check(editor.text);
    showFindings(c.findings);
    if (c.stop) showStop(page, c.stop, true);
    else $("deck-error").hidden = true;
    const problems = c.findings.filter((f) => f.kind === "problem").length;
    $("status").textContent = c.stop ? "the deck cannot be read"
      : `checked: ${problems} problem${problems === 1 ? "" : "s"}, ${c.findings.length - problems} note${c.findings.length - problems === 1 ? "" : "s"}`;
    page.results.announce($("status").textContent);
    // What the check says, brought into view (below a long form it is off
    // screen): the stop, else the findings.
    const shown = c.stop ? $("deck-error") : $("findings-box");
    if (!shown.hidden) bringIntoView(shown);
  };
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && page.busy && !$("confirm").open) { core2d.stop(); e.preventDefault(); }
  });

  return {startRun, dropRun};
}
