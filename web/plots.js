// The page's figures: the flux map (and the map of a flux difference) with
// axes in cm, a colour bar in the flux's unit and the two radii; the radial
// profile, the convergence history and the what-if trace; and the CSV behind
// each.  Each figure is one drawing (figure.js) headed by the lines its
// caller gives (the deck and its KEFF), so that its PNG and SVG downloads
// carry them; the page shows it on a canvas.
import {Figure, fitSize, paint, textWidth, toPng, toSvg} from "./figure.js";

// viridis, sampled at nine even steps: perceptually uniform, legible in grey
// and to the common colour-vision deficiencies.
const VIRIDIS = [[68, 1, 84], [71, 44, 122], [59, 81, 139], [44, 113, 142], [33, 144, 141],
                 [39, 173, 129], [92, 200, 99], [170, 220, 50], [253, 231, 37]];
// Blue - white - orange for differences (after ColorBrewer's PuOr, safe for
// red-green deficiencies).
const DIVERGING = [[45, 0, 75], [84, 39, 136], [128, 115, 172], [178, 171, 210], [247, 247, 247],
                   [253, 184, 99], [224, 130, 20], [179, 88, 6], [127, 59, 8]];

function ramp(stops, t) {
  if (!(t >= 0)) t = 0;
  if (t > 1) t = 1;
  const x = t * (stops.length - 1), i = Math.min(Math.floor(x), stops.length - 2), f = x - i;
  return stops[i].map((c, k) => Math.round(c + f * (stops[i + 1][k] - c)));
}

// Round steps for an axis from lo to hi, about n of them.
function ticks(lo, hi, n) {
  const span = hi - lo;
  if (!(span > 0) || !Number.isFinite(span)) return [lo];
  const raw = span / n, mag = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * mag).find((s) => s >= raw);
  const out = [];
  for (let v = Math.ceil(lo / step) * step; v <= hi + step * 1e-9; v += step) out.push(+v.toPrecision(12));
  return out;
}

export const fmt = (v, digits = 3) => (Number.isFinite(v) ? v.toExponential(digits) : String(v));

// ------------------------------------------------------------ shared parts

const INK = "#222";
const SUPERSCRIPT = {"-": "⁻", 0: "⁰", 1: "¹", 2: "²", 3: "³", 4: "⁴", 5: "⁵", 6: "⁶", 7: "⁷", 8: "⁸", 9: "⁹"};
const tenTo = (p) => "10" + String(p).split("").map((c) => SUPERSCRIPT[c]).join("");

// Tick labels for values of any size: a power of ten taken out of them all
// (told in the axis label, "× 10¹⁴") and as many decimals as the step needs.
function scaledLabels(values) {
  const big = Math.max(...values.map(Math.abs).filter(Number.isFinite), 0);
  const p = big > 0 ? Math.floor(Math.log10(big)) : 0;
  const power = Math.abs(p) >= 3 ? p : 0;
  const scaled = values.map((v) => v / 10 ** power);
  const step = scaled.length > 1 ? Math.abs(scaled[1] - scaled[0]) : 1;
  const decimals = step > 0 ? Math.max(0, Math.min(6, Math.ceil(-Math.log10(step) - 1e-9))) : 0;
  return {power, labels: scaled.map((v) => (Object.is(+v.toFixed(decimals), -0) ? 0 : v).toFixed(decimals))};
}
const withPower = (label, unit, power) =>
  power ? `${label}, × ${tenTo(power)} ${unit}` : `${label}, ${unit}`;

// The figure's heading: its lines at the top, the first in bold, each
// shrunk to the figure's width when it is long.  Returns where it ends.
const HEAD_LINE = 17;
function heading(fig, lines) {
  lines.forEach((text, k) => {
    const weight = k ? "normal" : "bold";
    fig.text(8, 5 + k * HEAD_LINE, text, {size: fitSize(text, fig.w - 16, k ? 12 : 13, weight), weight, baseline: "top"});
  });
  return 8 + lines.length * HEAD_LINE;
}

// A key: a short line in each style and its text, in rows from (x, y),
// an item going to the next row where it would pass the figure's right
// edge.  Returns the height of the rows.
const KEY_ROW = 15;
function key(fig, x, y, items) {
  let at = x, row = 0;
  for (const {stroke, dash, width = 1.5, text} of items) {
    const w = 27 + textWidth(text, 11);
    if (at > x && at + w > fig.w - 8) { at = x; ++row; }
    const cy = y + row * KEY_ROW;
    fig.line([[at, cy], [at + 22, cy]], {stroke, dash, width});
    fig.text(at + 27, cy, text, {size: 11, baseline: "middle"});
    at += w + 14;
  }
  return (row + 1) * KEY_ROW;
}

