"""The client (window.core2d): runs, checks and stops through the library's
workers, and what they hand over: the program's bytes, the structured stop,
the outputs so far, the library's tables.
"""
import hashlib
import json
import subprocess

import pytest

from web_helpers import (GOLDEN, ROOT, check_named_figures, mask_time, native_prefix, native_program,
    non_converging_deck, open_page, read_bytes_as_text, run_in_page, run_native, with_method)


GOLDEN_CASES = [
    ("small-jacobi", "small-core.dat", "1"),
    ("small-gseid", "small-core.dat", "2"),
    ("small-sor", "small-core.dat", "3"),
    ("small-lor", "small-core.dat", "4"),
    ("pwr-core", "pwr-core.dat", None),
]


@pytest.mark.parametrize("golden,deck_name,method", GOLDEN_CASES, ids=[c[0] for c in GOLDEN_CASES])
def test_example_decks_give_the_programs_bytes(page, golden, deck_name, method):
    deck = (ROOT / "examples" / deck_name).read_text()
    if method:
        deck = with_method(deck, method)
    r = run_in_page(page, deck, video=True)
    assert r["ok"], r
    g = GOLDEN / golden
    assert mask_time(r["outputs"]["console"]) == read_bytes_as_text(g / "console")
    assert mask_time(r["outputs"]["core.out"]) == read_bytes_as_text(g / "core.out")
    assert r["outputs"]["core.pla"] == read_bytes_as_text(g / "core.pla")
    assert r["outputs"]["core.txt"] == read_bytes_as_text(g / "core.txt")
    check_named_figures(r, read_bytes_as_text(g / "core.out"))


def test_video_off_leaves_only_the_question_on_the_console(page):
    r = run_in_page(page, (ROOT / "examples" / "small-core.dat").read_text(), video=False)
    assert r["ok"]
    assert r["outputs"]["console"] == "  Video printing ? (1=yes; 0=no) \r\n"
    assert mask_time(r["outputs"]["core.out"]) == read_bytes_as_text(GOLDEN / "small-jacobi" / "core.out")


def test_outputs_become_strings_of_one_character_per_byte():
    # The worker's conversion of the run's output bytes, under Node: ASCII
    # (its fast path, also across the chunks of the slow one), and bytes that
    # are UTF-8 of other characters, a byte order mark, or not UTF-8 at all,
    # which must still come out one character per byte.
    cases = [b"", b" Keff = 1.0\r\n", b"x" * 20000, b"\xe9", b"caf\xc3\xa9", b"\xef\xbb\xbfA",
             b"\xf0\x9f\x98\x80", b"\xe2\x82\xac", b"\x80\x9f\xff\x00", bytes(range(256)),
             b"y" * 20000 + b"\xc3\xa9"]
    script = """const {bytesToString} = require(process.argv[1]);
        const cases = JSON.parse(require("fs").readFileSync(0, "utf8"));
        console.log(JSON.stringify(cases.map((c) => bytesToString(Uint8Array.from(c)))));"""
    p = subprocess.run(["node", "-e", script, str(ROOT / "web" / "worker.js")], input=json.dumps([list(c) for c in cases]),
                       capture_output=True, text=True, check=True)
    assert json.loads(p.stdout) == [c.decode("latin-1") for c in cases]


# Decks that stop while they are read: the stop as it must reach JavaScript.
# The report itself is compared with the native program's.
STOP_CASES = [
    ("bad_value_in_head", "c\n10 5 7 4 1 x\n",
     dict(kind="bad-value", line=2, record=2, value="OMEGA", text="x", lineText="10 5 7 4 1 x")),
    ("node_beyond_the_arrays", "c\n10 5 7 4 1 1\nc\n1 0 1\nc\n1 0\nc\n1\nc\n102 1 1 0 0\n",
     dict(kind="index", line=10, record=10, value="I", text="102", lineText="102 1 1 0 0")),
    # Record 5 is missing: the end of file is reported at the deck's last line.
    ("deck_ends_early", "c\n10 5 7 4 1 1\nc\n1 0 1\n",
     dict(kind="end-of-file", line=4, record=5, value="", text="", lineText="1 0 1")),
]


@pytest.mark.parametrize("deck,expected", [c[1:] for c in STOP_CASES], ids=[c[0] for c in STOP_CASES])
def test_a_stopped_run_rejects_with_its_structured_stop(page, tmp_path, deck, expected):
    r = run_in_page(page, deck)
    assert not r["ok"]
    assert r["stop"] == dict(expected, file="core.dat", report=r["report"])
    console, stderr, files = run_native(tmp_path, deck)
    assert stderr == "core2d: %s\n" % r["report"]
    assert r["outputs"] == {"console": console, **{name: files.get(name, "") for name in ("core.out", "core.pla",
                                                                                          "core.txt")}}


# A deck past the library's size limit (16 MiB), made in the page: node
# records by the hundred thousand.  The reader stops on the line that holds
# the limit's offset, as the program does.
BIG = """
const [head, record, count, done] = arguments;
core2d.run(head + record.repeat(count), {video: false}).then(
  () => done({ok: true}),
  (e) => done({ok: false, kind: e.kind, file: e.file, line: e.line, report: e.message}));
"""


def test_a_deck_past_the_size_limit_stops_as_the_program_does(page, tmp_path):
    limit = 16 << 20
    head = (ROOT / "examples" / "small-core.dat").read_text().split("\n")[:7]
    head = "\n".join(head) + "\n2000000\nI J DIFF SIGMA ANISIF\n"
    record = "5 5 1.4 0.011 0.017\n"
    count = (limit - len(head)) // len(record) + 10
    deck = head + record * count
    r = page.execute_async_script(BIG, head, record, count)
    assert not r["ok"]
    assert (r["kind"], r["file"], r["line"]) == ("input-limit", "core.dat", deck.count("\n", 0, limit) + 1)
    console, stderr, files = run_native(tmp_path, deck)
    assert stderr == "core2d: %s\n" % r["report"]


