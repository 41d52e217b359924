#!/usr/bin/python3
"""Reference losses of elliptic low-pass approximations, for
tests/core/elliptic_prototype_test.cpp.

    /usr/bin/python3 tests/data/elliptic_reference.py > tests/data/elliptic_reference.txt

The losses are 10 log10(1 + eps^2 R_n(w)^2) with the elliptic rational
function built from its definition in mpmath at 40 digits:
  R_n(w) = C w^r prod (w^2 - z_i^2) / (w^2 - 1/(k z_i)^2),
  z_i = cd((2i - 1) K(k) / n, k),  R_n(1)^2 = 1,
k from the nome q = q1^(1/n) (mpmath's qfrom and kfrom). Each filter is
checked against scipy.signal.ellip (analog, pass-band edge 1 rad/s): its
transmission zeros, and its loss -20 log10|H(j w)| at every point, which at
order 20 agrees only to about 1e-9 dB because scipy's poles are doubles.
The stop-band edge is solved from the degree equation
n K(k')/K(k) = K(k1')/K(k1) by bisection (not through the nome) and checked
to be where the loss reaches the stop band's attenuation; least orders come
from scipy.signal.ellipord.

The even-order forms are the standard even filter at a mapped frequency,
w_n^2 = (a w^2 + c) / (1 + b w^2), b = (1 - c) / (W^2 - 1), a = b W^2,
with W the standard filter's highest transmission zero and c = 0 (highest
zero moved to infinity) or c = z^2 with z its lowest reflection zero
(moved to DC), checked to be where scipy's filter has its first loss
minimum.

A table rather than scipy at test time: the core tests run without Python,
and the table shows in review what every case is compared with.

Format, one item a line:
  case ORDER RIPPLE_DB STOPBAND_DB FORM     (FORM 0 standard, 1 highest zero
                                            at infinity, 2 also reflection zero at DC)
  zeros W1 W2 ...                          (finite transmission zeros, increasing)
  edge W                                   (stop-band edge)
  loss W DB                                (repeated)
  least RIPPLE_DB STOPBAND_DB OMEGA_STOP ORDER
"""
import mpmath as mp
import numpy as np
from scipy import signal

mp.mp.dps = 40

CASES = [(0.1, 60.0), (0.5, 40.0), (1.0, 80.0)]
ORDERS = range(1, 21)


def transfer(z, p, k, w):
    s = mp.mpc(0, w)
    h = mp.mpf(k)
    for x in z:
        h *= s - mp.mpc(x)
    for x in p:
        h /= s - mp.mpc(x)
    return h


def loss_db(zpk, w):
    return -20 * mp.log10(abs(transfer(*zpk, w)))


def degree_edge(n, rp, rs):
    eps = mp.sqrt(mp.power(10, mp.mpf(rp) / 10) - 1)
    eps_s = mp.sqrt(mp.power(10, mp.mpf(rs) / 10) - 1)
    m1 = (eps / eps_s) ** 2
    target = mp.ellipk(1 - m1) / mp.ellipk(m1)
    # n K(k')/K(k) grows as k falls; solve for log m to keep m in (0, 1).
    f = lambda t: n * mp.ellipk(1 - mp.exp(t)) / mp.ellipk(mp.exp(t)) - target
    lo, hi = mp.mpf(-300), mp.mpf(-1e-30)  # f(lo) > 0 > f(hi)
    for _ in range(300):  # bisection: slow and sure
        mid = (lo + hi) / 2
        if f(mid) > 0:
            lo = mid
        else:
            hi = mid
    return 1 / mp.sqrt(mp.exp((lo + hi) / 2))


