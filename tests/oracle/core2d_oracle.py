#!/usr/bin/env python3
"""An independent model of core2d, written separately from the C++ sources.

It reads a deck and a console answer, runs the same arithmetic (Python floats
are IEEE doubles, each operation rounded on its own) and writes the same four
outputs: console, core.out, core.pla and core.txt.  Field rendering uses
Python's own %-formatting, which rounds exactly on the binary value.  The
processing time is written as MASKED.  It is slow, meant for small decks.

usage: core2d_oracle.py DECK ANSWER OUTDIR
"""
import math
import re
import sys

CAP_INNER = 10000000


def div(a, b):
    """IEEE division: Python raises where the hardware gives inf or NaN."""
    if b != 0 or math.isnan(b):
        return a / b
    if a == 0 or math.isnan(a):
        return float('nan')
    return math.copysign(math.inf, a) * math.copysign(1.0, b)


def sqrt(a):
    return float('nan') if a < 0 or math.isnan(a) else math.sqrt(a)
CAP_OUTER = 100000


# ---------------------------------------------------------------- fields
def f_int(w, v):
    s = str(v)
    return '*' * w if len(s) > w else s.rjust(w)


def f_fixed(w, d, v):
    if math.isnan(v):
        return 'NaN'.rjust(w) if w >= 3 else '*' * w
    if math.isinf(v):
        sign = '-' if v < 0 else ''
        t = sign + ('Infinity' if w >= len(sign) + 8 else 'Inf')
        return t.rjust(w) if len(t) <= w else '*' * w
    neg = v < 0 or (v == 0 and math.copysign(1, v) < 0 and v != 0)
    body = '%.*f' % (d, abs(v))
    sign = '-' if neg else ''
    if body.startswith('0.') and len(sign) + len(body) > w:
        body = body[1:]
    t = sign + body
    return '*' * w if len(t) > w else t.rjust(w)


def f_exp(w, d, k, v):
    if math.isnan(v) or math.isinf(v):
        t = 'NaN' if math.isnan(v) else ('-Infinity' if v < 0 else 'Infinity')
        return (' ' + t).ljust(w)
    sign = '-' if v < 0 else ''
    if v == 0:
        mant, e = '.' + '0' * d, 0
    else:
        sig = d + 1 if k == 1 else d
        s = '%.*e' % (sig - 1, abs(v))
        m, x = s.split('e')
        digits = m.replace('.', '')
        x = int(x)
        if k == 1:
            mant = digits[0] + '.' + digits[1:]
        else:
            mant = '.' + digits
        e = (x + 1) - k
    if abs(e) <= 99:
        ex = 'E' + ('-' if e < 0 else '+') + '%02d' % abs(e)
    else:
        ex = ('-' if e < 0 else '+') + '%03d' % abs(e)
    t = sign + mant + ex
    if mant.startswith('.') and len(t) < w:
        t = sign + '0' + mant + ex
    return '*' * w if len(t) > w else t.rjust(w)


# ---------------------------------------------------------------- records
def inner_record(name, itin, err):
    return ' %s Internal Iteration n. ' % name + f_int(6, itin) + ' Max. Error = ' + f_exp(14, 7, 0, err)


class Out:
    def __init__(self, video):
        self.video = video
        self.console = []
        self.out = []

    def both(self, lines):
        if self.video:
            self.console.extend(lines)
        self.out.extend(lines)


# ---------------------------------------------------------------- deck
def deck_values(lines):
    """Yields tokens of free-form records; comment records are whole lines."""
    return lines


