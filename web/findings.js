// The deck check's findings and a deck's stop as the page shows them, each
// linked to its section of the guide; the line a stop names marked in the
// editor.
import {$} from "./dom.js";

// The guide's sections the page points to, by finding code and stop kind.
const GUIDE = "guide.html#";
const SECTION = {
  values: "values", records: "records", omega: "8-choosing-a-method-and-omega",
  method: "8-choosing-a-method-and-omega", tolerance: "9-limits-and-pitfalls", core: "7-geometry-on-a-square-mesh",
  nodes: "the-mesh-and-the-materials", node: "the-mesh-and-the-materials", stop: "10-error-reports",
  mesh: "7-geometry-on-a-square-mesh", subcritical: "9-limits-and-pitfalls",
  "output-limit": "9-limits-and-pitfalls", cancelled: "1-running-a-case",
};
const sectionOf = (code) => GUIDE + (SECTION[code] || SECTION.values);

export function findingItem(f) {
  const li = document.createElement("li");
  li.className = f.kind;
  li.append((f.line ? `line ${f.line}: ` : "") + `${f.kind} [${f.code}]: ${f.message} `);
  const a = document.createElement("a");
  a.href = sectionOf(f.code);
  a.textContent = "guide";
  a.setAttribute("aria-label", `guide section on ${f.code}`);
  li.append(a);
  return li;
}

export function showFindings(findings) {
  const list = $("findings");
  list.innerHTML = "";
  for (const f of findings) list.append(findingItem(f));
  $("findings-box").hidden = !findings.length;
}

// A text of a stop as the box shows it: a line or a value of megabytes (a
// pasted file, a number of a million digits) is cut, and says how much.
const CLIP = 300;
const clip = (t) => (t && t.length > CLIP ? `${t.slice(0, CLIP)}… (${t.length - CLIP} characters more)` : t);

// Where a stop is, in a reader's words: the line of the file and the group
// of the deck's values it lies in ("line 2 of core.dat (Geometry and
// method, RCORE)").
function place(page, err) {
  const line = err.line || 0;
  if (!(line > 0)) return err.file || "";
  const t = page.tables;
  const group = (t && (t.deckFields.find((x) => x.record === err.record) || {}).group) || "";
  const inside = [group, err.value].filter(Boolean).join(", ");
  return `Line ${line} of ${err.file}` + (inside ? ` (${inside})` : "");
}

// A stop: where it is and what it means in plain words (the library's
// explanation of its kind) with the text at fault, the line as the deck has
// it, then the program's own report word for word, and a link to the guide;
// the deck line it names marked in the editor (page: the editor and the
// library's tables, once loaded).
export function showStop(page, err, focus, extra) {
  const box = $("deck-error");
  box.hidden = false;
  box.dataset.from = focus ? "run" : "check";
  box.textContent = "";
  const line = err.line || 0;
  if (extra) box.append(extra + "\n");
  const head = document.createElement("strong");
  head.className = "explanation";
  const where = place(page, err);
  const why = err.explanation || "the run stopped";
  head.textContent = (where ? `${where}: ` : "") + why + (err.text ? `: "${clip(err.text)}"` : ".");
  box.append(head);
  if (line > 0) box.append(`\n  ${line}| ${clip(err.lineText)}`);
  box.append(`\nThe program's report` + (err.kind ? ` [${err.kind}]` : "") + `: ${clip(err.report)}\n`);
  const a = document.createElement("a");
  a.href = sectionOf(err.kind === "output-limit" || err.kind === "cancelled" ? err.kind : "stop");
  a.textContent = "What this means (guide)";
  box.append(a);
  if (page.tables && err.file === page.tables.defaults.deckName && line > 0) page.editor.mark(line, focus, err.text);
}
