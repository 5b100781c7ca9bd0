// The deck in the editor: where it came from (an example chosen, a link, a
// file, the deck kept from the last visit), its edits (and Revert), the deck
// check that follows the typing, and asking before the edits or the results
// are dropped.
import {$} from "./dom.js";
import {ask} from "./ask.js";
import {createEditor} from "./editor.js";
import {showFindings, showStop} from "./findings.js";
import {shareDeck} from "./share.js";

// The deck check follows the typing once it pauses: 200 ms, longer for a
// long deck (a check sends the whole text to the checker's worker).
const checkDelay = (length) => 200 + Math.min(800, length / 5000);

// The example the page opens on when nothing else is given.
const DEFAULT_EXAMPLE = "small-core.dat";

// The deck of the page; makes page.editor.  The check shown goes to
// page.form, the findings and the deck's stop to the deck panel.
export function createDeck(page) {
  const {core2d} = page;
  // Where the deck shown came from: kind "example" (name), "link" (the
  // page's address) or "file" (name); doc and text: the deck as it came,
  // which Revert brings back.
  let example = {kind: "example", name: "", doc: null, text: ""};
  let checkTimer = 0, lastCheck = null, checkedDoc = null;
  const editor = createEditor($("editor"), {
    label: "input deck core.dat",
    onChange(byForm) {
      editor.mark(0);
      $("edited").hidden = $("revert").hidden = editor.same(example.doc);
      share.changed();
      page.results.updateState();
      $("deck-panel").dataset.check = "pending";
      clearTimeout(checkTimer);
      checkTimer = setTimeout(() => recheck(byForm), byForm ? 0 : checkDelay(editor.doc.length));
    },
  });
  page.editor = editor;

  // The deck's address, its keeping across reloads, and deck files.
  const share = shareDeck({
    editor,
    limit: core2d.ready.then((t) => t.defaults.deckSizeLimit),
    current: () => ({source: example.kind === "example" ? {kind: "example", name: example.name}
                       : example.kind === "link" ? {kind: "link", base: example.text, name: example.name || ""}
                       : {kind: "file", name: example.name, base: example.text},
                     edited: !editor.same(example.doc), name: example.name || ""}),
    async openFile(text, name) {
      if (!(await mayDiscard(`Open ${name}`))) return false;
      loadDeck(text, {kind: "file", name});
      share.say(`Opened ${name}.`);
      return true;
    },
    async openLink(text, name) {
      if (!(await mayDiscard("Open the deck from the link"))) return false;
      loadDeck(text, {kind: "link", name});
      share.say(`Deck from the link${name ? `: ${name}` : ""}.`);
      return true;
    },
    note: $("deck-note"),
    fileInput: $("open-deck"),
    saveButton: $("save-deck"),
  });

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
    for (const n of names) sel.add(new Option(n, n, false, n === DEFAULT_EXAMPLE));
    sel.onchange = async () => {
      if (await mayDiscard(`Load ${sel.value}`)) loadExample(sel.value);
      else showSource();
    };
    // The example chosen again: the chooser does not tell, so Revert does it.
    $("revert").onclick = async () => {
      if (await mayDiscard(`Revert to ${sourceName()} as it ${example.kind === "example" ? "comes" : "came"}`)) {
        if (example.kind === "example") await loadExample(example.name);
        else loadDeck(example.text, example);
        // Revert hides itself: the keyboard goes on from the chooser.
        $("example").focus();
      }
    };
    await openFirst(names);
  }

  // The deck the page opens on: the address's, the one kept from the last
  // visit, or the default example; and what the page says of it.
  async function openFirst(names) {
    const first = await share.opening();
    const refused = first.refused ? `The address holds no deck this page can read: ${first.refused}. ` : "";
    if (!first.source) {
      await loadExample(DEFAULT_EXAMPLE);
      share.say(refused && `${refused}The example ${DEFAULT_EXAMPLE} is shown instead.`, true);
      return;
    }
    if (first.from === "link") {
      loadDeck(first.text, first.source);
      share.say(`Deck from the link${first.source.name ? `: ${first.source.name}` : ""}.`);
      return;
    }
    // Kept: the deck as it came (the example, or the link's or the file's
    // deck), then the text as it was left, so that Revert goes back.
    const {source, text} = first;
    if (source.kind !== "example") loadDeck(source.base, source);
    else if (names.includes(source.name)) await loadExample(source.name);
    else loadDeck(text, {kind: "file", name: source.name});  // an example the site no longer has
    if (editor.text !== text) editor.text = text;
    const edited = !editor.same(example.doc);
    if (refused) {
      share.say(`${refused}Your deck from the last visit, ${label()}, is shown instead.`, true);
    } else if (edited || example.kind !== "example") {
      share.say(`Your deck from the last visit is back: ${label()}.` +
        (edited ? ` Revert goes back to ${example.kind === "example" ? "the example as it comes" : "the deck as it came"}.` : "") +
        (example.kind === "example" ? "" : " The chooser goes back to the examples."));
    }
  }

  // The name of the deck's source as the page shows it.
  const sourceName = () => (example.kind !== "link" ? example.name
    : example.name ? `${example.name} (from the link)` : "the deck from the link");
  // The chooser shows the example shown, or that the deck is none of them.
  function showSource() {
    const sel = $("example");
    let other = sel.querySelector("option[data-other]");
    if (example.kind === "example") {
      if (other) other.remove();
      sel.value = example.name;
      return;
    }
    if (!other) {
      other = new Option("", "");
      other.dataset.other = "";
      other.disabled = true;
      sel.add(other, 0);
    }
    other.textContent = example.kind === "link" ? `Deck from the link${example.name ? `: ${example.name}` : ""}`
      : `File ${example.name}`;
    sel.value = "";
  }

  // Nothing of the deck left stays on the page: its run, its results, its
  // trace and its findings go.
  function dropDeck() {
    page.run.dropRun();
    clearTimeout(checkTimer);
    page.shown = null;
    Object.assign($("results"), {hidden: true}).dataset.state = "none";
    $("whatif").hidden = true;
    $("downloads").hidden = true;
    $("deck-error").hidden = true;
    showFindings([]);
  }
  async function loadExample(name) {
    dropDeck();
    const text = await (await fetch("examples/" + encodeURIComponent(name))).text();
    loadDeck(text, {kind: "example", name}, true);
  }
  // A deck and where it came from (dropped: what there was of the deck
  // before is gone already).  What the page said of the deck before goes.
  function loadDeck(text, source, dropped) {
    if (!dropped) dropDeck();
    share.say("");
    example = {...source, doc: null, text};
    page.whatif.reset();
    editor.text = text;
    example.doc = editor.doc;
    $("edited").hidden = $("revert").hidden = true;
    showSource();
    share.changed();
  }
  // Loading a deck drops the edits of the one shown and its results: asks
  // first when there is either (true: go ahead).
  function mayDiscard(action) {
    const edited = !editor.same(example.doc);
    const results = ["current", "stale"].includes($("results").dataset.state);
    if (!edited && !results) return Promise.resolve(true);
    const lost = [edited && `the edits to ${sourceName()}`, results && "the results shown"].filter(Boolean);
    $("discard-heading").textContent = `${action}?`;
    $("discard-text").textContent = `This discards ${lost.join(" and ")}.`;
    return ask($("discard"), $("discard-yes"), $("discard-no"));
  }
  // The deck's name as the results give it.
  const label = () => sourceName() + (editor.same(example.doc) ? "" : " (edited)");

  return {checked, loadExamples, label, lastCheck: () => lastCheck};
}
