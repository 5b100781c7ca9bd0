// A pinned run to compare the next runs with: both KEFF, their difference
// and the reactivity difference in pcm, what changed in the deck value by
// value, and a map of the flux difference with both runs' radii.
import {$} from "./dom.js";
import {drawMap, mapCsv} from "./plots.js";
import {fmtKeff, setCsv} from "./results.js";

const same = (x, y) => x === y || (Number.isNaN(x) && Number.isNaN(y));
const asText = (v) => (v === null || v === undefined ? "unset" : String(v));

// The pin of the page; page.shown is the run shown, page.tables the
// library's tables.
export function createCompare(page) {
  let pinned = null;

  // What changed from the deck of run a to that of run b, one line a value
  // (named as the form names it, a's value → b's, and the unit), then the
  // individually given nodes: the k-th record of node (I, J) in one deck
  // against the k-th in the other, added, removed or changed.
  function changes(a, b) {
    const {deckFields, nodeFields, methods} = page.tables;
    const unit = (f) => (f.unit ? ` ${f.unit}` : "");
    const method = (v) => { const m = methods.find((x) => x.number === v); return m ? `${v} (${m.title})` : `${v}`; };
    const lines = [];
    for (const f of deckFields) {
      const x = a.deck[f.key], y = b.deck[f.key];
      if (same(x, y)) continue;
      const fmtv = f.key === "method" ? method : asText;
      lines.push(`${f.name}: ${fmtv(x)} → ${fmtv(y)}${unit(f)}`);
    }
    const [fi, fj, ...values] = nodeFields;
    const where = (n) => `node ${fi.name} ${n[fi.key]}, ${fj.name} ${n[fj.key]}`;
    const list = (n) => values.map((f) => `${f.name} ${asText(n[f.key])}${n[f.key] === null ? "" : unit(f)}`).join(", ");
    const index = (nodes) => {
      const seen = new Map();
      return nodes.map((n) => {
        const at = `${n[fi.key]},${n[fj.key]}`, k = seen.get(at) || 0;
        seen.set(at, k + 1);
        return {n, id: `${at}#${k}`};
      });
    };
    const before = index(a.nodes || []), after = index(b.nodes || []);
    const beforeById = new Map(before.map((e) => [e.id, e.n]));
    const afterIds = new Set(after.map((e) => e.id));
    for (const {n, id} of after) {
      const old = beforeById.get(id);
      if (!old) { lines.push(`${where(n)} added: ${list(n)}`); continue; }
      for (const f of values) {
        const x = old[f.key], y = n[f.key];
        if (same(x, y)) continue;
        // The unit once after both values, or after each that is set.
        const both = x !== null && y !== null, v = (z) => `${asText(z)}${z === null || both ? "" : unit(f)}`;
        lines.push(`${where(n)}: ${f.name} ${v(x)} → ${v(y)}${both ? unit(f) : ""}`);
      }
    }
    for (const {n, id} of before) if (!afterIds.has(id)) lines.push(`${where(n)} removed: ${list(n)}`);
    return lines;
  }

  function showChanges(a, b) {
    const lines = changes(a, b), ul = $("compare-changes");
    $("compare-changes-head").textContent = lines.length ? "What changed in the deck, pinned → this run:"
      : "Same deck: no value changed between the pinned run and this one.";
    ul.innerHTML = "";
    ul.hidden = !lines.length;
    for (const text of lines) ul.append(Object.assign(document.createElement("li"), {textContent: text}));
  }

  function show() {
    const shown = page.shown;
    const box = $("compare");
    box.hidden = !pinned || !shown;
    $("unpin").hidden = !pinned;
    if (box.hidden) return;
    if (pinned === shown) {
      // Nothing to compare yet: a run against itself would show +0.0 pcm
      // and a blank map.
      $("compare-text").textContent = `Pinned (${pinned.label}, ${pinned.at.toLocaleTimeString()}): ` +
        "the next run is compared with this one.";
      $("diff-map").closest("figure").hidden = true;
      $("compare-changes-head").textContent = "";
      $("compare-changes").hidden = true;
      return;
    }
    const a = pinned.r, b = shown.r;
    const pcm = (b.keff - a.keff) * 1e5;
    // The reactivity this run adds to the pinned one's: (1 - 1/k2) - (1 - 1/k1).
    const rho = (1 / a.keff - 1 / b.keff) * 1e5;
    $("compare-text").innerHTML = "";
    const figure = (text, key) => {
      const span = document.createElement("span");
      span.textContent = text;
      span.dataset.result = key;
      return span;
    };
    $("compare-text").append(`Pinned (${pinned.label}, ${pinned.at.toLocaleTimeString()}): KEFF `,
      figure(fmtKeff(a.keff), "pinned-keff"), `; this run: KEFF ${fmtKeff(b.keff)}; ΔKEFF = `,
      figure(`${pcm >= 0 ? "+" : ""}${pcm.toFixed(1)}`, "delta-pcm"), " pcm (10⁻⁵); Δρ = 1/k₁ − 1/k₂ = ",
      figure(`${rho >= 0 ? "+" : ""}${rho.toFixed(1)}`, "delta-rho-pcm"), " pcm.");
    showChanges(a, b);
    const sameMesh = a.nmesh === b.nmesh && a.deck.side === b.deck.side;
    const cv = $("diff-map");
    cv.closest("figure").hidden = !sameMesh;
    if (sameMesh) {
      const d = b.flux.map((v, k) => v - a.flux[k]);
      cv.setAttribute("aria-label", drawMap(cv, b, d, {diverging: true, quantity: "flux difference", pinned: a.deck, head: [
        "Flux difference, this run minus the pinned one", `this run: ${shown.label}, KEFF = ${fmtKeff(b.keff)}`,
        `pinned: ${pinned.label}, KEFF = ${fmtKeff(a.keff)}`]}));
      page.report.drawn("diff-map", `${shown.label} minus ${pinned.label}`);
      setCsv($("csv-diff"), mapCsv(b, d, "flux difference (n/(cm2.s))"));
    } else {
      $("compare-text").append(" The meshes differ: no difference map.");
    }
  }
  $("pin").onclick = () => { if (page.shown) { pinned = page.shown; show(); } };
  $("unpin").onclick = () => { pinned = null; show(); };

  return {show};
}
