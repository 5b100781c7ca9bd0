// What if: a slider's change runs the deck again, and its runs build a
// trace of KEFF against the value moved, which shows beside the slider
// (under it on a narrow screen) while the slider is in use.
import {$} from "./dom.js";
import {drawTrace} from "./plots.js";
import {fmtKeff, setCsv} from "./results.js";

// A slider's run goes at once, unless one of its runs is under way: that
// one may end first (it keeps its worker, which a stop would end where the
// page has no shared memory), and the newest position runs after it.  A
// run that takes longer than MOVE_WAIT is stopped for the newest.
const MOVE_WAIT = 250;

// The step of `steps` (ascending) that a value lies on: the index of the
// largest step at or below it (-1 below the first).  A node belongs to a
// disc when its radius is at most the disc's, so a run holds from its step
// up to, not including, the next one.
function stepIndex(steps, v) {
  let lo = 0, hi = steps.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (steps[mid] <= v) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

// The flat pieces of a stepped trace: one per step that a run lies on,
// {from, to, keff, runs}, ascending; KEFF of the first run made on it (a
// later run on the same step differs at most by the stop test's tolerance,
// through the initial source when RCORE moves).
export function tracePlateaus(runs, steps) {
  const byStep = new Map();
  for (const p of runs) {
    const k = stepIndex(steps, p.value);
    if (!byStep.has(k)) byStep.set(k, {from: k >= 0 ? steps[k] : -Infinity,
                                       to: k + 1 < steps.length ? steps[k + 1] : Infinity, keff: p.keff, runs: []});
    byStep.get(k).runs.push(p);
  }
  return [...byStep.entries()].sort((a, b) => a[0] - b[0]).map((e) => e[1]);
}

// The sliders' runs of the page; page.run starts them, page.busy tells
// whether a run is under way, page.shown is the run shown.
export function createWhatIf(page) {
  // The trace: the field moved, its runs [{value, keff, base}] in the order
  // made (the first, base, is the deck's own value), the node radii where
  // KEFF steps (radiusSteps of the newest run; null for a value without
  // them), the slider's bounds when it started, the text after the
  // slider's last edit (an edit from elsewhere starts a new trace), and the
  // run added last ({value, keff, label}: its deck's name), which heads
  // the figure.
  let trace = null, traces = 0;
  let moving = false, nextMove = null, moveTimer = 0;
  let slider = null;  // the slider the trace shows beside

  // Before the slider of field f changes the text: c is the check of the
  // text as it stands.  A trace goes on while the text is the one its last
  // edit left; otherwise a new one starts from the deck's own value.
  function beforeMove(f, c) {
    if (trace && trace.f === f && page.editor.same(trace.lastDoc)) return;
    const s = $("deck-form").querySelector(`.slider[data-field="${f.key}"]`);
    trace = {f, gen: ++traces, label: `${f.name}${f.unit ? ` (${f.unit})` : ""}`, runs: [], steps: null,
             range: [+s.min, +s.max], lastDoc: null, base: null};
    const shown = page.shown;
    // The run shown is of this very text: its KEFF is the deck's own.
    if (shown && page.editor.same(shown.doc)) {
      addRun(trace, shown.r, true, shown.label);
    } else {
      // A run made for it, before the slider's runs (which would stop it).
      const t = trace, label = page.deck.label(), opts = {video: false, check: false};
      const budget = $("budget").value;
      if (budget !== "" && +budget >= 0) opts.maxOutputBytes = Math.round(+budget * 1048576);
      t.base = page.core2d.run(page.editor.text, opts).then((r) => addRun(t, r, true, label), () => {
        t.baseFailed = true;
      }).finally(() => {
        t.base = null;
        if (t === trace && nextMove) moveOn();
      });
    }
    draw();
  }

  // The field f was moved (the text holds its new value).
  function whatIf(f) {
    if (trace && trace.f === f) trace.lastDoc = page.editor.doc;
    nextMove = {f, gen: trace ? trace.gen : 0};
    if (trace && trace.base) return;  // the deck's own value runs first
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
    if (nextMove && !(trace && trace.base)) moveOn();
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
    dock();
  }

  // A slider's run r ended (moved as whatIf made it).
  function addTracePoint(moved, r) {
    if (trace && moved.gen === trace.gen && moved.f === trace.f) addRun(trace, r, false, page.shown.label);
  }
  // The run r of the deck named `label` joins the trace t; base: it is of
  // the deck's own value.
  function addRun(t, r, base, label) {
    if (t !== trace) return;
    const value = r.deck[t.f.key];
    t.last = {value, keff: r.keff, label};
    // A value run again keeps its point: the same deck gives the same KEFF
    // (other options, such as the video answer, change no figure).
    if (!t.runs.some((p) => p.value === value)) t.runs.push({value, keff: r.keff, base});
    const steps = r.radiusSteps && r.radiusSteps[t.f.key];
    t.steps = steps ? [...steps] : null;
    draw();
  }

  function draw() {
    const t = trace;
    if (!t) return;
    $("whatif").hidden = false;
    const lo = Math.min(t.range[0], ...t.runs.map((p) => p.value)), hi = Math.max(t.range[1], ...t.runs.map((p) => p.value));
    const plateaus = t.steps ? tracePlateaus(t.runs, t.steps) : null;
    $("trace-label").textContent = `KEFF against ${t.label}` + (plateaus ? ", in steps" : ", one point per run");
    $("trace-note").textContent = t.base ? "Running the deck at its own value…"
      : t.baseFailed ? "The deck at its own value did not run to an end: no point for it." : "";
    // Drawn where it has a width to take (a hidden place has none), headed by
    // its deck and the last run, which its downloads carry.
    if ($("trace-panel").offsetParent !== null) {
      const deck = t.last ? t.last.label : page.deck.label(), f = t.f;
      drawTrace($("trace"), {label: t.label, runs: t.runs, plateaus, range: [lo, hi]}, [`KEFF against ${t.label}: ${deck}`,
        ...(t.last ? [`last run: ${f.name} = ${t.last.value}${f.unit ? ` ${f.unit}` : ""}, KEFF = ${fmtKeff(t.last.keff)}`] : [])]);
      page.report.drawn("trace", deck);
    }
    const base = t.runs.find((p) => p.base);
    const fmtV = (v) => String(+v.toPrecision(6));
    const text = plateaus
      ? plateaus.map((s) => `${Number.isFinite(s.from) ? fmtV(s.from) : "below"} to ${Number.isFinite(s.to) ? fmtV(s.to) : "above"}: ${fmtKeff(s.keff)}`)
      : [...t.runs].sort((a, b) => a.value - b.value).map((p) => `${p.value}: ${fmtKeff(p.keff)}`);
    $("trace").setAttribute("aria-label", `KEFF against ${t.label}` +
      (base ? `, from the deck's own value ${base.value}: ${fmtKeff(base.keff)}` : "") +
      (plateaus ? `; in steps (KEFF from one node radius to the next): ` : "; runs: ") + text.join("; "));
    // The runs in the order made, the deck's own value first; for a radius
    // with the step each lies on and the KEFF drawn for it.
    const stepOf = (p) => plateaus.find((s) => s.runs.includes(p));
    setCsv($("csv-trace"), (plateaus ? `${t.label},KEFF,step from,step to,KEFF of the step\n` : `${t.label},KEFF\n`) +
      t.runs.map((p) => [p.value, p.keff].concat(plateaus ? [stepOf(p).from, stepOf(p).to, stepOf(p).keff] : []).join(",")).join("\n") + "\n");
    if (slider) place();
  }

  // The trace beside the slider s: to its right where the screen has the
  // room, else under it (over it when the screen ends below), within the
  // window and below the run bar that stays at its top.  It stays there
  // until a press or the focus lands elsewhere than on the slider or the
  // trace (whose links can then be followed), or the slider scrolls out of
  // sight.
  function show(s) {
    if (slider !== s) {
      slider = s;
      const panel = $("trace-panel");
      panel.classList.add("beside");
      document.body.append(panel);
    }
    draw();
  }
  const away = (e) => {
    if (slider && e.target !== slider && !$("trace-panel").contains(e.target)) dock();
  };
  document.addEventListener("pointerdown", away, true);
  document.addEventListener("focusin", away, true);
  function place() {
    const panel = $("trace-panel"), row = slider.closest(".field") || slider;
    const rb = row.getBoundingClientRect(), sb = slider.getBoundingClientRect();
    const vw = document.documentElement.clientWidth, vh = window.innerHeight, gap = 8;
    const w = panel.offsetWidth, h = panel.offsetHeight;
    // The window's top as far as the trace goes: the run bar's bottom (the
    // bar covers what passes under it), or the window's own top.
    const bar = $("run-bar").getBoundingClientRect(), ceiling = Math.max(0, bar.bottom) + gap;
    const clamp = (v, lo, hi) => Math.max(lo, Math.min(v, hi));
    let left, top;
    if (vw - rb.right - 2 * gap >= w) {
      left = rb.right + gap;
      top = clamp(sb.top + sb.height / 2 - h / 2, ceiling, vh - h - gap);
    } else {
      left = clamp(sb.left, gap, vw - w - gap);
      top = sb.bottom + gap;
      // Past the window's bottom: above the slider where there is room,
      // else raised until it ends at the window's bottom (over the field's
      // lower edge at most, never out of sight).
      if (top + h > vh) top = sb.top - gap - h >= ceiling ? sb.top - gap - h : Math.max(ceiling, vh - h - gap);
    }
    top = Math.max(top, ceiling);
    panel.style.left = `${left + window.scrollX}px`;
    panel.style.top = `${top + window.scrollY}px`;
  }
  // Back into the what-if section, after the results.
  function dock() {
    slider = null;
    const panel = $("trace-panel");
    if (!panel.classList.contains("beside")) return;
    panel.classList.remove("beside");
    panel.style.left = panel.style.top = "";
    $("whatif").append(panel);
    draw();
  }
  window.addEventListener("resize", () => { if (slider) draw(); });
  // Scrolled, the trace keeps beside the slider and clear of the run bar;
  // once the slider is out of sight (under the bar or past the window's
  // foot) it is not in use, and its trace goes back to the what-if section
  // rather than float over the page.
  window.addEventListener("scroll", () => {
    if (!slider) return;
    const sb = slider.getBoundingClientRect(), bar = $("run-bar").getBoundingClientRect();
    if (sb.bottom <= Math.max(0, bar.bottom) || sb.top >= window.innerHeight) dock();
    else place();
  }, {passive: true});

  return {beforeMove, whatIf, show, started, runEnded, cancel, reset, addTracePoint};
}
