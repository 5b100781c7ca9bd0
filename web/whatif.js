// What if: a slider's change runs the deck again, and its runs build a
// trace of KEFF against the value moved.
import {$} from "./dom.js";
import {drawTrace} from "./plots.js";
import {fmtKeff, setCsv} from "./results.js";

// A slider's run goes at once, unless one of its runs is under way: that
// one may end first (it keeps its worker, which a stop would end where the
// page has no shared memory), and the newest position runs after it.  A
// run that takes longer than MOVE_WAIT is stopped for the newest.
const MOVE_WAIT = 250;

// The sliders' runs of the page; page.run starts them, page.busy tells
// whether a run is under way, page.shown is the run shown.
export function createWhatIf(page) {
  let trace = null;  // {key, label, points: [[value, keff]]}
  let moving = false, nextMove = null, moveTimer = 0;

  // The field f was moved (its new value is in the text).
  function whatIf(f) {
    nextMove = {f};
    if (!(page.busy && moving)) moveOn();
    else if (!moveTimer) moveTimer = setTimeout(moveOn, MOVE_WAIT);
  }
  function moveOn() {
    clearTimeout(moveTimer);
    moveTimer = 0;
    const moved = nextMove;
    nextMove = null;
    if (moved) page.run.startRun({ask: false, moved});
  }
  // A run started: a slider's (moved) or not.
  function started(moved) {
    moving = !!moved;
  }
  // The newest run ended: the newest position waiting runs now.
  function runEnded() {
    if (nextMove) moveOn();
  }
  // No position waits any longer.
  function cancel() {
    clearTimeout(moveTimer);
    moveTimer = 0;
    nextMove = null;
  }
  // Another deck: its trace starts anew.
  function reset() {
    trace = null;
  }

  function addTracePoint({f}, keff) {
    const v = page.shown.r.deck[f.key];
    if (!trace || trace.key !== f.key) trace = {key: f.key, label: `${f.name}${f.unit ? ` (${f.unit})` : ""}`, points: []};
    trace.points = trace.points.filter((p) => p[0] !== v);
    trace.points.push([v, keff]);
    $("whatif").hidden = false;
    $("trace-caption").firstChild.textContent = `KEFF against ${trace.label} `;
    const {label} = page.shown;
    drawTrace($("trace"), trace.label, trace.points, [`KEFF against ${trace.label}: ${label}`,
      `last run: ${f.name} = ${v}${f.unit ? ` ${f.unit}` : ""}, KEFF = ${fmtKeff(keff)}`]);
    page.report.drawn("trace", label);
    $("trace").setAttribute("aria-label", `KEFF against ${trace.label}: ` +
      [...trace.points].sort((a, b) => a[0] - b[0]).map((p) => `${p[0]}: ${fmtKeff(p[1])}`).join("; "));
    setCsv($("csv-trace"), `${trace.label},KEFF\n` + trace.points.map((p) => p.join(",")).join("\n") + "\n");
  }

  return {whatIf, started, runEnded, cancel, reset, addTracePoint};
}