// An axis on [lo, hi] with round ticks; widen: the axis itself widened to
// the round ticks either side of the data (a value axis), else it spans the
// data alone (iterations, distances).
function linearAxis(lo, hi, n = 5, widen = true) {
  if (!Number.isFinite(lo) || !Number.isFinite(hi)) { lo = 0; hi = 1; }
  if (!(hi > lo)) { const d = Math.abs(lo) * 0.01 || 1; lo -= d; hi += d; }
  const t = ticks(lo, hi, n), step = t.length > 1 ? t[1] - t[0] : hi - lo;
  if (!widen) return {lo, hi, ticks: t, at: (v) => (v - lo) / (hi - lo)};
  if (t[0] > lo) t.unshift(+(t[0] - step).toPrecision(12));
  if (t[t.length - 1] < hi) t.push(+(t[t.length - 1] + step).toPrecision(12));
  lo = t[0]; hi = t[t.length - 1];
  return {lo, hi, ticks: t, at: (v) => (v - lo) / (hi - lo)};
}
// A logarithmic axis over whole decades; a tick every decade, or every
// other one when there are many.
function logAxis(lo, hi) {
  if (!(lo > 0) || !(hi > 0)) { lo = 1e-8; hi = 1; }
  const a = Math.floor(Math.log10(lo)), b = Math.max(Math.ceil(Math.log10(hi)), a + 1);
  const every = b - a > 8 ? 2 : 1, t = [];
  for (let p = b; p >= a; p -= every) t.unshift(p);
  return {lo: 10 ** a, hi: 10 ** b, ticks: t.map((p) => 10 ** p), labels: t.map((p) => `1e${p}`),
          at: (v) => (Math.log10(v) - a) / (b - a)};
}

// A plot frame in the box {x, y, w, h}: the x axis below, y at the left, y2
// (optional) at the right, each with its ticks, tick labels and label.
// Returns the maps from values to pixels.
function frame(fig, box, x, y, y2 = null) {
  const px = (v) => box.x + x.at(v) * box.w, py = (v) => box.y + box.h - y.at(v) * box.h;
  const py2 = y2 ? (v) => box.y + box.h - y2.at(v) * box.h : null;
  for (const t of y.ticks) fig.line([[box.x, py(t)], [box.x + box.w, py(t)]], {stroke: "#e4e4e4"});
  fig.rect(box.x, box.y, box.w, box.h, {stroke: INK});
  x.ticks.forEach((t, k) => {
    fig.line([[px(t), box.y + box.h], [px(t), box.y + box.h + 5]], {stroke: INK});
    fig.text(px(t), box.y + box.h + 7, x.labels[k], {size: 11, align: "center", baseline: "top"});
  });
  fig.text(box.x + box.w / 2, box.y + box.h + 22, x.label, {size: 12, align: "center", baseline: "top"});
  const side = (axis, map, right) => {
    const x0 = right ? box.x + box.w : box.x, dir = right ? 1 : -1;
    axis.ticks.forEach((t, k) => {
      fig.line([[x0, map(t)], [x0 + 5 * dir, map(t)]], {stroke: INK});
      fig.text(x0 + 7 * dir, map(t), axis.labels[k], {size: 11, align: right ? "left" : "right", baseline: "middle"});
    });
    const widest = Math.max(0, ...axis.labels.map((s) => textWidth(s, 11)));
    const at = x0 + dir * (7 + widest + 6);
    fig.text(at + (right ? 12 : 0), box.y + box.h / 2, axis.label,
             {size: fitSize(axis.label, box.h, 12), align: "center", rotate: right ? 90 : -90});
  };
  side(y, py, false);
  if (y2) side(y2, py2, true);
  return {px, py, py2};
}
// Room at the left of a plot for the labels of an axis and its label.
const room = (axis) => 7 + Math.max(0, ...axis.labels.map((s) => textWidth(s, 11))) + 6 + 16;

// The figure last drawn in each element, for its downloads.
const drawn = new WeakMap();
export const figureOf = (el) => drawn.get(el) || null;
export {toPng, toSvg};

// Shows `fig` in `canvas` at two device pixels per CSS pixel at least:
// sharp on a dense screen and on paper (a printed page takes the canvas as
// it is, at about 190 dots per inch then).
function show(canvas, fig) {
  paint(canvas, fig, Math.max(2, Math.ceil(window.devicePixelRatio || 1)));
  canvas.style.width = `${fig.w}px`;
  drawn.set(canvas, fig);
}
// A figure in a box of the page (a canvas made in it); destroy() empties it.
function showIn(el, fig) {
  el.innerHTML = "";
  const canvas = document.createElement("canvas");
  el.append(canvas);
  show(canvas, fig);
  drawn.set(el, fig);
  return {destroy() { el.innerHTML = ""; drawn.delete(el); }};
}

