// A run's results: KEFF and what it means, the final block and the library's
// table of figures, the plots and their data, the downloads, the state of
// the results against the deck in the editor, the status line and what a
// screen reader is told, and a failed run.
import {$, bringIntoView} from "./dom.js";
import {showStop} from "./findings.js";
import {convergenceCsv, drawConvergence, drawMap, drawProfile, fmt, mapCsv, profileCsv} from "./plots.js";

export const fmtKeff = (k) => (Number.isFinite(k) ? k.toFixed(9) : String(k));
export const fmtE = (v) => (Number.isFinite(v) ? v.toExponential(2) : String(v));

// A CSV link's data, in place of what it had.
export function setCsv(a, text) {
  if (a.href) URL.revokeObjectURL(a.href);
  a.href = URL.createObjectURL(new Blob([text], {type: "text/csv"}));
}
// Downloads keep every byte: one character of the output string is one byte.
function setDownload(a, text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  if (a.href) URL.revokeObjectURL(a.href);
  a.href = URL.createObjectURL(new Blob([bytes], {type: "text/plain"}));
}

// A unit as a reader writes it: cm2 as cm², n/(cm2.s) as n/(cm²·s).
const prettyUnit = (u) => u.replace(/cm2/g, "cm²").replace(/cm3/g, "cm³").replace(/\./g, "·");
// A figure as core.out prints it (fixed or scientific, with its decimals),
// a count as a whole number, a flag as yes or no; a figure core.out does
// not print in scientific notation.
function figureText(f, v) {
  if (f.kind === "flag") return v ? "yes" : "no";
  if (!Number.isFinite(v)) return String(v);
  if (f.kind === "count") return String(v);
  if (f.notation === "F") return v.toFixed(f.decimals);
  if (f.notation === "E") return v.toExponential(f.decimals);
  return fmt(v);
}

const STATE_TEXT = {
  current: "Current: these results are of the deck in the editor.",
  stale: "Stale: the deck has changed since this run.",
  running: "Running…",
  failed: "Failed: the run stopped; no results.",
  stopped: "Stopped: the run was stopped before it ended; no results.",
};

// While a slider moves, a run redraws KEFF and the map (and the trace);
// the rest follows once the slider rests for REST_MS, greyed until then.
const REST_MS = 200;

