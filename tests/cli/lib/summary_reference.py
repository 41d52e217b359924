#!/usr/bin/python3
"""The summary of `kiv freq FILE --summary` recomputed in 50 digits.

    summary_reference.py CIRCUIT.kiv SUMMARY.txt [F ...]

Solves the circuit's nodal equations with mpmath (omega = f * 6.283185307178,
the program's own 2*pi), finds the least level, every crossing of it + 3 dB,
the pass band, ripple and the group delay's peak by its own searches, and
compares each line of SUMMARY.txt (kiv's output) with them. Prints one line
per disagreement and exits 1 if there is any.
"""
import sys

import mpmath as mp

mp.mp.dps = 50
TWO_PI = mp.mpf("6.283185307178")


def read_circuit(path):
    elements, settings, section = [], {}, None
    for line in open(path):
        words = line.split()
        if not words or line.startswith("#"):
            continue
        if words[0] == "begin":
            section = words[1]
        elif words[0] == "end":
            section = None
        elif section == "element":
            elements.append((words[0], mp.mpf(words[1]), int(words[2]), int(words[3])))
        elif section == "freq":
            settings[words[0]] = words[1]
    return elements, settings


class Circuit:
    def __init__(self, path):
        self.elements, settings = read_circuit(path)
        self.output = int(settings["output_node"])
        self.hosei = mp.mpf(settings["gain_hosei"])
        self.f_min, self.f_max = mp.mpf(settings["f_min"]), mp.mpf(settings["f_max"])
        nodes = {n for _, _, a, b in self.elements for n in (a, b)} - {0, 1}
        self.index = {n: i for i, n in enumerate(sorted(nodes))}

    def attenuation(self, f):
        """A = V1 / Vout with V1 = 1."""
        w = mp.mpf(f) * TWO_PI
        n = len(self.index)
        y, rhs = mp.zeros(n, n), mp.zeros(n, 1)
        for kind, value, a, b in self.elements:
            g = {"R": 1 / value, "L": 1 / (1j * w * value), "C": 1j * w * value}[kind]
            for p, q in ((a, b), (b, a)):
                if p in self.index:
                    y[self.index[p], self.index[p]] += g
                    if q in self.index:
                        y[self.index[p], self.index[q]] -= g
                    elif q == 1:
                        rhs[self.index[p]] += g
        v = mp.lu_solve(y, rhs)
        return 1 / v[self.index[self.output]]

    def level(self, f):
        return 20 * mp.log10(abs(self.attenuation(f))) - self.hosei

    def delay(self, f):
        # d(arg A)/d(omega) = Im(A'/A), A' by a 50-digit difference in omega.
        h = mp.mpf(f) * mp.mpf("1e-20")
        up, down = self.attenuation(f + h), self.attenuation(f - h)
        return mp.im((up - down) / (2 * h * TWO_PI) / self.attenuation(f))


def golden(fn, a, b, sign):
    """The extreme of sign * fn on [a, b] (a unimodal bracket)."""
    inv = (mp.sqrt(5) - 1) / 2
    x1, x2 = b - (b - a) * inv, a + (b - a) * inv
    f1, f2 = sign * fn(x1), sign * fn(x2)
    while b - a > mp.mpf("1e-16") * b:
        if f1 >= f2:
            b, x2, f2 = x2, x1, f1
            x1 = b - (b - a) * inv
            f1 = sign * fn(x1)
        else:
            a, x1, f1 = x1, x2, f2
            x2 = a + (b - a) * inv
            f2 = sign * fn(x2)
    return (a + b) / 2


def extremes(fn, grid, values, sign, lo, hi, ends):
    """Local extremes of sign * fn on the grid inside [lo, hi], refined."""
    found = []
    for i in range(1, len(grid) - 1):
        if not (lo <= grid[i] <= hi):
            continue
        if sign * values[i] >= sign * values[i - 1] and sign * values[i] >= sign * values[i + 1]:
            x = golden(fn, grid[i - 1], grid[i + 1], sign)
            found.append((fn(x), x))
    for i in ends:
        found.append((values[i], grid[i]))
    return found