const width = (el) => Math.max(260, Math.min(440, (el.parentElement || el).clientWidth || 420));

// ------------------------------------------------------------------- maps

const M = {left: 52, right: 12};
const MAP_W = 440;

// The figure of a map of `values` (node (I, J) at values[(J-1)*N + I-1],
// north up) with axes in cm, the radii, the outside region hatched and a
// colour bar below; headed by `head` (lines of text).  diverging: a scale
// symmetric about zero.  Returns {fig, text}, text a one-line description.
export function mapFigure(r, values, {diverging = false, unit = "n/(cm²·s)", quantity = "flux", head = []} = {}) {
  const N = r.nmesh, side = r.deck.side, size = MAP_W - M.left - M.right;
  const probe = new Figure(MAP_W, 0), top = heading(probe, head) + 8;
  // An NMESH of 0 or less sets up no node: the run completes, with nothing
  // to draw.
  if (!(N >= 1)) {
    const fig = new Figure(MAP_W, top + 60);
    heading(fig, head);
    const text = `NMESH ${r.deck.nmesh ?? N}: no node, no ${quantity} to map`;
    fig.text(MAP_W / 2, top + 30, text, {size: 14, align: "center", baseline: "middle"});
    return {fig, text};
  }
  const barY = top + size + 40;
  const fig = new Figure(MAP_W, barY + 14 + 5 + 13 + 4 + 15 + 6);
  heading(fig, head);
  let lo = Infinity, hi = -Infinity, peak = null;
  for (let k = 0; k < values.length; ++k) {
    const v = values[k];
    if (r.materialClass[k] === 0 || !Number.isFinite(v)) continue;
    if (v < lo) lo = v;
    if (v > hi) { hi = v; peak = k; }
  }
  if (!(lo <= hi)) { lo = 0; hi = 0; }
  if (diverging) { const a = Math.max(Math.abs(lo), Math.abs(hi)); lo = -a; hi = a; }
  else lo = Math.min(0, lo);
  const stops = diverging ? DIVERGING : VIRIDIS;
  // The cells, rows from the north; the nodes outside the reflector hatched
  // (not flux, so not a colour of the scale), a value that is no number in
  // magenta.
  const rgb = new Uint8Array(3 * N * N), hatched = new Uint8Array(N * N);
  let outside = 0;
  for (let J = 1; J <= N; ++J)
    for (let I = 1; I <= N; ++I) {
      const k = (J - 1) * N + (I - 1), cell = (N - J) * N + (I - 1), v = values[k];
      if (r.materialClass[k] === 0) { hatched[cell] = 1; ++outside; continue; }
      rgb.set(Number.isFinite(v) ? ramp(stops, hi > lo ? (v - lo) / (hi - lo) : 0.5) : [255, 0, 255], 3 * cell);
    }
  fig.cells(M.left, top, size, N, rgb, hatched);
  // Axes in cm from the south-west corner of the region.
  const px = (x) => M.left + (x / side) * size, py = (y) => top + size - (y / side) * size;
  fig.rect(M.left, top, size, size, {stroke: INK});
  for (const t of ticks(0, side, 5)) {
    fig.line([[px(t), top + size], [px(t), top + size + 5]], {stroke: INK});
    fig.text(px(t), top + size + 7, t, {align: "center", baseline: "top"});
    fig.line([[M.left - 5, py(t)], [M.left, py(t)]], {stroke: INK});
    fig.text(M.left - 7, py(t), t, {align: "right", baseline: "middle"});
  }
  fig.text(M.left + size / 2, top + size + 22, "x (cm)", {align: "center", baseline: "top"});
  fig.text(16, top + size / 2, "y (cm)", {align: "center", rotate: -90});
  // The radii: core solid, reflector dashed, white over a dark edge.
  const clip = {x: M.left, y: top, w: size, h: size};
  for (const [radius, dash] of [[r.deck.rcore, []], [r.deck.rrefl, [6, 4]]]) {
    if (!(radius > 0) || !Number.isFinite(radius)) continue;
    for (const [stroke, w] of [["#000", 3.5], ["#fff", 1.8]])
      fig.circle(px(side / 2), py(side / 2), (radius / side) * size, {stroke, width: w, dash, clip});
  }
  // The colour bar: its ticks in the flux's unit (a power of ten taken out)
  // and its label below them.
  fig.ramp(M.left, barY, size, 12, stops);
  fig.rect(M.left, barY, size, 12, {stroke: INK});
  const bar = ticks(lo, hi, 5), {power, labels} = scaledLabels(bar);
  const bx = (v) => M.left + (hi > lo ? (v - lo) / (hi - lo) : 0.5) * size;
  bar.forEach((t, k) => {
    fig.line([[bx(t), barY + 12], [bx(t), barY + 17]], {stroke: INK});
    fig.text(bx(t), barY + 19, labels[k], {size: 11, align: "center", baseline: "top"});
  });
  const label = withPower(quantity, unit, power);
  fig.text(M.left + size / 2, barY + 36, label, {size: fitSize(label, size, 12), align: "center", baseline: "top"});
  const at = peak === null ? "" : ` at x = ${r.x[peak % N].toFixed(1)} cm, y = ${r.x[Math.floor(peak / N)].toFixed(1)} cm`;
  const text = `Map of the ${quantity} on the ${N} × ${N} mesh of a square ${side} cm on a side: ` +
    `from ${fmt(lo)} to ${fmt(hi)} ${unit}${diverging ? "" : ", highest" + at}; ` +
    `${outside} nodes outside the reflector (hatched); core radius ${r.deck.rcore} cm (solid circle), ` +
    `reflector outer radius ${r.deck.rrefl} cm (dashed circle).`;
  return {fig, text};
}

