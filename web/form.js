// The deck as a form made from the library's table of deck values (each
// with its unit, meaning and range, a value outside its range marked at its
// field, the method by name, OMEGA only for the methods that use it, a
// what-if slider) and the individually given nodes as table rows; an edit
// of the form is made in the text, in place.
import {$} from "./dom.js";

const inRange = (r, v) => (r.lowerOpen ? v > r.lower : v >= r.lower) && (r.upperOpen ? v < r.upper : v <= r.upper);

// The form of the page: page.editor holds the text it edits, page.deck
// checks it, page.whatif runs a slider's change.
export function createForm(page) {
  const {editor} = page;
  let tables = null;  // the library's tables, once the form is built

  function buildForm(t) {
    tables = t;
    const form = $("deck-form");
    form.innerHTML = `<p id="form-note" class="form-note" hidden></p>`;
    // One group of fields a record, named by what it holds; the node table
    // goes in the group of NSPEC, the count of its rows.
    const records = [...new Set(t.deckFields.map((f) => f.record))];
    let nodeGroup = null;
    for (const rec of records) {
      const fields = t.deckFields.filter((x) => x.record === rec);
      const fs = document.createElement("fieldset");
      fs.id = `group-${rec}`;
      const lg = document.createElement("legend");
      lg.textContent = fields[0].group;
      lg.id = `legend-${rec}`;
      lg.title = `Record ${rec} of the deck: ${fields.map((x) => x.name).join(" ")}`;
      fs.append(lg);
      for (const f of fields) fs.append(fieldRow(f, t));
      form.append(fs);
      if (fields.some((x) => x.key === "nspec")) nodeGroup = fs;
    }
    const fs = nodeGroup || form.appendChild(document.createElement("fieldset"));
    fs.insertAdjacentHTML("beforeend", `<div class="table-wrap"><table id="nodes" aria-label="Individually given nodes"><thead><tr></tr></thead><tbody></tbody></table></div>
      <p id="nodes-note" hidden></p><button type="button" id="add-node">Add a node</button>`);
    const head = fs.querySelector("thead tr");
    for (const f of t.nodeFields) {
      const th = document.createElement("th");
      th.scope = "col";
      th.textContent = f.name + (f.unit ? ` (${f.unit})` : "");
      th.title = f.meaning;
      head.append(th);
    }
    head.append(Object.assign(document.createElement("th"), {textContent: "", scope: "col"}));
    fs.querySelector("#add-node").onclick = addNode;
  }

  function fieldRow(f, t) {
    const row = document.createElement("div");
    row.className = "field";
    row.dataset.row = f.key;
    const id = `field-${f.key}`;
    const range = f.range.text;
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
        page.whatif.show(slider);
        setValue(f, v, (c) => page.whatif.beforeMove(f, c)).then(() => page.whatif.whatIf(f));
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
    // A field that had the focus hands it to the note that says why, not
    // to the page's body (from where Tab would start over at the top).
    const hadFocus = !c.deck && form.contains(document.activeElement) && document.activeElement !== form;
    for (const fs of form.querySelectorAll("fieldset")) fs.disabled = !c.deck;
    const note = $("form-note");
    note.hidden = !!c.deck;
    note.textContent = c.deck ? "" : "The deck text does not read" + (c.stop && c.stop.line > 0 ? ` (line ${c.stop.line})` : "") +
      ": mend it in the text; the form follows once it reads.";
    if (hadFocus) {
      note.tabIndex = -1;
      note.focus({preventScroll: true});
    }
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
      why.textContent = bad ? `outside ${f.range.text}${f.outside ? ": " + f.outside : ""}` : "";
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

  // Form to text, in place.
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
        const doc = editor.doc, c = await page.deck.checked();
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

  // before(c), when given, is told the check of the text just before the edit.
  function setValue(f, text, before) {
    return formEdit((c) => {
      if (before) before(c);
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

  // The check c of the text doc, shown in the form; byForm: the text
  // changed by the form itself (the sliders keep their bounds).
  function showCheck(c, doc, byForm) {
    formCheck = {c, doc};
    applyToForm(c, byForm);
  }

  return {build: buildForm, apply: applyToForm, showCheck};
}
