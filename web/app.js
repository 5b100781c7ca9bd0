// The page: the deck as a form and as text, kept in step; Run, Check and
// Stop; the results tied to the deck they came from; what-if sliders, a
// pinned run to compare with, and the figures.  And window.core2d, the
// interface for tests and scripts:
//   await core2d.run(deckText, {video, maxOutputBytes, deckName, onProgress, onChecked, check})
//     -> the run as web/src/core2d_web.cpp hands it over: {keff, history, outputs:
//        {console, "core.out", "core.pla", "core.txt"}, flux, ...}, with
//        findings: [{line, kind, code, message}] (the deck check; none with
//        check: false, for a caller that has the deck's check already)
//   rejects, when the run stops, with an Error whose message is the stop's
//   report and which carries the stop's kind, file, line, record, value, text,
//   lineText and report, the outputs so far (outputs), the whole run (result)
//   and the findings; stopped is true when core2d.stop() ended it.
//   core2d.stop() ends every run: at its next sweep where the page is
//   cross-origin isolated (the rejection then carries the outputs so far),
//   otherwise (or when the run does not answer within a second) by
//   terminating its worker, without outputs.
//   await core2d.check(deckText) -> {deck, findings, stop, layout}, nothing run.
//   await core2d.ready -> {methods, deckFields, nodeFields, resultFields, defaults, version}:
//   the library's tables and version; core2d.methods() and the others give the same.
//   core2d.editor.text: the deck in the editor (settable).
//   core2d.running(): the runs under way (a stopped one until its worker has
//   answered or been ended).
// The page's states, as attributes: #deck-panel[data-check] is "pending"
// from an edit until the check of the new text is shown, then "current";
// #results[data-state] is "none", "running", "current", "stale" or "failed".
import {createEditor} from "./editor.js";
import {convergenceCsv, drawConvergence, drawMap, drawProfile, drawTrace, fmt, mapCsv, profileCsv} from "./plots.js";

"use strict";

(function () {
  // Runs go to workers that have loaded the module already: one is kept
  // waiting, so a run starts at once.
  let spare = null;
  const running = new Set();
  let tablesLoaded;
  const ready = new Promise((resolve) => { tablesLoaded = resolve; });
  let tables = null;

  function newWorker() {
    const w = new Worker("worker.js");
    w.addEventListener("message", function first(e) {
      if (e.data.type !== "loaded") return;
      w.removeEventListener("message", first);
      if (!tables) { tables = e.data.tables; tablesLoaded(tables); }
    });
    return w;
  }
  // Workers whose run ended normally, or stopped when asked to, are used
  // again; a worker that does not answer, or whose run stopped otherwise
  // (its memory may have grown large), is ended.
  const idle = [];
  function takeWorker() {
    if (idle.length) return idle.pop();
    const w = spare || newWorker();
    spare = newWorker();
    return w;
  }

  // Checks go to a worker of their own, so they never wait for a run.
  let checker = null, checks = 0;
  const pending = new Map();
  function check(deckText) {
    if (!checker) {
      checker = newWorker();
      checker.addEventListener("message", (e) => {
        const p = pending.get(e.data.id);
        if (!p) return;
        pending.delete(e.data.id);
        if (e.data.type === "checked") p.resolve(e.data);
        else p.reject(new Error(e.data.message));
      });
    }
    const id = ++checks;
    return new Promise((resolve, reject) => {
      pending.set(id, {resolve, reject});
      checker.postMessage({type: "check", id, deck: deckText});
    });
  }

  // Shared memory for the cancel flag, where the page may have it.
  function cancelFlag() {
    return self.crossOriginIsolated && typeof SharedArrayBuffer === "function"
      ? new Int32Array(new SharedArrayBuffer(4)) : null;
  }

  // Milliseconds a cancelled run has to answer before its worker is ended.
  const CANCEL_GRACE = 1000;

  function run(deckText, options) {
    const {onProgress, onChecked, check = true, ...runOptions} = Object.assign({video: false}, options);
    const w = takeWorker();
    performance.mark("core2d:run-posted");
    return new Promise((resolve, reject) => {
      let findings = [];
      const job = {cancel: cancelFlag(), stopping: false, timer: 0};
      const finish = (reusable) => {
        clearTimeout(job.timer);
        running.delete(job);
        w.onmessage = w.onerror = null;
        if (reusable && idle.length < 2) idle.push(w);
        else w.terminate();
      };
      job.terminate = () => {
        finish();
        const err = new Error("the run was stopped");
        err.report = err.message;
        err.stopped = true;
        err.outputs = null;
        reject(err);
      };
      running.add(job);
      w.onmessage = (e) => {
        const m = e.data;
        if (m.type === "checked") {
          findings = m.findings;
          if (onChecked) onChecked(m);
        } else if (m.type === "progress") {
          if (onProgress) onProgress(m.progress);
        } else if (m.type === "done") {
          performance.mark("core2d:run-done");
          finish(!m.result.stop || m.result.stop.kind === "cancelled");
          const r = m.result;
          r.findings = findings;
          if (!r.stop) {
            resolve(r);
            return;
          }
          // The stop as the run met it, with its outputs so far.
          const err = new Error(r.stop.report);
          Object.assign(err, r.stop, {outputs: r.outputs, result: r, findings, stopped: job.stopping});
          reject(err);
        } else if (m.type === "failed") {
          finish();
          reject(new Error(m.message));
        }
      };
      w.onerror = (e) => { finish(); reject(new Error(e.message || "worker error")); };
      w.postMessage({type: "run", deck: deckText, options: runOptions, cancel: job.cancel, check});
    });
  }

  function stop() {
    for (const job of [...running]) {
      if (job.stopping) continue;
      job.stopping = true;
      if (job.cancel) {
        Atomics.store(job.cancel, 0, 1);
        job.timer = setTimeout(job.terminate, CANCEL_GRACE);
      } else {
        job.terminate();
      }
    }
  }

  const table = (name) => () => ready.then((t) => t[name]);
  window.core2d = {run, stop, check, ready, running: () => running.size, methods: table("methods"),
                   deckFields: table("deckFields"), nodeFields: table("nodeFields"),
                   resultFields: table("resultFields"), defaults: table("defaults"), version: table("version")};
  // A page opened from disk (file://) may not start a worker: the browser
  // refuses it (SecurityError).  The page then says so instead of running.
  try {
    spare = newWorker();
  } catch (err) {
    window.core2d.unavailable = err;
  }
})();