// Draws the map on `canvas` (see mapFigure); returns its description.
export function drawMap(canvas, r, values, options = {}) {
  const {fig, text} = mapFigure(r, values, options);
  show(canvas, fig);
  return text;
}

// Every node's distance from the centre and flux, out to a little beyond the
// reflector (two mesh pitches), nearest first.
export function profilePoints(r) {
  const N = r.nmesh, half = r.deck.side / 2, pts = [];
  const reach = Math.min(Math.max(r.deck.rrefl, r.deck.rcore) + 2 * r.delta, half * Math.SQRT2);
  for (let J = 1; J <= N; ++J)
    for (let I = 1; I <= N; ++I) {
      const x = r.x[I - 1] - half, y = r.x[J - 1] - half, d = Math.hypot(x, y);
      const v = r.flux[(J - 1) * N + (I - 1)];
      if (d <= reach && Number.isFinite(v)) pts.push([d, v]);
    }
  return {pts: pts.sort((a, b) => a[0] - b[0]), reach};
}

// -------------------------------------------------------------- line plots

const PLOT_H = 250, TRACE_H = 210;

// A figure for a plot of height h, with the heading and a key of its lines
// (none: null) above it; returns it and where the plot begins.
function plotFigure(w, head, keyItems, h = PLOT_H) {
  const probe = new Figure(w, 0), below = heading(probe, head);
  const top = below + (keyItems ? key(probe, 12, below + 8, keyItems) + 5 : 4);
  const fig = new Figure(w, top + h + 42);
  heading(fig, head);
  if (keyItems) key(fig, 12, below + 8, keyItems);
  return {fig, top};
}

const CORE = "#3b518b";
export function profileFigure(r, w = 440, head = []) {
  const {pts, reach} = profilePoints(r);
  const radii = [[r.deck.rcore, [], "core radius"], [r.deck.rrefl, [6, 4], "reflector radius"]]
    .filter(([rad]) => Number.isFinite(rad));
  const {fig, top} = plotFigure(w, head, radii.map(([rad, dash, what]) =>
    ({stroke: "#333", dash, text: `${what} ${rad} cm`})));
  const x = linearAxis(0, Number.isFinite(reach) && reach > 0 ? reach : 1, 5, false);
  x.labels = x.ticks.map(String);
  x.label = "distance from the centre (cm)";
  const ys = pts.map((p) => p[1]);
  const y = linearAxis(Math.min(0, ...ys), Math.max(0, ...ys));
  const s = scaledLabels(y.ticks);
  y.labels = s.labels;
  y.label = withPower("flux", "n/(cm²·s)", s.power);
  const left = 8 + room(y), box = {x: left, y: top, w: w - left - 14, h: PLOT_H};
  const {px, py} = frame(fig, box, x, y);
  const clip = {x: box.x, y: box.y, w: box.w, h: box.h};
  for (const [rad, dash] of radii)
    fig.line([[px(rad), box.y], [px(rad), box.y + box.h]], {stroke: "#333", width: 1.5, dash, clip});
  fig.dots(pts.map(([d, v]) => [px(d), py(v)]), 2, CORE, {clip});
  return fig;
}