def bisect(fn, a, b):
    fa = fn(a)
    while b - a > mp.mpf("1e-20") * b:
        m = (a + b) / 2
        fm = fn(m)
        if (fm < 0) == (fa < 0):
            a, fa = m, fm
        else:
            b = m
    return (a + b) / 2


def main():
    circuit = Circuit(sys.argv[1])
    ours = {}
    at = []
    for line in open(sys.argv[2]):
        words = line.split()
        if words[0] == "attenuation_db_at_hz":
            at.append((mp.mpf(words[1]), mp.mpf(words[2])))
        else:
            ours[words[0]] = mp.mpf(words[1])

    count = 1500
    ratio = (circuit.f_max / circuit.f_min) ** (mp.mpf(1) / (count - 1))
    grid = [circuit.f_min * ratio**i for i in range(count)]
    grid[-1] = circuit.f_max
    levels = [circuit.level(f) for f in grid]
    minima = extremes(circuit.level, grid, levels, -1, grid[0], grid[-1], [0, count - 1])
    minimum_db, minimum_hz = min(minima)
    target = minimum_db + 3
    crossings = [bisect(lambda f: circuit.level(f) - target, grid[i], grid[i + 1])
                 for i in range(count - 1) if (levels[i] < target) != (levels[i + 1] < target)]
    low = grid[0] if levels[0] < target else crossings[0]
    high = grid[-1] if levels[-1] < target else crossings[-1]
    ends = [i for i in (0, count - 1) if levels[i] < target]
    highest = max(extremes(circuit.level, grid, levels, 1, low, high, ends) or [(minimum_db, 0)])
    delays = [circuit.delay(f) for f in grid]
    inside = [i for i in range(count) if low <= grid[i] <= high]
    peak_s, peak_hz = max(extremes(circuit.delay, grid, delays, 1, low, high,
                                   [inside[0], inside[-1]]))

    expected = {
        "pass_band_low_hz": (low, 1e-10),
        "pass_band_high_hz": (high, 1e-10),
        "centre_hz": (mp.sqrt(low * high), 1e-10),
        "bandwidth_hz": (high - low, 1e-10),
        "q": (mp.sqrt(low * high) / (high - low), 1e-9),
        "minimum_db": (minimum_db, 1e-9),
        "group_delay_peak_s": (peak_s, 1e-9),
        "group_delay_peak_hz": (peak_hz, 1e-5),
        "crossings": (len(crossings), 0),
    }
    failures = []
    for name, (value, tolerance) in expected.items():
        if name not in ours:
            failures.append(f"{name}: missing")
        elif abs(ours[name] - value) > tolerance * max(abs(value), 1e-300):
            failures.append(f"{name}: kiv {mp.nstr(ours[name], 17)}, reference {mp.nstr(value, 17)}")
    # The ripple and the minimum's place: a flat pass band makes the place
    # uncertain, the level there is not.
    ripple = max(highest[0] - minimum_db, 0)
    if abs(ours.get("ripple_db", mp.inf) - ripple) > mp.mpf("1e-8"):
        failures.append(f"ripple_db: kiv {mp.nstr(ours.get('ripple_db'), 17)}, reference {mp.nstr(ripple, 17)}")
    if abs(circuit.level(ours["minimum_hz"]) - minimum_db) > mp.mpf("1e-9"):
        failures.append(f"minimum_hz: the level there is {mp.nstr(circuit.level(ours['minimum_hz']), 17)}")
    if ours.get("crossings_complete") != 1:
        failures.append("crossings_complete is not 1")
    for f, db in at:
        reference = circuit.level(f)
        if abs(db - reference) > mp.mpf("1e-10") * abs(reference):
            failures.append(f"attenuation at {f}: kiv {mp.nstr(db, 17)}, reference {mp.nstr(reference, 17)}")
    for failure in failures:
        print(f"{sys.argv[1]}: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
