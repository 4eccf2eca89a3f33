#!/usr/bin/env python3
"""Regenerates the shipped colour tables in config/ from the CIE 1931 2-degree
standard observer (Debian's colord-data: /usr/share/colord/cmf/CIE1931-2deg-XYZ.cmf).

  config/1931 col observer.csv     lambda,xbar,ybar,zbar   (5 nm, as published)
  config/luminous efficiency.csv   lambda,V                (V = ybar, 5 nm)
  config/color standard result.csv lambda,slope_xy,slope_yx (380..780 nm, 1 nm)

The last table is the spectral locus seen from the white point (0.3333, 0.3333):
xbar, ybar, zbar are interpolated with a natural cubic spline, the locus point is
x = xbar/(xbar+ybar+zbar), y = ybar/(...), and the two slopes are
(x - 0.3333)/(y - 0.3333) and (y - 0.3333)/(x - 0.3333).

Usage: tools/make_colour_tables.py [cmf-file] [output-folder]
No header lines; comma separated; LF line ends.
"""
import os
import sys

WHITE = 0.3333


def read_cmf(path):
    start = end = None
    rows = []
    in_data = False
    with open(path, encoding="ascii") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "SPECTRAL_START_NM":
                start = float(words[1])
            elif words[0] == "SPECTRAL_END_NM":
                end = float(words[1])
            elif words[0] == "BEGIN_DATA":
                in_data = True
            elif words[0] == "END_DATA":
                in_data = False
            elif in_data:
                rows.append(words)
    if start is None or end is None or len(rows) != 3:
        sys.exit("unexpected CMF layout in %s" % path)
    n = len(rows[0])
    if any(len(r) != n for r in rows) or n < 3:
        sys.exit("rows of different lengths in %s" % path)
    step = (end - start) / (n - 1)
    wavelengths = [start + i * step for i in range(n)]
    return wavelengths, rows


def natural_spline(xs, ys):
    """Second derivatives of the natural cubic spline through (xs, ys)."""
    n = len(xs)
    m = [0.0] * n
    c = [0.0] * n  # forward-eliminated upper diagonal
    d = [0.0] * n  # forward-eliminated right-hand side
    for i in range(1, n - 1):
        h0 = xs[i] - xs[i - 1]
        h1 = xs[i + 1] - xs[i]
        a = h0
        b = 2.0 * (h0 + h1)
        cc = h1
        r = 6.0 * ((ys[i + 1] - ys[i]) / h1 - (ys[i] - ys[i - 1]) / h0)
        denom = b - a * c[i - 1]
        c[i] = cc / denom
        d[i] = (r - a * d[i - 1]) / denom
    for i in range(n - 2, 0, -1):
        m[i] = d[i] - c[i] * m[i + 1]
    return m


def spline_eval(xs, ys, m, x):
    lo, hi = 0, len(xs) - 1
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if xs[mid] > x:
            hi = mid
        else:
            lo = mid
    h = xs[hi] - xs[lo]
    a = (xs[hi] - x) / h
    b = (x - xs[lo]) / h
    return (a * ys[lo] + b * ys[hi]
            + ((a ** 3 - a) * m[lo] + (b ** 3 - b) * m[hi]) * h * h / 6.0)


def fmt(v):
    return "%.10g" % v


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    cmf = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/colord/cmf/CIE1931-2deg-XYZ.cmf"
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "config")
    os.makedirs(out, exist_ok=True)
    wl, rows = read_cmf(cmf)
    names = ["%g" % w for w in wl]

    with open(os.path.join(out, "1931 col observer.csv"), "w", newline="\n") as f:
        for i, w in enumerate(names):
            f.write("%s,%s,%s,%s\n" % (w, rows[0][i], rows[1][i], rows[2][i]))

    with open(os.path.join(out, "luminous efficiency.csv"), "w", newline="\n") as f:
        for i, w in enumerate(names):
            f.write("%s,%s\n" % (w, rows[1][i]))

    values = [[float(v) for v in r] for r in rows]
    moments = [natural_spline(wl, v) for v in values]
    with open(os.path.join(out, "color standard result.csv"), "w", newline="\n") as f:
        for lam in range(380, 781):
            xb, yb, zb = (spline_eval(wl, values[k], moments[k], float(lam)) for k in range(3))
            s = xb + yb + zb
            x = xb / s
            y = yb / s
            f.write("%d,%s,%s\n" % (lam, fmt((x - WHITE) / (y - WHITE)), fmt((y - WHITE) / (x - WHITE))))


if __name__ == "__main__":
    main()