class Definition:
    """R_n from its definition, and the loss."""

    def __init__(self, n, rp, rs):
        self.n = n
        self.eps = mp.sqrt(mp.power(10, mp.mpf(rp) / 10) - 1)
        eps_s = mp.sqrt(mp.power(10, mp.mpf(rs) / 10) - 1)
        q = mp.qfrom(k=self.eps / eps_s) ** (mp.mpf(1) / n)
        self.k = mp.kfrom(q=q)
        big_k = mp.ellipk(self.k ** 2)
        self.z = [mp.ellipfun("cd", (2 * i - 1) * big_k / n, m=self.k ** 2)
                  for i in range(1, n // 2 + 1)]
        self.scale = 1 / abs(self.unscaled(1))

    def unscaled(self, w):
        r = w if self.n % 2 else mp.mpf(1)
        for z in self.z:
            r *= (w * w - z * z) / (w * w - 1 / (self.k * z) ** 2)
        return r

    def loss_db(self, w):
        w = mp.mpf(w)
        if any(abs(w - 1 / (self.k * z)) == 0 for z in self.z):
            return mp.inf
        return 10 * mp.log10(1 + (self.eps * self.scale * self.unscaled(w)) ** 2)

    def zeros(self):
        return sorted(1 / (self.k * z) for z in self.z)


def check_lowest_reflection_zero(zpk, z):
    # scipy's loss has its first minimum above DC there.
    d = lambda w: mp.diff(lambda x: abs(transfer(*zpk, x)) ** 2, w)
    assert abs(mp.findroot(d, z) - z) < 1e-10 * z


def sample_frequencies(zeros):
    ws = [0.0, 0.1, 0.3, 0.5, 0.7, 0.9, 0.95, 0.99, 1.0]
    ws += list(np.geomspace(1.001, 30.0, 40))
    return [w for w in ws if all(abs(w - z) > 1e-3 * z for z in zeros)]


def emit(n, rp, rs, form, zeros, edge, losses):
    print(f"case {n} {rp!r} {rs!r} {form}")
    print("zeros" + "".join(" " + mp.nstr(z, 25) for z in zeros))
    print("edge " + mp.nstr(edge, 25))
    for w, l in losses:
        print(f"loss {w!r} " + mp.nstr(l, 25))


def main():
    for rp, rs in CASES:
        for n in ORDERS:
            zpk = signal.ellip(n, rp, rs, 1, analog=True, output="zpk")
            scipy_zeros = sorted(float(z.imag) for z in zpk[0] if z.imag > 0)
            d = Definition(n, rp, rs)
            zeros = d.zeros()
            assert all(abs(a - b) < 1e-10 * b for a, b in zip(zeros, scipy_zeros))
            assert len(zeros) == len(scipy_zeros)
            edge = degree_edge(n, rp, rs)
            assert abs(d.loss_db(edge) - rs) < 1e-20, (n, rp, rs)
            points = sample_frequencies(zeros)
            for w in points:
                assert abs(d.loss_db(w) - loss_db(zpk, w)) < 1e-7, (n, rp, rs, w)
            emit(n, rp, rs, 0, zeros, edge, [(w, d.loss_db(w)) for w in points])
            if n % 2:
                continue
            top = zeros[-1]
            lowest = min(d.z)
            check_lowest_reflection_zero(zpk, lowest)
            for form in (1, 2):
                c = lowest ** 2 if form == 2 else mp.mpf(0)
                b = (1 - c) / (top ** 2 - 1)
                a = b * top ** 2
                old = lambda w: mp.sqrt((a * w * w + c) / (1 + b * w * w))
                new = lambda w: mp.sqrt((w * w - c) / (a - b * w * w))
                form_zeros = [new(z) for z in zeros[:-1]]
                emit(n, rp, rs, form, form_zeros, new(edge),
                     [(w, d.loss_db(old(mp.mpf(w)))) for w in sample_frequencies(form_zeros)])
    for rp, rs, ws in [(0.1, 60.0, 1.5), (0.5, 40.0, 1.2), (1.0, 80.0, 1.05), (0.1, 100.0, 3.0),
                       (0.01, 50.0, 1.3), (0.2, 70.0, 1.01), (0.5, 30.0, 10.0),
                       (0.1, 120.0, 1.02)]:
        order, _ = signal.ellipord(1, ws, rp, rs, analog=True)
        print(f"least {rp!r} {rs!r} {ws!r} {order if order <= 20 else 0}")


main()