@pytest.mark.parametrize("budget", [10, 100_000])
def test_output_budget_stops_a_run_with_its_outputs_so_far(page, tmp_path, budget):
    deck = non_converging_deck()
    r = run_in_page(page, deck, maxOutputBytes=budget)
    assert not r["ok"]
    assert r["stop"]["kind"] == "output-limit"
    assert "budget of %d bytes" % budget in r["report"] and "[tolerance]" in r["report"]
    outputs = r["outputs"]
    assert sum(len(t) for t in outputs.values()) == budget
    console, out = native_prefix(tmp_path, deck, len(outputs["core.out"]))
    assert outputs["console"] == console[:budget]
    assert outputs["core.out"] == out
    assert outputs["core.pla"] == outputs["core.txt"] == ""


CANCEL = """
const [deck, done] = arguments;
const progress = [];
const hex = (b) => [...new Uint8Array(b)].map((x) => x.toString(16).padStart(2, "0")).join("");
core2d.run(deck, {onProgress: (p) => { progress.push(p); if (progress.length === 3) core2d.stop(); }}).then(
  () => done({ok: true}),
  (e) => {
    const out = e.outputs ? e.outputs["core.out"] : "";
    const bytes = Uint8Array.from(out, (c) => c.charCodeAt(0));
    crypto.subtle.digest("SHA-256", bytes).then((h) => done({
      ok: false, kind: e.kind || null, stopped: e.stopped, report: e.message, progress,
      hasOutputs: !!e.outputs, outLength: out.length, outDigest: hex(h)}));
  });
"""


def test_stop_cancels_the_run_through_shared_memory(page, tmp_path):
    deck = non_converging_deck()
    r = page.execute_async_script(CANCEL, deck)
    assert not r["ok"] and r["stopped"]
    assert r["kind"] == "cancelled"
    assert r["report"].startswith("the run was cancelled at outer iteration 1, sweep ")
    # Progress from within the first inner solve, which never converges.
    assert len(r["progress"]) >= 3
    assert all(p["inner"] and p["iext"] == 1 and p["errmax"] > 1.0 for p in r["progress"])
    sweeps = [p["sweeps"] for p in r["progress"]]
    assert sweeps == sorted(set(sweeps)) and sweeps[0] > 0
    # core.out up to the sweep where the run ended, as the native program writes it.
    assert r["outLength"] > 0
    out = native_prefix(tmp_path, deck, r["outLength"])[1]
    assert hashlib.sha256(out.encode("latin-1")).hexdigest() == r["outDigest"]


def test_stop_without_shared_memory_terminates_the_worker(browser, plain_url):
    page = open_page(browser, plain_url)
    assert page.execute_script("return self.crossOriginIsolated") is False
    r = page.execute_async_script(CANCEL, non_converging_deck())
    assert not r["ok"] and r["stopped"]
    assert r["kind"] is None and not r["hasOutputs"]
    assert run_in_page(page, (ROOT / "examples" / "small-core.dat").read_text())["ok"]


def test_the_librarys_tables_reach_javascript(page):
    t = page.execute_async_script("core2d.ready.then(arguments[0]);")
    # The methods as the golden runs name them; a run of each reports the
    # spectral radius exactly when its table entry says so.
    for m in t["methods"]:
        golden = read_bytes_as_text(GOLDEN / ("small-" + m["name"].lower()) / "core.out")
        assert m["reportsSpectralRadius"] == ("spectral radius" in golden), m
    assert [m["number"] for m in t["methods"]] == [1, 2, 3, 4]
    assert [m["usesOmega"] for m in t["methods"]] == [False, False, True, True]
    # Record 2's values as the read reports name them, and the run's deck
    # keyed as the fields are.
    record2 = " ".join(f["name"] for f in t["deckFields"] if f["record"] == 2)
    r = run_in_page(page, "c\n10 5 7 4 1 x\n")
    assert "(record 2: %s, reading OMEGA)" % record2 in r["report"]
    done = run_in_page(page, (ROOT / "examples" / "small-core.dat").read_text())
    assert sorted(done["deck"]) == sorted(f["key"] for f in t["deckFields"])
    assert [done["deck"][k] for k in ("side", "rcore", "rrefl", "nmesh", "method", "omega")] == [
        100.0, 40.0, 45.0, 10, 1, 1.5]
    assert [f["name"] for f in t["nodeFields"]] == ["I", "J", "DIFF", "SIGMA", "ANISIF"]
    assert t["defaults"] == {"maxOutputBytes": 256 * 1024 * 1024, "deckName": "core.dat", "keffTolerance": 1e-7,
                             "deckSizeLimit": 16 * 1024 * 1024}


@pytest.mark.parametrize("method", ["jacobi", "gseid", "sor", "lor"])
def test_nmesh_100_decks_give_the_native_programs_bytes(page, tmp_path, method):
    deck = (ROOT / "examples" / ("pwr100-%s.dat" % method)).read_text()
    (tmp_path / "core.dat").write_text(deck)
    native = subprocess.run([str(native_program())], cwd=tmp_path, input=b"0\n", capture_output=True,
                            check=True)
    r = run_in_page(page, deck, video=False)
    assert r["ok"], r
    assert r["outputs"]["console"] == native.stdout.decode("latin-1")
    for name in ("core.out", "core.pla", "core.txt"):
        assert mask_time(r["outputs"][name]) == mask_time(read_bytes_as_text(tmp_path / name)), name