// The results of the page: page.shown is the run shown ({r, doc, label, at}),
// page.tables the library's tables; the comparison with a pinned run is
// page.compare's.
export function createResults(page) {
  let plots = [], restTimer = 0;

  // What KEFF says of the core, beside it: critical when it lies within the
  // outer stop test's tolerance of 1 (the run cannot tell it closer), else
  // supercritical or subcritical; and the run's reactivity (KEFF - 1)/KEFF in
  // pcm (1e-5).  A KEFF that is not a positive number means no such thing.
  function criticality(r) {
    const k = r.keff;
    if (!(k > 0) || !Number.isFinite(k)) return "(no physical meaning)";
    const state = Math.abs(k - 1) < page.tables.defaults.keffTolerance ? "critical" : k > 1 ? "supercritical" : "subcritical";
    const pcm = r.reactivity * 1e5;
    return `(${state}; reactivity ${pcm < 0 ? "−" : "+"}${Math.abs(pcm).toFixed(1)} pcm)`;
  }

  function methodLabel(number) {
    const m = page.tables && page.tables.methods.find((x) => x.number === number);
    return `METHOD ${number}` + (m ? ` (${m.title})` : " (no inner method)");
  }

  // The status line shows each step of a run, about ten a second, and is
  // not a live region: what a screen reader hears is #announce, told a run's
  // start, its end with KEFF (or why there is no result) and a check's outcome.
  function announce(text) {
    $("announce").textContent = text;
  }

  function showProgress(p) {
    $("status").textContent = p.inner
      ? `outer iteration ${p.iext}, sweep ${p.sweeps} of its inner solve, largest change ${fmtE(p.errmax)}` +
        (p.iext > 1 ? `; KEFF ${fmtKeff(p.keff)}` : "")
      : `outer iteration ${p.iext} done in ${p.sweeps} sweeps; KEFF ${fmtKeff(p.keff)}`;
  }

  function setState(state) {
    const sec = $("results");
    sec.hidden = false;
    sec.dataset.state = state;
    $("state-label").textContent = STATE_TEXT[state];
    const none = state === "failed" || state === "stopped";
    $("result-body").hidden = none || !page.shown;
    $("failure").hidden = !none;
  }
  // Results shown are current while the editor holds their deck, else stale.
  function updateState() {
    const sec = $("results");
    if (sec.dataset.state === "current" || sec.dataset.state === "stale") {
      setState(page.shown && page.editor.same(page.shown.doc) ? "current" : "stale");
    }
  }

  function offerDownloads(outputs, caption) {
    const box = $("downloads");
    for (const a of box.querySelectorAll("a")) URL.revokeObjectURL(a.href);
    box.innerHTML = "";
    box.append(caption);
    for (const [name, text] of Object.entries(outputs)) {
      const a = document.createElement("a");
      a.download = name === "console" ? "console.txt" : name;
      a.textContent = `${a.download} (${text.length} bytes)`;
      a.dataset.output = name;
      setDownload(a, text);
      box.append(" ", a);
    }
    box.hidden = false;
  }

  // The run s shown; moving: a slider's run, whose slower figures wait
  // until the slider rests.
  function showResults(s, moving) {
    const {r, label, at} = s;
    clearTimeout(restTimer);
    $("keff").textContent = fmtKeff(r.keff);
    $("keff-meaning").textContent = criticality(r);
    $("result-deck").textContent = `Deck: ${label}, run at ${at.toLocaleString()}.`;
    $("flux-map").setAttribute("aria-label", drawMap($("flux-map"), r, r.flux, {head: page.report.heading("Flux map", s)}));
    page.report.drawn("flux-map", label);
    $("legend-rcore").textContent = `RCORE = ${r.deck.rcore} cm`;
    $("legend-rrefl").textContent = `RREFL = ${r.deck.rrefl} cm`;
    setCsv($("csv-map"), mapCsv(r, r.flux, "flux (n/(cm2.s))"));
    const body = $("result-body");
    if (moving) {
      body.classList.add("settling");
      restTimer = setTimeout(() => { if (page.shown === s) showRest(s); }, REST_MS);
    } else {
      showRest(s);
    }
  }
  // The slower figures of a slider's run are not drawn after all (another
  // run starts).
  function stopSettling() {
    clearTimeout(restTimer);
  }
  // Empties every figure of a run shown (KEFF, the final block, the plots,
  // the comparison).
  function clearResults() {
    clearTimeout(restTimer);
    for (const p of plots) p.destroy();
    plots = [];
    for (const id of ["keff", "keff-meaning", "summary", "final-block", "console", "legend-rcore", "legend-rrefl"]) $(id).textContent = "";
    $("final-table").tBodies[0].innerHTML = "";
    $("balance-table").tBodies[0].innerHTML = "";
    for (const id of ["flux-map", "diff-map"]) {
      const cv = $(id);
      cv.getContext("2d").clearRect(0, 0, cv.width, cv.height);
      cv.removeAttribute("aria-label");
    }
    $("compare").hidden = true;
    $("compare-text").textContent = "";
    $("compare-changes-head").textContent = "";
    $("compare-changes").innerHTML = "";
    $("result-body").classList.remove("settling");
  }
  function showRest(s) {
    const {r, label} = s;
    $("result-body").classList.remove("settling");
    $("summary").textContent = `${methodLabel(r.deck.method)}: ${r.outerIterations} outer iterations, ${r.innerSweeps} sweeps`;
    const figures = $("final-table").tBodies[0], balance = $("balance-table").tBodies[0];
    figures.innerHTML = balance.innerHTML = "";
    // Every figure of the library's table but KEFF, shown above; the neutron
    // balance in a table of its own.
    for (const f of page.tables.resultFields) {
      if (f.key === "keff" || r[f.key] === undefined) continue;
      const tr = (f.group === "balance" ? balance : figures).insertRow();
      tr.insertCell().textContent = f.unit ? `${f.label} (${prettyUnit(f.unit)})` : f.label;
      tr.title = f.meaning;
      const td = tr.insertCell();
      td.textContent = figureText(f, r[f.key]);
      td.dataset.result = f.name.replace(/_/g, "-");
    }
    const out = r.outputs["core.out"];
    const atBlock = out.lastIndexOf("  External Iteration number");
    $("final-block").textContent = (atBlock >= 0 ? out.slice(atBlock) : out).replace(/\r\n/g, "\n");
    $("console").textContent = r.outputs.console.replace(/\r\n/g, "\n");
    offerDownloads(r.outputs, "Downloads:");
    for (const p of plots) p.destroy();
    plots = [drawProfile($("profile"), r, page.report.heading("Radial flux profile", s)),
             drawConvergence($("convergence"), r, page.report.heading("Convergence", s))];
    page.report.drawn("profile", label);
    page.report.drawn("convergence", label);
    $("profile").setAttribute("aria-label", `Flux against the distance from the centre, out to ` +
      `${(Math.max(r.deck.rrefl, r.deck.rcore) + 2 * r.delta).toFixed(1)} cm; lines at the core radius ` +
      `${r.deck.rcore} cm and the reflector radius ${r.deck.rrefl} cm. The data: CSV link above.`);
    $("convergence").setAttribute("aria-label", `Convergence over ${r.history.length} outer iterations: ` +
      `last |ΔKEFF| ${fmtE(r.history.length ? r.history[r.history.length - 1].dkeff : NaN)}.`);
    setCsv($("csv-profile"), profileCsv(r));
    setCsv($("csv-convergence"), convergenceCsv(r));
    page.compare.show();
  }

  // A run that stopped (err as the client rejects with), of the deck
  // `label`: its own deck and time, why, its outputs so far; nothing of an
  // earlier run stays.  budgetBytes: the output budget it ran with.
  function showFailure(err, label, budgetBytes) {
    clearResults();
    $("result-deck").textContent = `Deck: ${label}, run at ${new Date().toLocaleString()}.`;
    setState("failed");
    if (err.kind === "output-limit") {
      const mib = (budgetBytes / 1048576).toFixed(3).replace(/\.?0+$/, "");
      $("status").textContent = "stopped: the output budget is spent";
      $("failure").textContent = `The run was stopped when its outputs reached the budget of ${mib} MiB. ` +
        "This is most often an inner solve that never gets under its tolerance: see the deck check. " +
        "core.out as far as it got can be downloaded.";
      showStop(page, err, true, "The run did not converge within the output budget.");
    } else if (err.stopped) {
      // Stopped on purpose, with no earlier results to keep: not a failure.
      setState("stopped");
      $("status").textContent = "stopped";
      $("failure").textContent = "The run was stopped before it ended.";
    } else {
      $("status").textContent = `the run stopped` + (err.line > 0 ? ` on line ${err.line} of ${err.file}` : "") +
        ` (${err.kind || "error"}): see the message under the deck`;
      $("failure").textContent = "The run stopped on the deck: the message under the deck says where and why.";
      showStop(page, err, true);
      // On a phone the message is far below the line the cursor went to:
      // brought into view (as little as needed, the line stays if it can).
      bringIntoView($("deck-error"));
    }
    if (err.outputs) offerDownloads(err.outputs, "Outputs so far:");
    announce(`No result: ${$("status").textContent}.`);
  }

  // A run stopped on purpose while the results of an earlier run (page.shown)
  // were on the page: they stay, current or stale against the editor's deck;
  // the stopped run's outputs so far can still be downloaded.
  function showStopped(err, label) {
    setState(page.editor.same(page.shown.doc) ? "current" : "stale");
    $("status").textContent = "stopped";
    if (err.outputs) offerDownloads(err.outputs, `Outputs so far of the stopped run (${label}):`);
    else offerDownloads(page.shown.r.outputs, "Downloads:");
    announce("The run was stopped; the results shown are those of the run before.");
  }

  return {announce, showProgress, setState, updateState, showResults, stopSettling, clearResults, showFailure, showStopped,
          criticality};
}
