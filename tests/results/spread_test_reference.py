#!/usr/bin/python3
"""Independent figures for the spread and interval tests of probability_test.cpp, from SciPy.

Run with Debian's python3-scipy (/usr/bin/python3 tests/results/spread_test_reference.py) and paste
its lines into the test's table when a case is added; the program itself never uses SciPy.
"""
import numpy as np
from scipy import stats

CASES = {
    "tiny": ([1, 2, 3], [1, 5, 9]),
    "ties": ([400, 400, 400, 410, 420, 430], [380, 400, 400, 400, 500, 650, 700]),
    "rts": ([412, 388, 455, 501, 367, 398, 420, 610, 433, 402, 389, 445],
            [350, 372, 390, 401, 366, 380, 395, 410, 362, 371]),
    "even": ([300, 320, 340, 360], [250, 300, 350, 400, 450, 500]),
}

for name, (a, b) in CASES.items():
    f, p = stats.levene(a, b, center="median")
    t = stats.ttest_ind(b, a, equal_var=False)
    va, vb = np.var(a, ddof=1) / len(a), np.var(b, ddof=1) / len(b)
    df = (va + vb) ** 2 / (va ** 2 / (len(a) - 1) + vb ** 2 / (len(b) - 1))
    half = stats.t.ppf(0.975, df) * np.sqrt(va + vb)
    d = np.mean(b) - np.mean(a)
    print(f'{{"{name}", {f!r}, {p!r}, {d - half!r}, {d + half!r}}},')
print("t(0.975, 9) =", repr(stats.t.ppf(0.975, 9)), " t(0.975, 2.5) =", repr(stats.t.ppf(0.975, 2.5)))
