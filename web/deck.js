// The deck in the editor: the example chosen, its edits (and Revert), the
// deck check that follows the typing, and asking before the edits or the
// results are dropped.
import {$} from "./dom.js";
import {ask} from "./ask.js";
import {createEditor} from "./editor.js";
import {showFindings, showStop} from "./findings.js";

// The deck check follows the typing once it pauses: 200 ms, longer for a
// long deck (a check sends the whole text to the checker's worker).
const checkDelay = (length) => 200 + Math.min(800, length / 5000);

// The deck of the page; makes page.editor.  The check shown goes to
// page.form, the findings and the deck's stop to the deck panel.
export function createDeck(page) {
  const {core2d} = page;
  let example = {name: "", doc: null};
  let checkTimer = 0, lastCheck = null, checkedDoc = null;
  const editor = createEditor($("editor"), {
    label: "input deck core.dat",
    onChange(byForm) {
      editor.mark(0);
      $("edited").hidden = $("revert").hidden = editor.same(example.doc);
      page.results.updateState();
      $("deck-panel").dataset.check = "pending";
      clearTimeout(checkTimer);
      checkTimer = setTimeout(() => recheck(byForm), byForm ? 0 : checkDelay(editor.doc.length));
    },
  });
  page.editor = editor;

  async function recheck(byForm) {
    const doc = editor.doc;
    const c = await core2d.check(doc.toString());
    if (!editor.same(doc)) return;  // typed on since
    lastCheck = c;
    checkedDoc = doc;
    showFindings(c.findings);
    page.form.showCheck(c, doc, byForm);
    const box = $("deck-error");
    if (c.stop && !page.busy) {
      showStop(page, c.stop, false);
    } else if (!page.busy && box.dataset.from === "check") {
      box.hidden = true;
    }
    // The findings, the form and the deck's stop shown are those of the text
    // in the editor (scripts and tests wait for this).
    $("deck-panel").dataset.check = "current";
  }
  // The check of the text in the editor: the one made already when it is
  // of this text.
  const checked = () => {
    const doc = editor.doc;
    return editor.same(checkedDoc) ? Promise.resolve(lastCheck) : core2d.check(doc.toString()).then((c) => {
      lastCheck = c; checkedDoc = doc; return c;
    });
  };

  async function loadExamples() {
    const names = await (await fetch("examples/index.json")).json();
    const sel = $("example");
    for (const n of names) sel.add(new Option(n, n, false, n === "small-core.dat"));
    sel.onchange = async () => {
      if (await mayDiscard(`Load ${sel.value}`)) loadExample(sel.value);
      else sel.value = example.name;
    };
    // The example chosen again: the chooser does not tell, so Revert does it.
    $("revert").onclick = async () => {
      if (await mayDiscard(`Revert to ${example.name} as it comes`)) {
        await loadExample(example.name);
        // Revert hides itself: the keyboard goes on from the chooser.
        $("example").focus();
      }
    };
    await loadExample(sel.value);
  }
  async function loadExample(name) {
    // Nothing of the deck left stays on the page: its run, its results,
    // its trace and its findings go.
    page.run.dropRun();
    clearTimeout(checkTimer);
    page.shown = null;
    Object.assign($("results"), {hidden: true}).dataset.state = "none";
    $("whatif").hidden = true;
    $("downloads").hidden = true;
    $("deck-error").hidden = true;
    showFindings([]);
    const text = await (await fetch("examples/" + encodeURIComponent(name))).text();
    example = {name, doc: null};
    page.whatif.reset();
    editor.text = text;
    example.doc = editor.doc;
    $("edited").hidden = $("revert").hidden = true;
  }
  // Loading a deck drops the edits of the one shown and its results: asks
  // first when there is either (true: go ahead).
  function mayDiscard(action) {
    const edited = !editor.same(example.doc);
    const results = ["current", "stale"].includes($("results").dataset.state);
    if (!edited && !results) return Promise.resolve(true);
    const lost = [edited && `the edits to ${example.name}`, results && "the results shown"].filter(Boolean);
    $("discard-heading").textContent = `${action}?`;
    $("discard-text").textContent = `This discards ${lost.join(" and ")}.`;
    return ask($("discard"), $("discard-yes"), $("discard-no"));
  }
  // The deck's name as the results give it.
  const label = () => example.name + (editor.same(example.doc) ? "" : " (edited)");

  return {checked, loadExamples, label, lastCheck: () => lastCheck};
}