class Deck:
    def __init__(self, text):
        self.lines = text.split('\n')
        if self.lines and self.lines[-1] == '':
            self.lines.pop()
        self.lines = [l[:-1] if l.endswith('\r') else l for l in self.lines]
        self.pos = 0

    def comment(self):
        if self.pos >= len(self.lines):
            raise EOFError
        self.pos += 1

    def values(self, kinds):
        out = []
        while len(out) < len(kinds):
            if self.pos >= len(self.lines):
                raise EOFError
            toks = [t for t in re.split(r'[ \t,]+', self.lines[self.pos]) if t]
            self.pos += 1
            for t in toks:
                if len(out) == len(kinds):
                    break
                kind = kinds[len(out)]
                out.append(int(t) if kind == 'i' else float(t.replace('d', 'e').replace('D', 'e')))
        return out


# ---------------------------------------------------------------- model
def run(deck_text, answer):
    dk = Deck(deck_text)
    dk.comment()
    SIDE, RCORE, RREFL, N, METHOD, OMEGA = dk.values('fffiif')
    DELTA = div(SIDE, float(N))  # NMESH 0 gives an infinite or NaN pitch, as IEEE division does
    HSIDE = 0.5 * SIDE
    HDELTA = 0.5 * DELTA
    PI = 3.141592653589793
    dk.comment()
    DIFCOR, SIGCOR, ANICOR = dk.values('fff')
    dk.comment()
    DIFREF, SIGREF = dk.values('ff')
    IVIDEO = int(answer.split()[0])
    o = Out(IVIDEO == 1)

    M = max(N + 2, 102)  # the node arrays span 1..101 whatever the mesh
    z = lambda: [[0.0] * M for _ in range(M)]  # [i][j]
    DIFF, SIGMA, ANISIF, SOURCE, CLASS = z(), z(), z(), z(), z()
    SUMSOU = 0.0
    for i in range(1, N + 1):
        X = DELTA * float(i) - HDELTA
        XC = X - HSIDE
        for j in range(1, N + 1):
            Y = DELTA * float(j) - HDELTA
            YC = Y - HSIDE
            RAD = math.sqrt(XC * XC + YC * YC)
            if RAD <= RCORE:
                DIFF[i][j], SIGMA[i][j], ANISIF[i][j] = DIFCOR, SIGCOR, ANICOR
                SOURCE[i][j] = 1.84e13 * math.cos((0.5 * PI) * (RAD / RCORE))
                SUMSOU = SUMSOU + SOURCE[i][j]
                CLASS[i][j] = 2.0
            elif RAD <= RREFL:
                DIFF[i][j], SIGMA[i][j] = DIFREF, SIGREF
                CLASS[i][j] = 1.0
            else:
                DIFF[i][j], SIGMA[i][j] = 100000.0, 100000.0
                CLASS[i][j] = 0.0
    dk.comment()
    NSPEC, = dk.values('i')
    if NSPEC >= 1:
        dk.comment()
        for _ in range(NSPEC):
            i, j, a, b, c = dk.values('iifff')
            DIFF[i][j], SIGMA[i][j], ANISIF[i][j] = a, b, c
            CLASS[i][j] = 3.0

    CE, CW, CN, CS, CO = z(), z(), z(), z(), z()
    hm = lambda a, b: ((2.0 * a) * b) / (a + b)
    for i in range(1, N + 1):
        for j in range(1, N + 1):
            d0 = DIFF[i][j]
            CW[i][j] = 2.0 * d0 if i == 1 else hm(d0, DIFF[i - 1][j])
            CE[i][j] = 2.0 * d0 if i == N else hm(d0, DIFF[i + 1][j])
            CS[i][j] = 2.0 * d0 if j == 1 else hm(d0, DIFF[i][j - 1])
            CN[i][j] = 2.0 * d0 if j == N else hm(d0, DIFF[i][j + 1])
            CO[i][j] = (((CE[i][j] + CW[i][j]) + CN[i][j]) + CS[i][j]) + (DELTA * DELTA) * SIGMA[i][j]

    PHI, OLD = z(), z()
    st = {'KEFF': 1.0, 'SPRAD': 0.0}

    def startup(iext, d2):
        for j in range(0, N + 2):
            for i in range(0, N + 2):
                if iext == 1:
                    ring = i == 0 or j == 0 or i == N + 1 or j == N + 1
                    PHI[i][j] = 0.0 if ring else ((d2 * SOURCE[i][j]) / CO[i][j]) / st['KEFF']
                OLD[i][j] = PHI[i][j]

    def frame(name, iext, sweep):
        d2 = DELTA * DELTA
        startup(iext, d2)
        itin = 1
        while True:
            err = sweep(d2)
            if err < 1.0 and itin != 1:
                return
            o.both([inner_record(name, itin, err)])
            itin += 1
            if itin > CAP_INNER:
                break
        o.out.extend(['', ' <<<<< Warning: Convergence Problems >>>>>'])

    def jacobi(iext):
        sq = {'OLDSQ': 1.0}

        def sweep(d2):
            err, sumsq, K = 0.0, 0.0, st['KEFF']
            for j in range(1, N + 1):
                for i in range(1, N + 1):
                    nb = ((CE[i][j] * OLD[i + 1][j] + CN[i][j] * OLD[i][j + 1]) + CW[i][j] * OLD[i - 1][j]) + CS[i][j] * OLD[i][j - 1]
                    PHI[i][j] = (nb + (d2 * SOURCE[i][j]) / K) / CO[i][j]
                    d = PHI[i][j] - OLD[i][j]
                    sumsq = sumsq + d * d
                    if abs(d) > err:
                        err = abs(d)
            for j in range(1, N + 1):
                for i in range(1, N + 1):
                    OLD[i][j] = PHI[i][j]
            st['SPRAD'] = sqrt(div(sumsq, sq['OLDSQ']))
            sq['OLDSQ'] = sumsq
            return err
        frame('Jacobi', iext, sweep)

    def point(name, relax):
        def solve(iext):
            def sweep(d2):
                err, K = 0.0, st['KEFF']
                for j in range(1, N + 1):
                    for i in range(1, N + 1):
                        a = CE[i][j] * PHI[i + 1][j] + CN[i][j] * PHI[i][j + 1]
                        b = CW[i][j] * PHI[i - 1][j] + CS[i][j] * PHI[i][j - 1]
                        g = ((a + b) + (d2 * SOURCE[i][j]) / K) / CO[i][j]
                        PHI[i][j] = (g - OLD[i][j]) * OMEGA + OLD[i][j] if relax else g
                        d = PHI[i][j] - OLD[i][j]
                        if abs(d) > err:
                            err = abs(d)
                        OLD[i][j] = PHI[i][j]
                return err
            frame(name, iext, sweep)
        return solve

    def lor(iext):
        def sweep(d2):
            err, K = 0.0, st['KEFF']
            for j in range(1, N + 1):
                A = [0.0] * (N + 2); B = [0.0] * (N + 2); C = [0.0] * (N + 2); D = [0.0] * (N + 2)
                for i in range(1, N + 1):
                    A[i] = 0.0 - CW[i][j]
                    B[i] = CO[i][j]
                    C[i] = 0.0 - CE[i][j]
                    D[i] = OMEGA * (((d2 * SOURCE[i][j]) / K + CS[i][j] * PHI[i][j - 1]) + CN[i][j] * PHI[i][j + 1]) + \
                        (1.0 - OMEGA) * (((0.0 - CW[i][j] * PHI[i - 1][j]) + CO[i][j] * PHI[i][j]) - CE[i][j] * PHI[i + 1][j])
                AL = [0.0] * (N + 2); BE = [0.0] * (N + 2); V = [0.0] * (N + 2)
                R = 1.0 / B[1]; AL[1] = C[1] * R; BE[1] = D[1] * R
                for i in range(2, N + 1):
                    R = 1.0 / (B[i] - A[i] * AL[i - 1])
                    AL[i] = C[i] * R
                    BE[i] = (D[i] - A[i] * BE[i - 1]) * R
                V[N] = BE[N]
                for i in range(N - 1, 0, -1):
                    V[i] = BE[i] - AL[i] * V[i + 1]
                for i in range(1, N + 1):
                    OLD[i][j] = PHI[i][j]
                    PHI[i][j] = V[i]
                    d = PHI[i][j] - OLD[i][j]
                    if abs(d) > err:
                        err = abs(d)
            return err
        frame('LOR', iext, sweep)

    solvers = {1: jacobi, 2: point('GS', False), 3: point('SOR', True), 4: lor}
    iext = 1
    while True:
        if METHOD in solvers:
            solvers[METHOD](iext)
        oldk, oldsum = st['KEFF'], SUMSOU
        SUMSOU = 0.0
        for i in range(1, N + 1):
            for j in range(1, N + 1):
                SOURCE[i][j] = ANISIF[i][j] * PHI[i][j]
                SUMSOU = SUMSOU + SOURCE[i][j]
        st['KEFF'] = div(oldk * SUMSOU, oldsum)
        o.both(['', '  External Iteration n. ' + f_int(5, iext) + ' Keff = ' + f_fixed(12, 9, st['KEFF'])])
        if abs(st['KEFF'] - oldk) < 1e-07:
            break
        iext += 1
        if iext > CAP_OUTER:
            break
    KEFF = st['KEFF']
    if METHOD == 1:
        sp = st['SPRAD']
        om = div(2.0, sqrt(1.0 - sp * sp) + 1.0)
        o.both(['', '  Jacobi matrix spectral radius = ' + f_fixed(12, 9, sp),
                '  Optimal Overrelaxation Parameter = ' + f_fixed(12, 9, om)])

    pla, txt = [], []
    SUMANI = AVFLUX = POWER = PDMAX = 0.0
    for i in range(1, N + 1):
        X = DELTA * float(i) - HDELTA
        for j in range(1, N + 1):
            Y = DELTA * float(j) - HDELTA
            SUMANI = SUMANI + ANISIF[i][j]
            PROD = PHI[i][j] * ANISIF[i][j]
            PDENS = PROD / 77500001280.0
            AVFLUX = AVFLUX + PROD
            POWER = POWER + ((PDENS * DELTA) * DELTA) * 365.76
            if PDENS > PDMAX:
                PDMAX = PDENS
            e = lambda v: ' ' + f_exp(14, 7, 0, v)
            pla.append(e(X) + e(Y) + e(CLASS[i][j]))
            txt.append(e(X) + e(Y) + e(PHI[i][j]))
    AVFLUX = div(AVFLUX, SUMANI)
    PDAVG = div(POWER, ((PI * RCORE) * RCORE) * 365.76)
    PEAK = div(PDMAX, PDAVG)
    REACT = div(KEFF - 1.0, KEFF)
    block = ['', '  Reactivity = ' + f_fixed(12, 9, REACT),
             '  Total Thermal Power = ' + f_exp(14, 7, 1, POWER) + ' W ',
             '  Average Flux = ' + f_exp(14, 7, 1, AVFLUX) + ' n/(cm2.s)',
             '  Radial Peaking Factor = ' + f_fixed(12, 9, PEAK),
             '', '  Processing time = MASKED s ']
    if o.video:
        o.console.extend(block)
    o.out.extend(['', '  External Iteration number = ' + f_int(5, iext) + ' Keff = ' + f_fixed(12, 9, KEFF)])
    o.out.extend(block)
    console = ['  Video printing ? (1=yes; 0=no) '] + o.console
    return {name: ''.join(l + '\r\n' for l in lines)
            for name, lines in (('console', console), ('core.out', o.out), ('core.pla', pla), ('core.txt', txt))}


def main():
    deck, answer, outdir = sys.argv[1:4]
    with open(deck) as f:
        files = run(f.read(), answer)
    for name, text in files.items():
        with open(outdir + '/' + name, 'w', newline='') as f:
            f.write(text)


if __name__ == '__main__':
    main()
