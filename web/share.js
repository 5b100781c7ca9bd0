// The deck's address, its keeping across reloads, and deck files in and out.
//
// The address.  The page's URL ends in a fragment that holds the deck text:
// "#v1." and then the text's UTF-8 bytes compressed (raw deflate) and written
// in base64url (the URL-safe alphabet, no padding).  Copied, the address
// opens the page on the same deck.  "v1." names this form, so that another
// can be read beside it later.  The fragment follows the deck once the
// typing pauses, in place (history.replaceState): Back does not step through
// keystrokes.  A fragment is read with care, since anyone can write one: not
// base64url, not deflate, more bytes than the deck size limit once
// inflated (the inflating stops there), or not UTF-8, it is refused with a
// plain reason.
//
// The keeping.  The deck, where it came from and the address written for it
// go to localStorage, so that a reload opens the deck again.  A fragment the
// page did not write itself (a link opened) wins over the stored deck, which
// wins over the default example.  A deck from a link is kept once it is
// edited (opening a link does not drop the deck kept from before).  Without
// storage (refused, or full) the page works on and says once that it cannot
// keep the deck.
//
// Files.  A deck file opened is read as UTF-8 text (a byte order mark kept),
// held to the deck size limit before it is read; the deck is saved as
// core.dat, its text's UTF-8 bytes with its line ends as the text has them.

// The fragment's form: this prefix, then base64url of the deflated bytes.
export const FORM = "v1.";
// The longest fragment the page writes.  Chromium takes addresses of up to
// 2 MiB, and mail and chat programs cut much shorter ones; a deck whose
// fragment would be longer goes from hand to hand as a file.  (Decks of
// every node of a 100 x 100 mesh compress to a few tens of KiB.)
export const MAX_ADDRESS = 1 << 20;
// Milliseconds the typing pauses before the address and the kept deck follow.
export const PAUSE = 300;
const KEY = "core2d.deck";

// A deck the page refuses, with the reason in words for the page to show.
export class ShareError extends Error {}

const utf8 = new TextEncoder();
const strictUtf8 = new TextDecoder("utf-8", {fatal: true, ignoreBOM: true});
const lenientUtf8 = new TextDecoder("utf-8", {ignoreBOM: true});

export const byteLength = (text) => utf8.encode(text).length;
const sizeText = (n) => `${n} bytes` + (n % 1048576 === 0 ? ` (${n / 1048576} MiB)` : "");

