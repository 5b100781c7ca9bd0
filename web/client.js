// The client of the library's workers: runs, checks and stops, each a
// promise.  The entry module makes it window.core2d, the interface for tests
// and scripts:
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
//   await core2d.ready -> {methods, deckFields, nodeFields, resultFields, defaults, version}: the
//   library's tables; core2d.methods() and the others give the same.
//   core2d.editor.text: the deck in the editor (settable).
//   core2d.running(): the runs under way (a stopped one until its worker has
//   answered or been ended).

// A new client; its first spare worker is started at once.
export function createClient() {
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
  const client = {run, stop, check, ready, running: () => running.size, methods: table("methods"),
                  deckFields: table("deckFields"), nodeFields: table("nodeFields"),
                  resultFields: table("resultFields"), defaults: table("defaults"), version: table("version")};
  // A page opened from disk (file://) may not start a worker: the browser
  // refuses it (SecurityError).  The page then says so instead of running.
  try {
    spare = newWorker();
  } catch (err) {
    client.unavailable = err;
  }
  return client;
}