// ------------------------------------------------------------------ the page
(function () {
  const $ = (id) => document.getElementById(id);
  let tables = null;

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

  // ---------------------------------------------------------------- editor
  // The deck check follows the typing once it pauses: 200 ms, longer for a
  // long deck (a check sends the whole text to the checker's worker).
  const checkDelay = (length) => 200 + Math.min(800, length / 5000);
  let example = {name: "", doc: null};
  let checkTimer = 0, lastCheck = null, checkedDoc = null;
  const editor = createEditor($("editor"), {
    label: "input deck core.dat",
    onChange(byForm) {
      editor.mark(0);
      $("edited").hidden = $("revert").hidden = editor.same(example.doc);
      updateState();
      $("deck-panel").dataset.check = "pending";
      clearTimeout(checkTimer);
      checkTimer = setTimeout(() => recheck(byForm), byForm ? 0 : checkDelay(editor.doc.length));
    },
  });
  core2d.editor = editor;

  async function recheck(byForm) {
    const doc = editor.doc;
    const c = await core2d.check(doc.toString());
    if (!editor.same(doc)) return;  // typed on since
    lastCheck = c;
    checkedDoc = doc;
    formCheck = {c, doc};
    showFindings(c.findings);
    applyToForm(c, byForm);
    const box = $("deck-error");
    if (c.stop && !busy) {
      showStop(c.stop, false);
    } else if (!busy && box.dataset.from === "check") {
      box.hidden = true;
    }
    // The findings, the form and the deck's stop shown are those of the text
    // in the editor (scripts and tests wait for this).
    $("deck-panel").dataset.check = "current";
  }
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
    dropRun();
    clearTimeout(checkTimer);
    shown = null;
    Object.assign($("results"), {hidden: true}).dataset.state = "none";
    $("whatif").hidden = true;
    $("downloads").hidden = true;
    $("deck-error").hidden = true;
    showFindings([]);
    const text = await (await fetch("examples/" + encodeURIComponent(name))).text();
    example = {name, doc: null};
    trace = null;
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
  // A modal question: true for its yes button; its no button and Escape
  // answer no.  The no button has the focus, so Enter goes ahead by no
  // accident.
  function ask(dlg, yes, no) {
    return new Promise((resolve) => {
      const done = (answer) => { dlg.close(); resolve(answer); };
      yes.onclick = () => done(true);
      no.onclick = () => done(false);
      dlg.oncancel = (e) => { e.preventDefault(); done(false); };
      dlg.showModal();
      no.focus();
    });
  }
  const deckLabel = () => example.name + (editor.same(example.doc) ? "" : " (edited)");

  // ---------------------------------------------------------------- form
  const rangeText = (r) => {
    const lo = Number.isFinite(r.lower), hi = Number.isFinite(r.upper);
    if (lo && hi) return r.lowerOpen || r.upperOpen
      ? `${r.lower} ${r.lowerOpen ? "<" : "≤"} value ${r.upperOpen ? "<" : "≤"} ${r.upper}` : `${r.lower} to ${r.upper}`;
    if (lo) return `${r.lowerOpen ? ">" : "≥"} ${r.lower}`;
    if (hi) return `${r.upperOpen ? "<" : "≤"} ${r.upper}`;
    return "any";
  };
  const inRange = (r, v) => (r.lowerOpen ? v > r.lower : v >= r.lower) && (r.upperOpen ? v < r.upper : v <= r.upper);

  function buildForm(t) {
    const form = $("deck-form");
    form.innerHTML = `<p id="form-note" class="form-note" hidden></p>`;
    const records = [...new Set(t.deckFields.map((f) => f.record))];
    for (const rec of records) {
      const fs = document.createElement("fieldset");
      const lg = document.createElement("legend");
      lg.textContent = `Record ${rec}`;
      lg.id = `legend-${rec}`;
      fs.append(lg);
      for (const f of t.deckFields.filter((x) => x.record === rec)) fs.append(fieldRow(f, t));
      form.append(fs);
    }
    const fs = document.createElement("fieldset");
    fs.innerHTML = `<legend>Individually given nodes</legend><div class="table-wrap"><table id="nodes"><thead><tr></tr></thead><tbody></tbody></table></div>
      <p id="nodes-note" hidden></p><button type="button" id="add-node">Add a node</button>`;
    const head = fs.querySelector("thead tr");
    for (const f of t.nodeFields) {
      const th = document.createElement("th");
      th.scope = "col";
      th.textContent = f.name + (f.unit ? ` (${f.unit})` : "");
      th.title = f.meaning;
      head.append(th);
    }
    head.append(Object.assign(document.createElement("th"), {textContent: "", scope: "col"}));
    form.append(fs);
    fs.querySelector("#add-node").onclick = addNode;
  }

  function fieldRow(f, t) {
    const row = document.createElement("div");
    row.className = "field";
    row.dataset.row = f.key;
    const id = `field-${f.key}`;
    const range = rangeText(f.range);
    row.innerHTML = `<label for="${id}"><b>${f.name}</b></label><span class="control"></span>
      <span class="unit">${f.unit || ""}</span>
      <span class="meaning" id="${id}-help">${f.meaning}; range ${range}</span>
      <span class="outside" id="${id}-outside" hidden></span>`;
    const control = row.querySelector(".control");
    let input;
    if (f.key === "method") {
      input = document.createElement("select");
      for (const m of t.methods) input.add(new Option(`${m.number} ${m.title}`, String(m.number)));
      input.onchange = () => setValue(f, input.value);
    } else if (f.key === "nspec") {
      input = document.createElement("output");
    } else {
      input = document.createElement("input");
      input.type = "number";
      input.step = f.kind === "integer" ? "1" : "any";
      input.addEventListener("input", () => { if (input.value !== "") setValue(f, input.value); });
      const slider = document.createElement("input");
      slider.type = "range";
      slider.className = "slider";
      slider.dataset.field = f.key;
      slider.setAttribute("aria-label", `${f.name}: what if (re-runs the deck)`);
      slider.addEventListener("input", () => {
        performance.mark("core2d:slider");
        const v = f.kind === "integer" ? String(Math.round(+slider.value)) : String(+(+slider.value).toPrecision(5));
        input.value = v;
        setValue(f, v).then(() => whatIf(f, +v));
      });
      row.append(slider);
    }
    input.id = id;
    input.dataset.field = f.key;
    input.setAttribute("aria-describedby", `${id}-help ${id}-outside`);
    control.append(input);
    return row;
  }

  // Slider bounds around a value: half to one and a half times it, inside
  // the value's range.
  function sliderBounds(f, v) {
    const r = f.range;
    let lo = v === 0 ? 0 : v * 0.5, hi = v === 0 ? 1 : v * 1.5;
    if (lo > hi) [lo, hi] = [hi, lo];
    if (Number.isFinite(r.lower)) lo = Math.max(lo, r.lowerOpen ? r.lower + (f.kind === "integer" ? 1 : 1e-3 * (hi - r.lower || 1)) : r.lower);
    if (Number.isFinite(r.upper)) hi = Math.min(hi, r.upperOpen ? r.upper - (f.kind === "integer" ? 1 : 1e-3 * (r.upper - lo || 1)) : r.upper);
    if (f.kind === "integer") { lo = Math.floor(lo); hi = Math.ceil(hi); }
    return [lo, hi, f.kind === "integer" ? 1 : (hi - lo) / 100];
  }

  function applyToForm(c, byForm) {
    if (!tables) return;
    const form = $("deck-form");
    form.classList.toggle("unreadable", !c.deck);
    // While the text does not read, the form cannot say what an edit of it
    // would change: its fields are disabled, and it says so, rather than
    // take edits it would drop.
    for (const fs of form.querySelectorAll("fieldset")) fs.disabled = !c.deck;
    const note = $("form-note");
    note.hidden = !!c.deck;
    note.textContent = c.deck ? "" : "The deck text does not read" + (c.stop && c.stop.line > 0 ? ` (line ${c.stop.line})` : "") +
      ": mend it in the text; the form follows once it reads.";
    if (!c.deck) {
      if (c.stop) markUnreadable(c.stop);
      return;
    }
    const fresh = !byForm;
    for (const f of tables.deckFields) {
      const v = c.deck[f.key];
      const input = form.querySelector(`.control [data-field="${f.key}"]`);
      const slider = form.querySelector(`.slider[data-field="${f.key}"]`);
      if (document.activeElement !== input && document.activeElement !== slider) {
        if (f.key === "method") {
          if (![...input.options].some((o) => o.value === String(v))) input.add(new Option(`${v} (no inner method)`, String(v)));
          input.value = String(v);
        } else input.value = String(v);
      }
      if (slider && fresh && document.activeElement !== slider) {
        const [lo, hi, step] = sliderBounds(f, v);
        Object.assign(slider, {min: lo, max: hi, step});
        slider.value = v;
      }
      const bad = f.key !== "method" && !inRange(f.range, v);
      const row = form.querySelector(`[data-row="${f.key}"]`);
      row.classList.toggle("out-of-range", bad);
      if (input.tagName !== "OUTPUT") input.setAttribute("aria-invalid", bad ? "true" : "false");
      const why = row.querySelector(".outside");
      why.hidden = !bad;
      why.textContent = bad ? `outside ${rangeText(f.range)}${f.outside ? ": " + f.outside : ""}` : "";
    }
    // OMEGA only for the methods that use it.
    const method = tables.methods.find((m) => m.number === c.deck.method);
    for (const f of tables.deckFields) {
      if (f.key !== "omega") continue;
      const row = form.querySelector(`[data-row="${f.key}"]`);
      row.hidden = !(method && method.usesOmega);
    }
    showNodes(c.layout.nodes);
  }

  // The value a stop could not read, marked where the form shows it: its
  // field (emptied: the form cannot show "4O.0") or its cell of the node
  // table.  The next readable text clears the mark.
  function markUnreadable(stop) {
    const why = `cannot be read: "${stop.text}"`;
    const f = tables.deckFields.find((x) => x.record === stop.record && x.name === stop.value);
    if (f) {
      const row = $("deck-form").querySelector(`[data-row="${f.key}"]`);
      const input = row.querySelector(`.control [data-field="${f.key}"]`);
      row.classList.add("out-of-range");
      if (input.tagName === "INPUT") input.value = "";
      input.setAttribute("aria-invalid", "true");
      Object.assign(row.querySelector(".outside"), {hidden: false, textContent: why});
      return;
    }
    const k = nodesShown.findIndex((n) => n.line === stop.line);
    const nf = tables.nodeFields.find((x) => x.name === stop.value);
    const cell = k >= 0 && nf && $("nodes").tBodies[0].rows[k].querySelector(`[data-field="${nf.key}"]`);
    if (cell) {
      cell.value = "";
      cell.setAttribute("aria-invalid", "true");
      cell.title = why;
    }
  }

  // The node table: up to 200 rows; more are edited as text.  Rows are
  // updated in place, so the control that has the focus keeps it (a cell
  // being typed in keeps what was typed); a row removed from under the
  // focus hands it to the row now last, or to "Add a node".
  const MAX_NODE_ROWS = 200;
  let nodesShown = [];
  function showNodes(nodes) {
    const table = $("nodes"), body = table.tBodies[0];
    const many = nodes.length > MAX_NODE_ROWS;
    const focused = body.contains(document.activeElement) ? document.activeElement : null;
    table.hidden = many || !nodes.length;
    $("nodes-note").hidden = !many;
    $("nodes-note").textContent = many ? `${nodes.length} nodes: edit them in the text.` : "";
    $("add-node").hidden = many;
    const rows = many ? 0 : nodes.length;
    while (body.rows.length > rows) body.deleteRow(-1);
    while (body.rows.length < rows) nodeRow(body.insertRow());
    nodesShown = many ? [] : nodes;
    nodesShown.forEach((n, k) => {
      const tr = body.rows[k];
      for (const input of tr.querySelectorAll("input")) {
        const f = tables.nodeFields.find((x) => x.key === input.dataset.field);
        const v = n[f.key] === null ? "" : String(n[f.key]);
        if (!(input === document.activeElement && input.value !== input.dataset.shown)) input.value = v;
        input.dataset.shown = v;
        input.setAttribute("aria-label", `node ${k + 1} ${f.name}`);
        const bad = n[f.key] !== null && !inRange(f.range, n[f.key]);
        input.setAttribute("aria-invalid", bad ? "true" : "false");
        input.removeAttribute("title");
      }
      tr.querySelector("button").setAttribute("aria-label", `remove node ${k + 1}`);
    });
    if (focused && !body.contains(focused)) {
      const last = body.rows[body.rows.length - 1];
      (last && !table.hidden ? last.querySelector("button") : $("add-node")).focus();
    }
  }

  // One row of the node table; what its controls change is looked up when
  // they are used (the row may show another node by then).
  function nodeRow(tr) {
    for (const f of tables.nodeFields) {
      const input = document.createElement("input");
      input.type = "number";
      input.step = f.kind === "integer" ? "1" : "any";
      input.dataset.field = f.key;
      input.addEventListener("change", () => {
        const k = tr.sectionRowIndex, text = input.value;
        editNode(nodesShown, k, (c, at) => setNodeValue(c, at, f, text));
      });
      tr.insertCell().append(input);
    }
    const del = document.createElement("button");
    del.type = "button";
    del.textContent = "Remove";
    del.onclick = () => editNode(nodesShown, tr.sectionRowIndex, removeNode);
    tr.insertCell().append(del);
    return tr;
  }

  // ------------------------------------------------ form to text, in place
  // Each edit of the form is made against the check of the text as it stands
  // (so against where its records are), one after another.  A pending check
  // is waited for; an edit that changed one value in place leaves the record
  // lines where they were, so the next edit need not wait for its check.
  let formEdits = Promise.resolve(), queuedEdits = 0;
  let formCheck = null;  // {c, doc}: c's layout holds for the text doc
  function formEdit(apply) {
    const go = (c) => { if (tables && c && c.layout) apply(c); };
    if (!queuedEdits && formCheck && editor.same(formCheck.doc)) {
      go(formCheck.c);
      return Promise.resolve();
    }
    ++queuedEdits;
    formEdits = formEdits.then(async () => {
      // The check of the text as it is when the edit's turn comes.
      for (;;) {
        const doc = editor.doc, c = await checked();
        if (editor.same(doc)) { formCheck = {c, doc}; go(c); return; }
      }
    }).catch((err) => console.error(err)).finally(() => { --queuedEdits; });
    return formEdits;
  }

  // The values of a record as its lines hold them: each value's line and
  // offsets, while they are plain (no r*v, no empty value, no slash).
  function recordTokens(first, count) {
    const out = [];
    for (let n = first; out.length < count && n <= editor.lines(); ++n) {
      const text = editor.line(n);
      const re = /[^\s,]+/g;
      let m;
      while (out.length < count && (m = re.exec(text))) {
        if (/[*/]/.test(m[0])) return null;
        out.push({line: n, from: m.index, to: m.index + m[0].length});
      }
    }
    return out.length === count ? out : null;
  }

  // Replaces the value at token t of the text (as recordTokens gives it).
  function replaceToken(t, text) {
    const line = editor.line(t.line);
    editor.replaceLines(t.line, t.line, line.slice(0, t.from) + text + line.slice(t.to));
  }

  function setValue(f, text) {
    return formEdit((c) => {
      const rec = tables.deckFields.filter((x) => x.record === f.record);
      const first = c.layout.valueLines[[...new Set(tables.deckFields.map((x) => x.record))].indexOf(f.record)];
      const toks = recordTokens(first, rec.length);
      if (toks) {
        replaceToken(toks[rec.indexOf(f)], text);
        // One value changed within its line: every record is where it was.
        formCheck.doc = editor.doc;
      } else {
        // A record written with repeats or empty values: rewritten plainly on its first line.
        const values = rec.map((x) => (x === f ? text : String(c.deck[x.key])));
        editor.replaceLines(first, first, values.join("  "));
      }
    });
  }

  // A node record; unset values as the deck writes them: nothing between two
  // commas, and a slash for those at the end.
  const nodeLine = (n) => {
    const vals = tables.nodeFields.map((f) => (n[f.key] === null || n[f.key] === undefined ? "" : String(n[f.key])));
    while (vals.length && vals[vals.length - 1] === "") vals.pop();
    const tail = vals.length < tables.nodeFields.length ? " /" : "";
    return (vals.includes("") ? vals.join(", ") : vals.join("  ")) + tail;
  };

  // The node that row k of `list` showed, in the check c: the same values,
  // as many of its like before it (-1 when it is there no longer).
  const sameNode = (a, b) => tables.nodeFields.every((f) => a[f.key] === b[f.key]);
  function nodeIndex(c, list, k) {
    const n = list[k];
    if (!n) return -1;
    const nth = list.slice(0, k).filter((m) => sameNode(m, n)).length;
    let seen = 0;
    return c.layout.nodes.findIndex((m) => sameNode(m, n) && seen++ === nth);
  }
  function editNode(list, k, change) {
    return formEdit((c) => {
      const at = nodeIndex(c, list, k);
      if (at >= 0) change(c, at);
    });
  }

  // The lines of node `at`: from its own to the line before the next node's.
  function nodeLines(c, at) {
    const nodes = c.layout.nodes, first = nodes[at].line;
    return [first, at + 1 < nodes.length ? nodes[at + 1].line - 1 : first];
  }

  // Lines first..last of the text with NSPEC (on its line, at the front of
  // the range) set to `count`; the others as they are unless `lines` says.
  function withNspec(c, count, last, lines = (n) => [editor.line(n)]) {
    const nspecLine = c.layout.valueLines[3];
    const toks = recordTokens(nspecLine, 1);
    if (!toks || toks[0].line !== nspecLine) return null;
    const out = [];
    for (let n = nspecLine; n <= last; ++n) out.push(...lines(n));
    const line = out[0];
    out[0] = line.slice(0, toks[0].from) + count + line.slice(toks[0].to);
    return out;
  }

  // One value of a node, in place; the rest of the deck as it was.
  function setNodeValue(c, at, f, text) {
    const n = c.layout.nodes[at];
    const toks = text === "" ? null : recordTokens(n.line, tables.nodeFields.length);
    if (toks && toks[tables.nodeFields.length - 1].line === n.line) {
      replaceToken(toks[tables.nodeFields.indexOf(f)], text);
    } else {
      editor.replaceLines(n.line, n.line, nodeLine({...n, [f.key]: text === "" ? null : +text}));
    }
  }

  // Node `at` goes, with its lines, and NSPEC counts one less.
  function removeNode(c, at) {
    const nodes = c.layout.nodes, [from, to] = nodeLines(c, at);
    const nspecLine = c.layout.valueLines[3];
    const last = nodes.length === 1 ? to : Math.max(to, nodes[nodes.length - 1].line);
    const lines = withNspec(c, nodes.length - 1, last, (n) => {
      if (n >= from && n <= to) return [];
      // The last node gone: the comment record before the nodes goes too.
      if (nodes.length === 1 && n === nspecLine + 1) return [];
      return [editor.line(n)];
    });
    if (lines) editor.replaceLines(nspecLine, last, lines.join("\n"));
  }

  // A node added after the last: a copy of the last node's line, or the
  // comment record and a node of unset values (it keeps what the core map
  // gave it until they are filled in).
  function addNode() {
    return formEdit((c) => {
      const nodes = c.layout.nodes, nspecLine = c.layout.valueLines[3];
      const last = nodes.length ? nodes[nodes.length - 1].line : nspecLine;
      const lines = withNspec(c, nodes.length + 1, last);
      if (!lines) return;
      if (nodes.length) lines.push(editor.line(last));
      else lines.push(tables.nodeFields.map((f) => f.name).join("  "),
                      nodeLine(Object.fromEntries(tables.nodeFields.map((f) => [f.key, f.kind === "integer" ? f.range.lower : null]))));
      editor.replaceLines(nspecLine, last, lines.join("\n"));
    });
  }

  // ---------------------------------------------------------------- findings
  function findingItem(f) {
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
  function showFindings(findings) {
    const list = $("findings");
    list.innerHTML = "";
    for (const f of findings) list.append(findingItem(f));
    $("findings-box").hidden = !findings.length;
  }

  // A text of a stop as the box shows it: a line or a value of megabytes (a
  // pasted file, a number of a million digits) is cut, and says how much.
  const CLIP = 300;
  const clip = (t) => (t && t.length > CLIP ? `${t.slice(0, CLIP)}… (${t.length - CLIP} characters more)` : t);

  // A stop: its kind, where it is, the report, a link to the guide; the deck
  // line it names marked in the editor.
  function showStop(err, focus, extra) {
    const box = $("deck-error");
    box.hidden = false;
    box.dataset.from = focus ? "run" : "check";
    const line = err.line || 0;
    const where = line > 0 ? `${err.file} line ${line}` + (err.record ? `, record ${err.record}` : "") : err.file;
    box.textContent = (extra ? extra + "\n" : "") + (err.kind ? `[${err.kind}] ` : "") + (where ? `${where}: ` : "") +
      clip(err.report) + (line > 0 ? `\n  ${line}| ${clip(err.lineText)}` : "");
    const a = document.createElement("a");
    a.href = sectionOf(err.kind === "output-limit" || err.kind === "cancelled" ? err.kind : "stop");
    a.textContent = "What this means (guide)";
    box.append("\n", a);
    if (tables && err.file === tables.defaults.deckName && line > 0) editor.mark(line, focus, err.text);
  }

  // ---------------------------------------------------------------- runs
  const fmtKeff = (k) => (Number.isFinite(k) ? k.toFixed(9) : String(k));
  // What KEFF says of the core, beside it: critical when it lies within the
  // outer stop test's tolerance of 1 (the run cannot tell it closer), else
  // supercritical or subcritical; and the run's reactivity (KEFF - 1)/KEFF in
  // pcm (1e-5).  A KEFF that is not a positive number means no such thing.
  function criticality(r) {
    const k = r.keff;
    if (!(k > 0) || !Number.isFinite(k)) return "(no physical meaning)";
    const state = Math.abs(k - 1) < tables.defaults.keffTolerance ? "critical" : k > 1 ? "supercritical" : "subcritical";
    const pcm = r.reactivity * 1e5;
    return `(${state}; reactivity ${pcm < 0 ? "−" : "+"}${Math.abs(pcm).toFixed(1)} pcm)`;
  }
  const fmtE = (v) => (Number.isFinite(v) ? v.toExponential(2) : String(v));

  function methodLabel(number) {
    const m = tables && tables.methods.find((x) => x.number === number);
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

  // The page's output budget, lower than the library's default: a class's
  // tabs must not grow by hundreds of MiB on a run that does not converge.
  const PAGE_BUDGET_MIB = 16;
  function budgetBytes() {
    const v = $("budget").value;
    return v !== "" && +v >= 0 ? Math.round(+v * 1048576) : undefined;
  }

  let busy = false, runs = 0, shown = null;
  const STATE_TEXT = {
    current: "Current: these results are of the deck in the editor.",
    stale: "Stale: the deck has changed since this run.",
    running: "Running…",
    failed: "Failed: the run stopped; no results.",
  };
  function setState(state) {
    const sec = $("results");
    sec.hidden = false;
    sec.dataset.state = state;
    $("state-label").textContent = STATE_TEXT[state];
    $("result-body").hidden = state === "failed" || !shown;
    $("failure").hidden = state !== "failed";
  }
  function updateState() {
    const sec = $("results");
    if (sec.dataset.state === "current" || sec.dataset.state === "stale") {
      setState(shown && editor.same(shown.doc) ? "current" : "stale");
    }
  }

  // Runs the deck in the editor.  ask: confirm first when the check finds a
  // problem.  A newer run supersedes this one: its outcome is then dropped.
  async function startRun({ask = true, moved = null} = {}) {
    const doc = editor.doc, deckText = doc.toString(), label = deckLabel();
    if (ask) {
      const c = await checked();
      showFindings(c.findings);
      const problems = c.findings.filter((f) => f.kind === "problem");
      if (problems.length && !(await confirmRun(problems))) return;
    }
    const seq = ++runs;
    if (busy) core2d.stop();
    busy = true;
    moving = !!moved;
    clearTimeout(restTimer);
    $("run").disabled = !!moved;
    $("stop").disabled = false;
    $("deck-error").hidden = true;
    $("downloads").hidden = true;
    editor.mark(0);
    setState("running");
    $("status").textContent = "starting…";
    // A slider's runs follow each other too fast to hear each start.
    if (!moved) announce(`Running ${label}.`);
    const started = performance.now();
    // The checker has this deck's check (Run waited for it; a slider's
    // change to the text started it): the run's worker need not check again.
    const opts = {video: $("video").checked, check: false, onProgress: (p) => { if (seq === runs) showProgress(p); }};
    const budget = budgetBytes();
    if (budget !== undefined) opts.maxOutputBytes = budget;
    try {
      const r = await core2d.run(deckText, opts);
      if (seq !== runs) return;
      $("status").textContent = `done in ${((performance.now() - started) / 1000).toFixed(2)} s`;
      announce(`Done: KEFF = ${fmtKeff(r.keff)}` + (editor.same(doc) ? "." : ", for the deck before the last edit."));
      shown = {r, doc, label, at: new Date()};
      // Shown first, then drawn: a chart takes the width of its place,
      // which a hidden place does not have.
      setState(editor.same(doc) ? "current" : "stale");
      showResults(shown, !!moved);
      // A run of the Run button brings its KEFF into view (on a phone the
      // results are far below the button); a slider's runs leave the page
      // where the slider is.
      if (!moved) {
        const line = $("keff").closest(".keff-line");
        const box = line.getBoundingClientRect();
        if (box.top < 0 || box.bottom > window.innerHeight) line.scrollIntoView({block: "center"});
      }
      performance.mark("core2d:shown");
      if (moved) addTracePoint(moved, r.keff);
    } catch (err) {
      if (seq !== runs) return;
      // The failed run's own deck and time; nothing of an earlier run stays.
      shown = null;
      clearResults();
      $("result-deck").textContent = `Deck: ${label}, run at ${new Date().toLocaleTimeString()}.`;
      setState("failed");
      if (err.kind === "output-limit") {
        const mib = (budgetBytes() / 1048576).toFixed(3).replace(/\.?0+$/, "");
        $("status").textContent = "stopped: the output budget is spent";
        $("failure").textContent = `The run was stopped when its outputs reached the budget of ${mib} MiB. ` +
          "This is most often an inner solve that never gets under its tolerance: see the deck check. " +
          "core.out as far as it got can be downloaded.";
        showStop(err, true, "The run did not converge within the output budget.");
      } else if (err.stopped) {
        $("status").textContent = "stopped";
        $("failure").textContent = "The run was stopped before it ended.";
        if (err.outputs) showStop(err, false);
      } else {
        $("status").textContent = `the run stopped (${err.kind || "error"})`;
        $("failure").textContent = `The run stopped on the deck: ${err.message}`;
        showStop(err, true);
      }
      if (err.outputs) offerDownloads(err.outputs, "Outputs so far:");
      announce(`No result: ${$("status").textContent}.`);
    } finally {
      if (seq === runs) {
        runEnded();
        if (nextMove) moveOn();
      }
    }
  }

  // Run back, Stop off.  The focus on Stop, which is disabled under it,
  // goes to Run, where a keyboard user goes on (rather than to the page's
  // body, from where Tab starts over at the top).
  function runEnded() {
    busy = false;
    const onStop = document.activeElement === $("stop");
    $("run").disabled = false;
    $("stop").disabled = true;
    if (onStop) $("run").focus({preventScroll: true});
  }

  // Ends the run under way and drops its outcome.
  function dropRun() {
    clearTimeout(moveTimer);
    moveTimer = 0;
    nextMove = null;
    if (!busy) return;
    ++runs;
    core2d.stop();
    runEnded();
    $("status").textContent = "stopped: another deck was chosen";
    announce("The run was stopped: another deck was chosen.");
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
    if (c.stop) showStop(c.stop, true);
    else $("deck-error").hidden = true;
    const problems = c.findings.filter((f) => f.kind === "problem").length;
    $("status").textContent = c.stop ? "the deck cannot be read"
      : `checked: ${problems} problem${problems === 1 ? "" : "s"}, ${c.findings.length - problems} note${c.findings.length - problems === 1 ? "" : "s"}`;
    announce($("status").textContent);
  };
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && busy && !$("confirm").open) { core2d.stop(); e.preventDefault(); }
  });

  // ---------------------------------------------------------------- what if
  let trace = null;  // {key, label, points: [[value, keff]]}
  // A slider's run goes at once, unless one of its runs is under way: that
  // one may end first (it keeps its worker, which a stop would end where the
  // page has no shared memory), and the newest position runs after it.  A
  // run that takes longer than MOVE_WAIT is stopped for the newest.
  const MOVE_WAIT = 250;
  let moving = false, nextMove = null, moveTimer = 0;
  function whatIf(f) {
    nextMove = {f};
    if (!(busy && moving)) moveOn();
    else if (!moveTimer) moveTimer = setTimeout(moveOn, MOVE_WAIT);
  }
  function moveOn() {
    clearTimeout(moveTimer);
    moveTimer = 0;
    const moved = nextMove;
    nextMove = null;
    if (moved) startRun({ask: false, moved});
  }
  function addTracePoint({f}, keff) {
    const v = shown.r.deck[f.key];
    if (!trace || trace.key !== f.key) trace = {key: f.key, label: `${f.name}${f.unit ? ` (${f.unit})` : ""}`, points: []};
    trace.points = trace.points.filter((p) => p[0] !== v);
    trace.points.push([v, keff]);
    $("whatif").hidden = false;
    $("trace-caption").firstChild.textContent = `KEFF against ${trace.label} `;
    drawTrace($("trace"), trace.label, trace.points);
    $("trace").setAttribute("aria-label", `KEFF against ${trace.label}: ` +
      [...trace.points].sort((a, b) => a[0] - b[0]).map((p) => `${p[0]}: ${fmtKeff(p[1])}`).join("; "));
    setCsv($("csv-trace"), `${trace.label},KEFF\n` + trace.points.map((p) => p.join(",")).join("\n") + "\n");
  }

  // ---------------------------------------------------------------- results
  function setCsv(a, text) {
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

  // While a slider moves, a run redraws KEFF and the map (and the trace);
  // the rest follows once the slider rests for REST_MS, greyed until then.
  const REST_MS = 200;
  let plots = [], pinned = null, restTimer = 0;
  function showResults(s, moving) {
    const {r, label, at} = s;
    clearTimeout(restTimer);
    $("keff").textContent = fmtKeff(r.keff);
    $("keff-meaning").textContent = criticality(r);
    $("result-deck").textContent = `Deck: ${label}, run at ${at.toLocaleTimeString()}.`;
    $("flux-map").setAttribute("aria-label", drawMap($("flux-map"), r, r.flux));
    $("legend-rcore").textContent = `RCORE = ${r.deck.rcore} cm`;
    $("legend-rrefl").textContent = `RREFL = ${r.deck.rrefl} cm`;
    setCsv($("csv-map"), mapCsv(r, r.flux, "flux (n/(cm2.s))"));
    const body = $("result-body");
    if (moving) {
      body.classList.add("settling");
      restTimer = setTimeout(() => { if (shown === s) showRest(s); }, REST_MS);
    } else {
      showRest(s);
    }
  }
  // Empties every figure of a run shown (KEFF, the final block, the plots,
  // the comparison).
  function clearResults() {
    clearTimeout(restTimer);
    for (const p of plots) p.destroy();
    plots = [];
    for (const id of ["keff", "keff-meaning", "summary", "final-block", "console", "legend-rcore", "legend-rrefl"]) $(id).textContent = "";
    $("final-table").tBodies[0].innerHTML = "";
    for (const id of ["flux-map", "diff-map"]) {
      const cv = $(id);
      cv.getContext("2d").clearRect(0, 0, cv.width, cv.height);
      cv.removeAttribute("aria-label");
    }
    $("compare").hidden = true;
    $("compare-text").textContent = "";
    $("result-body").classList.remove("settling");
  }
  function showRest({r}) {
    $("result-body").classList.remove("settling");
    $("summary").textContent = `${methodLabel(r.deck.method)}: ${r.outerIterations} outer iterations, ${r.innerSweeps} sweeps`;
    const body = $("final-table").tBodies[0];
    body.innerHTML = "";
    // Every figure of the library's table but KEFF, shown above.
    for (const f of tables.resultFields) {
      if (f.key === "keff" || r[f.key] === undefined) continue;
      const tr = body.insertRow();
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
    plots = [drawProfile($("profile"), r), drawConvergence($("convergence"), r)];
    $("profile").setAttribute("aria-label", `Flux against the distance from the centre, out to ` +
      `${(Math.max(r.deck.rrefl, r.deck.rcore) + 2 * r.delta).toFixed(1)} cm; lines at the core radius ` +
      `${r.deck.rcore} cm and the reflector radius ${r.deck.rrefl} cm. The data: CSV link above.`);
    $("convergence").setAttribute("aria-label", `Convergence over ${r.history.length} outer iterations: ` +
      `last |ΔKEFF| ${fmtE(r.history.length ? r.history[r.history.length - 1].dkeff : NaN)}.`);
    setCsv($("csv-profile"), profileCsv(r));
    setCsv($("csv-convergence"), convergenceCsv(r));
    showCompare();
  }

  function showCompare() {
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
      cv.setAttribute("aria-label", drawMap(cv, b, d, {diverging: true, quantity: "flux difference"}));
      setCsv($("csv-diff"), mapCsv(b, d, "flux difference (n/(cm2.s))"));
    } else {
      $("compare-text").append(" The meshes differ: no difference map.");
    }
  }
  $("pin").onclick = () => { if (shown) { pinned = shown; showCompare(); } };
  $("unpin").onclick = () => { pinned = null; showCompare(); };

  core2d.ready.then((t) => {
    tables = t;
    $("version").textContent = t.version;
    buildForm(t);
    const budget = $("budget");
    if (budget.value === "") budget.value = Math.min(PAGE_BUDGET_MIB, t.defaults.maxOutputBytes / 1048576);
    if (lastCheck) applyToForm(lastCheck, false);
  });
  if (core2d.unavailable) unserved(core2d.unavailable);
  else loadExamples();

  // The page cannot run: why, and how to serve it.
  function unserved(err) {
    for (const id of ["run", "check", "example"]) $(id).disabled = true;
    const box = $("unserved");
    box.hidden = false;
    box.textContent = (location.protocol === "file:"
      ? "This page was opened as a file, and a browser does not let a page from disk start the worker that runs core2d. " +
        "It must be served over HTTP: in the source tree run\n  bash tools/web.sh serve\nand open the address it prints, " +
        "or put the built site on any static file server."
      : "The browser would not start the worker that runs core2d.") + `\n(${err.name || "Error"}: ${err.message})`;
  }
})();
