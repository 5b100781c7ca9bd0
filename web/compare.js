// A pinned run to compare the next runs with: both KEFF, their difference
// and the reactivity difference in pcm, and a map of the flux difference.
import {$} from "./dom.js";
import {drawMap, mapCsv} from "./plots.js";
import {fmtKeff, setCsv} from "./results.js";

// The pin of the page; page.shown is the run shown.
export function createCompare(page) {
  let pinned = null;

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
    const same = a.nmesh === b.nmesh && a.deck.side === b.deck.side;
    const cv = $("diff-map");
    cv.closest("figure").hidden = !same;
    if (same) {
      const d = b.flux.map((v, k) => v - a.flux[k]);
      cv.setAttribute("aria-label", drawMap(cv, b, d, {diverging: true, quantity: "flux difference", head: [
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
