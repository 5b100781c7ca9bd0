// The deck editor: CodeMirror 6 with line numbers, history and one marked
// line (the line a stop names).  It keeps the text as one document, so a
// deck of megabytes loads at once and a keystroke touches only its line.
import {Annotation, EditorState, StateEffect, StateField, RangeSet} from "@codemirror/state";
import {Decoration, EditorView, GutterMarker, gutterLineClass, highlightActiveLine,
        highlightActiveLineGutter, keymap, lineNumbers} from "@codemirror/view";
import {defaultKeymap, history, historyKeymap} from "@codemirror/commands";

// Changes made by the deck form (not typed): the form does not reread them.
export const fromForm = Annotation.define();

const markLine = StateEffect.define();  // a line number from 1, 0 for none
const badMarker = new (class extends GutterMarker { get elementClass() { return "cm-bad-gutter"; } })();

const marked = StateField.define({
  create: () => ({deco: Decoration.none, gutter: RangeSet.empty}),
  update(value, tr) {
    let {deco, gutter} = value;
    deco = deco.map(tr.changes);
    gutter = gutter.map(tr.changes);
    for (const e of tr.effects) {
      if (!e.is(markLine)) continue;
      const n = e.value;
      if (n >= 1 && n <= tr.state.doc.lines) {
        const from = tr.state.doc.line(n).from;
        deco = Decoration.set([Decoration.line({class: "cm-bad-line"}).range(from)]);
        gutter = RangeSet.of([badMarker.range(from)]);
      } else {
        deco = Decoration.none;
        gutter = RangeSet.empty;
      }
    }
    return {deco, gutter};
  },
  provide: (f) => [EditorView.decorations.from(f, (v) => v.deco), gutterLineClass.from(f, (v) => v.gutter)],
});

// The line end a text keeps: CR LF when every line of it ends so, else LF.
// The editor holds lines; the text it gives back joins them with this, so a
// deck written with CR LF is saved with CR LF (lines typed or pasted into it
// too).  A text of mixed line ends comes back with LF.
export const lineEndOf = (t) => (/\r\n/.test(t) && !/[^\r]\n|^\n|\r(?!\n)/.test(t) ? "\r\n" : "\n");

export function createEditor(parent, {label, onChange}) {
  let eol = "\n";
  const extensions = () => [
    lineNumbers(), highlightActiveLineGutter(), highlightActiveLine(), history(),
    keymap.of([...defaultKeymap, ...historyKeymap]), marked,
    EditorView.contentAttributes.of({"aria-label": label, spellcheck: "false", tabindex: "0"}),
    EditorView.updateListener.of((u) => {
      if (u.docChanged) onChange(u.transactions.some((t) => t.annotation(fromForm)));
    }),
  ];
  const view = new EditorView({parent, state: EditorState.create({doc: "", extensions: extensions()})});
  return {
    view,
    get text() { return view.state.doc.sliceString(0, view.state.doc.length, eol); },
    // The document as it stands (immutable): \`same(doc)\` compares the text
    // with one taken earlier without building a string of it, cheap on a
    // deck of megabytes since the two share all but the edited lines.
    get doc() { return view.state.doc; },
    same(doc) { return !!doc && view.state.doc.eq(doc); },
    // A new deck (an example, a file, a link): the text is replaced and the
    // undo history starts over, so that Undo never goes back past the deck
    // loaded into another deck's text, or an empty one.
    set text(t) {
      eol = lineEndOf(t);
      view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: t}, effects: markLine.of(0)});
      view.setState(EditorState.create({doc: view.state.doc, extensions: extensions()}));
    },
    lines() { return view.state.doc.lines; },
    line(n) { return n >= 1 && n <= view.state.doc.lines ? view.state.doc.line(n).text : ""; },
    // Lines first..last (from 1, inclusive; last = first - 1 inserts) become `text`.
    replaceLines(first, last, text) {
      const doc = view.state.doc;
      let from, to, insert = text;
      if (last < first) {
        if (first > doc.lines) { from = to = doc.length; insert = "\n" + text; }
        else { from = to = doc.line(first).from; insert = text + "\n"; }
      } else {
        from = doc.line(first).from;
        to = doc.line(Math.min(last, doc.lines)).to;
      }
      view.dispatch({changes: {from, to, insert}, annotations: fromForm.of(true)});
    },
    // Marks line n (0: none) and, when asked, puts the cursor on it: before
    // `text` (the value a stop could not read) where the line holds it, else
    // at the line's start.  Nothing is selected, so a key typed next does not
    // replace the line.
    mark(n, focus, text) {
      if (!n && view.state.field(marked).deco.size === 0) return;
      const effects = [markLine.of(n)];
      if (n >= 1 && n <= view.state.doc.lines) {
        const line = view.state.doc.line(n);
        if (focus) {
          const at = text ? line.text.indexOf(text) : -1;
          const cursor = line.from + (at >= 0 ? at : 0);
          effects.push(EditorView.scrollIntoView(cursor, {y: "center"}));
          view.dispatch({effects, selection: {anchor: cursor}});
          view.focus();
          return;
        }
      }
      view.dispatch({effects});
    },
  };
}