export function drawProfile(el, r, head = []) {
  return showIn(el, profileFigure(r, width(el), head));
}

export function convergenceFigure(r, w = 440, head = []) {
  const n = r.history.length, dk = [], sw = [];
  for (const step of r.history) {
    dk.push(step.dkeff > 0 && Number.isFinite(step.dkeff) ? [step.iext, step.dkeff] : null);
    sw.push([step.iext, step.sweeps]);
  }
  const {fig, top} = plotFigure(w, head, [{stroke: "#b35806", text: "|ΔKEFF| (left)"},
                                          {stroke: CORE, dash: [5, 3], text: "sweeps (right)"}]);
  const x = linearAxis(n ? r.history[0].iext : 0, n ? r.history[n - 1].iext : 1, 5, false);
  x.labels = x.ticks.map(String);
  x.label = "outer iteration";
  const shown = dk.filter(Boolean).map((p) => p[1]);
  const y = logAxis(Math.min(...shown), Math.max(...shown));
  y.label = "|ΔKEFF| (no unit)";
  const y2 = linearAxis(0, Math.max(1, ...sw.map((p) => p[1])));
  y2.labels = y2.ticks.map((t) => String(t));
  y2.label = "sweeps of the inner solve";
  const left = 8 + room(y), right = 8 + room(y2);
  const box = {x: left, y: top, w: w - left - right, h: PLOT_H};
  const {px, py, py2} = frame(fig, box, x, y, y2);
  const clip = {x: box.x, y: box.y, w: box.w, h: box.h};
  const dkPts = dk.map((p) => (p ? [px(p[0]), py(p[1])] : null)), swPts = sw.map(([i, s]) => [px(i), py2(s)]);
  fig.line(dkPts, {stroke: "#b35806", width: 1.5, clip});
  fig.line(swPts, {stroke: CORE, width: 1.5, dash: [5, 3], clip});
  if (n < 60) {
    fig.dots(dkPts.filter(Boolean), 2.5, "#b35806", {clip});
    fig.dots(swPts, 2.5, CORE, {clip});
  }
  return fig;
}

export function drawConvergence(el, r, head = []) {
  return showIn(el, convergenceFigure(r, width(el), head));
}

// KEFF against the value a slider moved, one point per run.
export function traceFigure(label, points, w = 440, head = []) {
  const pts = [...points].sort((a, b) => a[0] - b[0]);
  const {fig, top} = plotFigure(w, head, null, TRACE_H);
  const xs = pts.map((p) => p[0]), ks = pts.map((p) => p[1]).filter(Number.isFinite);
  const x = linearAxis(Math.min(...xs), Math.max(...xs), 5, false);
  x.labels = x.ticks.map(String);
  x.label = label;
  const y = linearAxis(Math.min(...ks), Math.max(...ks), 4);
  const step = y.ticks.length > 1 ? y.ticks[1] - y.ticks[0] : 1;
  y.labels = y.ticks.map((t) => t.toFixed(Math.max(0, Math.min(9, Math.ceil(-Math.log10(step) - 1e-9)))));
  y.label = "KEFF (no unit)";
  const left = 8 + room(y), box = {x: left, y: top, w: w - left - 14, h: TRACE_H};
  const {px, py} = frame(fig, box, x, y);
  const line = pts.filter((p) => Number.isFinite(p[1])).map(([v, k]) => [px(v), py(k)]);
  fig.line(line, {stroke: "#21908d", width: 1.5});
  fig.dots(line, 3, "#21908d");
  return fig;
}

export function drawTrace(el, label, points, head = []) {
  return showIn(el, traceFigure(label, points, width(el), head));
}

// CSV texts behind the figures.
export function mapCsv(r, values, column) {
  const N = r.nmesh, rows = [`I,J,x (cm),y (cm),material class,${column}`];
  for (let J = 1; J <= N; ++J)
    for (let I = 1; I <= N; ++I) {
      const k = (J - 1) * N + (I - 1);
      rows.push(`${I},${J},${r.x[I - 1]},${r.x[J - 1]},${r.materialClass[k]},${values[k]}`);
    }
  return rows.join("\n") + "\n";
}
export function profileCsv(r) {
  return "distance from the centre (cm),flux (n/(cm2.s))\n" +
    profilePoints(r).pts.map((p) => `${p[0]},${p[1]}`).join("\n") + "\n";
}
export function convergenceCsv(r) {
  return "outer iteration,KEFF,|dKEFF|,sweeps,capped,largest change\n" +
    r.history.map((h) => `${h.iext},${h.keff},${h.dkeff},${h.sweeps},${h.capped},${h.errmax}`).join("\n") + "\n";
}
