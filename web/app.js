// The page: the deck editor, the Run and Stop buttons, the results and the
// plots; and window.core2d, the interface for tests and scripts:
//   await core2d.run(deckText, {video, maxOutputBytes, deckName, onProgress, onChecked})
//     -> the run as web/src/core2d_web.cpp hands it over: {keff, history, outputs:
//        {console, "core.out", "core.pla", "core.txt"}, flux, ...}, with
//        findings: [{line, kind, code, message}] (the deck check)
//   rejects, when the run stops, with an Error whose message is the stop's
//   report and which carries the stop's kind, file, line, record, value, text,
//   lineText and report, the outputs so far (outputs), the whole run (result)
//   and the findings; stopped is true when core2d.stop() ended it.
//   core2d.stop() ends every run: at its next sweep where the page is
//   cross-origin isolated (the rejection then carries the outputs so far),
//   otherwise (or when the run does not answer within a second) by
//   terminating its worker, without outputs.
//   await core2d.ready -> {methods, deckFields, nodeFields, defaults}: the
//   library's tables; core2d.methods() and the others give the same.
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
  function takeWorker() {
    const w = spare || newWorker();
    spare = newWorker();
    return w;
  }

  // Shared memory for the cancel flag, where the page may have it.
  function cancelFlag() {
    return self.crossOriginIsolated && typeof SharedArrayBuffer === "function"
      ? new Int32Array(new SharedArrayBuffer(4)) : null;
  }

  // Milliseconds a cancelled run has to answer before its worker is ended.
  const CANCEL_GRACE = 1000;

  function run(deckText, options) {
    const {onProgress, onChecked, ...runOptions} = Object.assign({video: false}, options);
    const w = takeWorker();
    return new Promise((resolve, reject) => {
      let findings = [];
      const job = {cancel: cancelFlag(), stopping: false, timer: 0};
      const finish = () => { clearTimeout(job.timer); running.delete(job); w.terminate(); };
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
          finish();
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
      w.postMessage({type: "run", deck: deckText, options: runOptions, cancel: job.cancel});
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
  window.core2d = {run, stop, ready, methods: table("methods"), deckFields: table("deckFields"),
                   nodeFields: table("nodeFields"), defaults: table("defaults")};
  spare = newWorker();
})();

// ------------------------------------------------------------------ the page
(function () {
  const $ = (id) => document.getElementById(id);
  const deck = $("deck"), gutter = $("gutter");
  let badLine = 0;

  function drawGutter() {
    const n = deck.value.split("\n").length;
    let html = "";
    for (let i = 1; i <= n; ++i) html += i === badLine ? `<span class="bad">${i}</span>\n` : `${i}\n`;
    gutter.innerHTML = html;
    gutter.scrollTop = deck.scrollTop;
  }
  deck.addEventListener("input", () => { badLine = 0; drawGutter(); });
  deck.addEventListener("scroll", () => { gutter.scrollTop = deck.scrollTop; });

  async function loadExamples() {
    const names = await (await fetch("examples/index.json")).json();
    const sel = $("example");
    for (const n of names) sel.add(new Option(n, n, false, n === "small-core.dat"));
    sel.onchange = () => loadExample(sel.value);
    await loadExample(sel.value);
  }
  async function loadExample(name) {
    deck.value = await (await fetch("examples/" + encodeURIComponent(name))).text();
    badLine = 0;
    drawGutter();
  }

  // A stopped run: the stop's kind and report, and the deck line it names
  // (as the run read it) marked in the editor.
  function showStop(err) {
    const box = $("deck-error");
    box.hidden = false;
    const line = err.line || 0;
    const where = line > 0 ? `${err.file} line ${line}` + (err.record ? `, record ${err.record}` : "") : err.file;
    box.textContent = (err.kind ? `[${err.kind}] ` : "") + (where ? `${where}: ` : "") + err.report +
      (line > 0 ? `\n  ${line}| ${err.lineText}` : "");
    badLine = err.file === deckName() ? line : 0;
    drawGutter();
    if (badLine > 0) {
      // Put the caret on the line and scroll it into view.
      const lines = deck.value.split("\n");
      let start = 0;
      for (let i = 0; i < badLine - 1 && i < lines.length; ++i) start += lines[i].length + 1;
      deck.focus();
      deck.setSelectionRange(start, start + (lines[badLine - 1] || "").length);
      deck.scrollTop = Math.max(0, (badLine - 5) * 17.5);
    }
  }

  function showFindings(checked) {
    const list = $("findings");
    list.innerHTML = "";
    list.hidden = !checked.findings.length;
    for (const f of checked.findings) {
      const li = document.createElement("li");
      li.textContent = (f.line ? `line ${f.line}: ` : "") + `${f.kind} [${f.code}]: ${f.message}`;
      li.className = f.kind;
      list.appendChild(li);
    }
  }

  const fmtKeff = (k) => Number.isFinite(k) ? k.toFixed(9) : String(k);
  const fmtE = (v) => Number.isFinite(v) ? v.toExponential(2) : String(v);

  // The library's tables, once the first worker has loaded the module.
  let tables = null;
  core2d.ready.then((t) => {
    tables = t;
    const budget = $("budget");
    if (budget.value === "") budget.value = t.defaults.maxOutputBytes / 1048576;
  });
  const deckName = () => (tables ? tables.defaults.deckName : "");
  // "METHOD 3 (SOR)", from the library's table of methods.
  function methodLabel(number) {
    const m = tables && tables.methods.find((x) => x.number === number);
    return `METHOD ${number}` + (m ? ` (${m.title})` : " (no inner method)");
  }

  function showProgress(p) {
    $("status").textContent = p.inner
      ? `outer iteration ${p.iext}, sweep ${p.sweeps} of its inner solve, largest change ${fmtE(p.errmax)}` +
        (p.iext > 1 ? `; KEFF ${fmtKeff(p.keff)}` : "")
      : `outer iteration ${p.iext} done in ${p.sweeps} sweeps; KEFF ${fmtKeff(p.keff)}`;
  }

  function runOptions() {
    const opts = {video: $("video").checked, onChecked: showFindings, onProgress: showProgress};
    const mib = Number($("budget").value);
    if ($("budget").value !== "" && mib >= 0) opts.maxOutputBytes = Math.round(mib * 1048576);
    return opts;
  }

  let busy = false;
  async function onRun() {
    if (busy) return;
    busy = true;
    $("run").disabled = true;
    $("stop").disabled = false;
    $("deck-error").hidden = true;
    $("findings").hidden = true;
    $("downloads").hidden = true;
    badLine = 0;
    drawGutter();
    $("status").textContent = "starting...";
    const started = performance.now();
    try {
      const r = await core2d.run(deck.value, runOptions());
      $("status").textContent = `done in ${((performance.now() - started) / 1000).toFixed(2)} s`;
      showResults(r);
    } catch (err) {
      $("status").textContent = err.stopped ? "stopped" : `the run stopped (${err.kind || "error"})`;
      if (!err.stopped || err.outputs) showStop(err);
      if (err.outputs) offerDownloads(err.outputs, "Outputs so far:");
    } finally {
      busy = false;
      $("run").disabled = false;
      $("stop").disabled = true;
    }
  }
  $("run").onclick = onRun;
  $("stop").onclick = () => core2d.stop();

  // Downloads keep every byte: one character of the output string is one byte.
  function setDownload(a, text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    if (a.href) URL.revokeObjectURL(a.href);
    a.href = URL.createObjectURL(new Blob([bytes], {type: "text/plain"}));
  }
  // A link for each output the run made, named as the run names it.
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

  let plots = [];
  function showResults(r) {
    $("results").hidden = false;
    $("keff").textContent = fmtKeff(r.keff);
    let summary = `${methodLabel(r.deck.method)}: ${r.outerIterations} outer iterations, ${r.innerSweeps} sweeps`;
    if (r.spectralRadius !== undefined) {
      summary += `; spectral radius ${r.spectralRadius.toFixed(6)}, optimal OMEGA ${r.optimalOmega.toFixed(6)}`;
    }
    $("summary").textContent = summary;
    const out = r.outputs["core.out"];
    const at = out.lastIndexOf("  External Iteration number");
    $("final-block").textContent = (at >= 0 ? out.slice(at) : out).replace(/\r\n/g, "\n");
    $("console").textContent = r.outputs.console.replace(/\r\n/g, "\n");
    offerDownloads(r.outputs, "Downloads:");
    for (const p of plots) p.destroy();
    plots = [];
    drawFluxMap(r);
    plots.push(drawProfile(r), drawConvergence(r));
  }

  // Blue (low) to red (high), through cyan, green and yellow.
  function colour(t) {
    const stops = [[48, 18, 140], [30, 120, 220], [40, 190, 150], [170, 220, 50], [250, 190, 40], [210, 40, 30]];
    if (!(t >= 0)) t = 0;
    if (t > 1) t = 1;
    const x = t * (stops.length - 1), i = Math.min(Math.floor(x), stops.length - 2), f = x - i;
    return stops[i].map((c, k) => Math.round(c + f * (stops[i + 1][k] - c)));
  }

  // The heat map: node (I, J) as a cell, north up; the two radii as circles.
  function drawFluxMap(r) {
    const cv = $("flux-map"), ctx = cv.getContext("2d");
    const N = r.nmesh, S = cv.width, d = r.deck;
    ctx.clearRect(0, 0, S, S);
    let max = 0;
    for (const v of r.flux) if (Number.isFinite(v) && v > max) max = v;
    const img = ctx.createImageData(N, N);
    for (let J = 1; J <= N; ++J)
      for (let I = 1; I <= N; ++I) {
        const v = r.flux[(J - 1) * N + (I - 1)];
        const c = Number.isFinite(v) ? colour(max > 0 ? v / max : 0) : [255, 255, 255];
        const p = 4 * ((N - J) * N + (I - 1));
        img.data[p] = c[0]; img.data[p + 1] = c[1]; img.data[p + 2] = c[2]; img.data[p + 3] = 255;
      }
    const tmp = document.createElement("canvas");
    tmp.width = N; tmp.height = N;
    tmp.getContext("2d").putImageData(img, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(tmp, 0, 0, S, S);
    const scale = S / d.side;
    ctx.strokeStyle = "white";
    ctx.lineWidth = 2;
    for (const [radius, dash] of [[d.rcore, []], [d.rrefl, [6, 4]]]) {
      if (!(radius > 0) || !Number.isFinite(radius)) continue;
      ctx.setLineDash(dash);
      ctx.beginPath();
      ctx.arc(S / 2, S / 2, radius * scale, 0, 2 * Math.PI);
      ctx.stroke();
    }
    ctx.setLineDash([]);
    const bar = document.createElement("canvas");
    bar.width = 200; bar.height = 12;
    const b = bar.getContext("2d");
    for (let x = 0; x < 200; ++x) { const c = colour(x / 199); b.fillStyle = `rgb(${c})`; b.fillRect(x, 0, 1, 12); }
    const sc = $("flux-scale");
    sc.innerHTML = "";
    sc.append("0", bar, max.toExponential(3));
  }

  function drawProfile(r) {
    // Node positions r.x (the same along x and y), measured from the centre.
    const N = r.nmesh, half = r.deck.side / 2, pts = [];
    for (let J = 1; J <= N; ++J)
      for (let I = 1; I <= N; ++I) {
        const x = r.x[I - 1] - half, y = r.x[J - 1] - half;
        const v = r.flux[(J - 1) * N + (I - 1)];
        if (Number.isFinite(v)) pts.push([Math.sqrt(x * x + y * y), v]);
      }
    pts.sort((a, b) => a[0] - b[0]);
    const radii = [r.deck.rcore, r.deck.rrefl];
    return new uPlot({
      width: 420, height: 300,
      scales: {x: {time: false}},
      axes: [{label: "distance from the centre (cm)"}, {label: "flux", size: 70,
              values: (u, v) => v.map((t) => t.toExponential(1))}],
      series: [{}, {label: "flux", stroke: "#1e64c8", paths: () => null, points: {show: true, size: 3, fill: "#1e64c8"}}],
      hooks: {draw: [(u) => {
        const c = u.ctx;
        c.save();
        c.strokeStyle = "#333";
        radii.forEach((rad, k) => {
          if (!Number.isFinite(rad)) return;
          const x = u.valToPos(rad, "x", true);
          c.setLineDash(k ? [6, 4] : []);
          c.beginPath(); c.moveTo(x, u.bbox.top); c.lineTo(x, u.bbox.top + u.bbox.height); c.stroke();
        });
        c.restore();
      }]},
    }, [pts.map((p) => p[0]), pts.map((p) => p[1])], $("profile"));
  }

  function drawConvergence(r) {
    const n = r.history.length, it = [], dk = [], sw = [];
    for (const step of r.history) {
      it.push(step.iext);
      dk.push(step.dkeff > 0 && Number.isFinite(step.dkeff) ? step.dkeff : null);
      sw.push(step.sweeps);
    }
    return new uPlot({
      width: 420, height: 300,
      scales: {x: {time: false}, y: {distr: 3}, sweeps: {}},
      axes: [{label: "outer iteration"},
             {label: "|ΔKEFF|", size: 60, values: (u, v) => v.map((t) => t == null ? "" : t.toExponential(0))},
             {scale: "sweeps", side: 1, label: "sweeps", grid: {show: false}}],
      series: [{}, {label: "|ΔKEFF|", stroke: "#c83c1e", points: {show: n < 60}},
               {label: "sweeps", scale: "sweeps", stroke: "#1e64c8", points: {show: n < 60}}],
    }, [it, dk, sw], $("convergence"));
  }

  loadExamples();
  drawGutter();
})();
