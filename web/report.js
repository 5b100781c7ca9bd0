// The page as a report: each figure headed by its deck and the deck's KEFF,
// its PNG and SVG downloads named after the figure and the deck, and what
// only the printed page shows (the deck's text and the final block as
// core.out has it; the rest is the print style sheet's).
import {$} from "./dom.js";
import {figureOf, toPng, toSvg} from "./plots.js";
import {fmtKeff} from "./results.js";

// The lines of a deck a printed report shows: a deck of thousands of node
// records is not printed whole.
const PRINTED_LINES = 100;

// "pwr100-gseid.dat (edited)" -> "pwr100-gseid-edited": a part of a file name.
const fileStem = (label) => label.replace(/\.dat\b/g, "").replace(/[^A-Za-z0-9._-]+/g, "-").replace(/^-+|-+$/g, "");

// The report of the page; page.shown is the run shown, page.results tells
// what a KEFF means.
export function createReport(page) {
  // The deck (or decks) each figure was last drawn for, by the figure's id.
  const decks = {};

  // The lines heading a figure of the run s ({r, label}): what it shows and
  // its deck, then KEFF as the page gives it, with its meaning.
  const heading = (what, {r, label}) => [`${what}: ${label}`, `KEFF = ${fmtKeff(r.keff)} ${page.results.criticality(r)}`];
  // The figure `id` was drawn for the deck(s) `label`.
  const drawn = (id, label) => { decks[id] = label; };

  // The file of figure `id`, e.g. pwr100-gseid-flux-map.svg.
  async function download(id, file, format) {
    const fig = figureOf($(id));
    if (!fig) return;
    const blob = format === "svg"
      ? new Blob([toSvg(fig, $(id).getAttribute("aria-label") || "")], {type: "image/svg+xml"})
      : await toPng(fig);
    const a = document.createElement("a");
    a.download = `${fileStem(decks[id] || "core")}-${file}.${format}`;
    a.href = URL.createObjectURL(blob);
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }
  // Each figure's buttons, in the place its caption keeps for them (which
  // says the figure, its name in a file and in words).
  for (const box of document.querySelectorAll(".figure-downloads")) {
    for (const format of ["png", "svg"]) {
      const b = document.createElement("button");
      b.type = "button";
      b.className = "fig-dl";
      b.textContent = format.toUpperCase();
      b.setAttribute("aria-label", `Download ${box.dataset.what} as ${format.toUpperCase()}`);
      b.onclick = () => download(box.dataset.figure, box.dataset.file, format);
      box.append(b);
    }
  }

  // Filled as the page is printed: the deck of the run shown (or, with no
  // run shown, the editor's), its first lines at most, and the final block
  // outside the disclosure that holds it on the screen.
  window.addEventListener("beforeprint", () => {
    const s = page.shown;
    const lines = (s ? s.doc.toString() : page.editor.text).split("\n");
    $("report-deck-name").textContent = `core.dat of ${s ? s.label : page.deck.label()}:`;
    $("report-deck-text").textContent = lines.slice(0, PRINTED_LINES).join("\n") +
      (lines.length > PRINTED_LINES ? `\n… ${lines.length - PRINTED_LINES} lines more` : "");
    $("report-final").textContent = $("final-block").textContent;
  });

  return {heading, drawn};
}