export function toBase64url(bytes) {
  let bin = "";
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(bin).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function fromBase64url(s) {
  // Length 4k+1 is no base64 at all (six bits cannot end a byte).
  if (!/^[A-Za-z0-9_-]*$/.test(s) || s.length % 4 === 1) throw new ShareError("it is not base64url text");
  const bin = atob(s.replace(/-/g, "+").replace(/_/g, "/"));
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

// The bytes a stream gives, at most `limit` of them: past it the stream is
// cancelled (a small fragment may inflate to gigabytes) and null returned.
async function readAtMost(stream, limit) {
  const reader = stream.getReader();
  const chunks = [];
  let n = 0;
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    n += value.length;
    if (n > limit) {
      reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(value);
  }
  const out = new Uint8Array(n);
  let at = 0;
  for (const c of chunks) { out.set(c, at); at += c.length; }
  return out;
}

// The fragment (without "#") for a deck text, or for its UTF-8 bytes, and
// the deck's name (its file's, "small-core.dat"), which follows the data
// after a dot, URI-encoded: the page that opens the link names the deck so.
export async function encodeDeck(deck, name = "") {
  const bytes = typeof deck === "string" ? utf8.encode(deck) : deck;
  const packed = await readAtMost(new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate-raw")), Infinity);
  return FORM + toBase64url(packed) + (name ? "." + encodeURIComponent(name) : "");
}

// The deck's name a fragment carries ("" for none, or one that does not
// read): at most 200 characters of it.
export function deckName(code) {
  const dot = code.indexOf(".", FORM.length);
  if (!code.startsWith(FORM) || dot < 0) return "";
  try {
    return decodeURIComponent(code.slice(dot + 1)).replace(/[\u0000-\u001f]/g, "").slice(0, 200);
  } catch (err) {
    return "";
  }
}

// The deck text a fragment (without "#") holds, of at most `limit` bytes;
// a ShareError says why there is none.
export async function decodeDeck(code, limit) {
  if (!code.startsWith(FORM)) {
    const dot = code.indexOf(".");
    throw new ShareError(dot > 0 && dot <= 8 && /^v\d+$/.test(code.slice(0, dot))
      ? `it is in the form ${code.slice(0, dot + 1)}, which this page does not read`
      : `it does not start with ${FORM}`);
  }
  const end = code.indexOf(".", FORM.length);
  const data = code.slice(FORM.length, end < 0 ? code.length : end);
  // Deflate adds at most 5 bytes to each block of up to 65535 stored bytes:
  // a longer fragment inflates past the limit whatever it holds.
  if (data.length > ((limit + 5 * Math.ceil(limit / 65535) + 64) * 4) / 3) {
    throw new ShareError(`the deck it holds is longer than the deck size limit of ${sizeText(limit)}`);
  }
  const packed = fromBase64url(data);
  let bytes;
  try {
    bytes = await readAtMost(new Blob([packed]).stream().pipeThrough(new DecompressionStream("deflate-raw")), limit);
  } catch (err) {
    throw new ShareError("its bytes are not a compressed deck (raw deflate)");
  }
  if (!bytes) throw new ShareError(`the deck it holds is longer than the deck size limit of ${sizeText(limit)}`);
  try {
    return strictUtf8.decode(bytes);
  } catch (err) {
    throw new ShareError("the deck it holds is not UTF-8 text");
  }
}

// A deck file's text: refused unread past `limit` bytes.  Bytes that are not
// UTF-8 read as U+FFFD (as the deck check and the run read such a text).
export async function readDeckFile(file, limit) {
  if (file.size > limit) {
    throw new ShareError(`${file.name} holds ${sizeText(file.size)}, more than the deck size limit of ${sizeText(limit)}`);
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  // A picture, an archive or a program holds NUL bytes; a deck never does.
  if (bytes.includes(0)) throw new ShareError(`${file.name} is not a text file (it holds NUL bytes), so not a deck`);
  return lenientUtf8.decode(bytes);
}

// The deck as core.dat holds it: the text's UTF-8 bytes.
export const deckBlob = (text) => new Blob([utf8.encode(text)], {type: "application/octet-stream"});

// ------------------------------------------------------------ the keeping
// A record: {source, text, address}.  source: {kind: "example", name},
// {kind: "link", base} or {kind: "file", name, base}, base the deck as it
// came (the page's Revert goes back to it); address: the fragment written
// for the deck (which a reload finds in the URL), "" for none.
export function storageOf(win) {
  try {
    return win.localStorage || null;
  } catch (err) {
    return null;  // refused (the browser's settings, a sandboxed frame)
  }
}

export function readKept(store) {
  try {
    const r = JSON.parse(store.getItem(KEY));
    const ok = r && r.version === 1 && typeof r.text === "string" && typeof r.address === "string" &&
      r.source && ["example", "link", "file"].includes(r.source.kind) &&
      (r.source.kind === "link" || typeof r.source.name === "string") &&
      (r.source.kind === "example" || typeof r.source.base === "string");
    return ok ? {source: r.source, text: r.text, address: r.address} : null;
  } catch (err) {
    return null;
  }
}

export function keep(store, record) {
  try {
    store.setItem(KEY, JSON.stringify({version: 1, ...record}));
    return true;
  } catch (err) {
    return false;  // full, or refused
  }
}

// The deck the page opens on, from the fragment `code` (without "#") and
// the kept record: {text, source, from: "link" | "kept", refused} or, when
// neither gives one, {refused} alone (the default example).  refused: why
// the fragment gave no deck ("" when it did or there is none).  A fragment
// the page wrote for the kept deck is the page's own reload: the kept deck
// (perhaps newer than the fragment, when the reload came within a pause) with
// its source.  A fragment that gives no deck leaves the kept deck to open:
// a broken link does not cost the work kept from before.
export async function openingDeck(code, kept, limit) {
  const fits = kept && byteLength(kept.text) <= limit;
  if (code && fits && kept.address === code) return {text: kept.text, source: kept.source, from: "kept", refused: ""};
  let refused = "";
  if (code) {
    try {
      const text = await decodeDeck(code, limit);
      return {text, source: {kind: "link", base: text, name: deckName(code)}, from: "link", refused};
    } catch (err) {
      if (!(err instanceof ShareError)) throw err;
      refused = err.message;
    }
  }
  return fits ? {text: kept.text, source: kept.source, from: "kept", refused} : {refused};
}

// ------------------------------------------------------------ the page's side
// Ties the address, the keeping and the file controls to the page.
//   editor: the deck editor (text, doc, same(doc))
//   limit: a promise of the deck size limit in bytes (the library's)
//   current(): {source, edited, name}: where the deck shown came from,
//     whether it was edited since, and its name for the address
//   openFile(text, name): loads a deck read from a file (the page asks
//     first when it would drop edits or results)
//   openLink(text): the same for a deck from a fragment typed or pasted into
//     the address bar of the open page
//   note: the element that says where the deck came from and what went wrong
//   fileInput, saveButton: the file control and the button that saves core.dat
// Returns {opening(), changed(), say(text, isError)}: opening() gives the
// deck to open on (openingDeck's answer), changed() is called on each change
// of the deck text or its source.
export function shareDeck({editor, limit, current, openFile, openLink, note, fileInput, saveButton, win = window}) {
  const store = storageOf(win);
  let timer = 0, updates = 0, written = null, keepFailed = false, tooLong = false, saved = "";
  // The deck text last kept (or found not to need keeping); undefined until
  // the page has a deck, when there is nothing to keep.
  let keptDoc;

  function say(text, isError = false) {
    note.textContent = text;
    note.hidden = !text;
    note.classList.toggle("error", isError);
  }

  const fragment = () => win.location.hash.replace(/^#/, "");
  function setAddress(code) {
    written = code;
    const url = win.location.pathname + win.location.search + (code ? "#" + code : "");
    win.history.replaceState(win.history.state, "", url);
  }

  async function update() {
    const seq = ++updates, doc = editor.doc, text = editor.text, {source, edited, name} = current();
    const max = await limit;
    const bytes = utf8.encode(text), size = bytes.length;
    const code = size <= max ? await encodeDeck(bytes, name) : "";
    if (seq !== updates || !editor.same(doc)) return;  // changed since: a newer update follows
    if (code && code.length <= MAX_ADDRESS) {
      setAddress(code);
      if (tooLong) say("");
      tooLong = false;
    } else {
      setAddress("");
      tooLong = true;
      say(size > max
        ? `This deck is longer than the deck size limit of ${sizeText(max)}: the address does not hold it, and a run stops at the limit.`
        : "This deck is too long for the page's address: to pass it on, save it as core.dat.");
    }
    keepDeck(doc, text, source, edited);
  }
  function keepDeck(doc, text, source, edited) {
    keptDoc = doc;
    // A deck from a link, as it came, stays in its link.
    if (source.kind === "link" && !edited) return;
    if (store && keep(store, {source, text, address: written || ""})) return;
    // Said once, and not of an example as it comes (nothing is lost).
    if (keepFailed || (source.kind === "example" && !edited)) return;
    keepFailed = true;
    say("The browser does not let the page keep this deck for a reload (its storage is full or refused): save it as core.dat to keep it.", true);
  }

  function changed() {
    if (keptDoc === undefined) keptDoc = null;
    clearTimeout(timer);
    timer = setTimeout(update, PAUSE);
  }

  // Leaving with a change not yet kept (within the pause, or while its
  // address is being made): the deck is kept now; the address written last
  // still names the kept record, so the reload finds the newer text.
  win.addEventListener("pagehide", () => {
    if (keptDoc === undefined || editor.same(keptDoc)) return;
    clearTimeout(timer);
    const {source, edited} = current();
    keepDeck(editor.doc, editor.text, source, edited);
  });

  // A fragment typed or pasted into the address bar of the open page (the
  // page does not load again for it).
  win.addEventListener("hashchange", async () => {
    const code = fragment();
    if (!code || code === written) return;
    try {
      const text = await decodeDeck(code, await limit);
      if (!(await openLink(text, deckName(code)))) setAddress(written);
    } catch (err) {
      if (!(err instanceof ShareError)) throw err;
      setAddress(written);
      say(`The address holds no deck this page can read: ${err.message}. The deck shown stays.`, true);
    }
  });

  fileInput.addEventListener("change", async () => {
    const file = fileInput.files[0];
    fileInput.value = "";  // the same file may be opened again
    if (!file) return;
    try {
      await openFile(await readDeckFile(file, await limit), file.name);
    } catch (err) {
      if (!(err instanceof ShareError)) throw err;
      say(`Not opened: ${err.message}.`, true);
    }
  });

  // The deck as it is, downloaded as core.dat.  The download starts after
  // the click returns: its bytes are let go at the next save.
  saveButton.addEventListener("click", () => {
    if (saved) URL.revokeObjectURL(saved);
    saved = URL.createObjectURL(deckBlob(editor.text));
    const a = win.document.createElement("a");
    a.download = "core.dat";
    a.href = saved;
    a.click();
  });

  return {
    say,
    changed,
    async opening() {
      return openingDeck(fragment(), store && readKept(store), await limit);
    },
  };
}
