#!/usr/bin/python3
"""Checks `owlwatch-tool compare` against SciPy over simulated pairs of runs.

usage: /usr/bin/python3 bench/statistics/compare_against_scipy.py build/owlwatch/owlwatch-tool [PAIRS]

Needs Debian's python3-scipy. For each pair of simulated runs of one subject it recomputes from the
trial rows of `export --trials`: the Brown-Forsythe F and p of the hits' reaction times
(scipy.stats.levene, center="median"), Welch's p and 95 % interval of the mean hit reaction time
(scipy.stats.ttest_ind and t.ppf), and for the rates the choice between z and Fisher (expected counts
in integers) with Fisher's p (scipy.stats.fisher_exact). It prints the largest differences found.
"""
import csv
import json
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
from scipy import stats

tool = sys.argv[1]
pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 60
worst = {"bf_F_rel": 0.0, "bf_p": 0.0, "welch_p": 0.0, "welch_ci": 0.0, "fisher_p": 0.0}
choice_mismatches = 0
tables = 0


def run(*args):
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout


with tempfile.TemporaryDirectory() as tmp:
    for pair in range(pairs):
        folder = Path(tmp) / f"p{pair}"
        files = []
        for k, (month, rt) in enumerate([("01", 420), ("02", 420 + 15 * (pair % 4))]):
            responder = f"hit=0.{85 + pair % 10},fa=0.0{3 + pair % 5},rt={rt},sd={60 + pair % 40},early=0.02"
            files.append(run("simulate", "--preset", str(2 + pair % 3), "--seed", str(5000 + 2 * pair + k),
                             "--id", "S", "--start", f"2026-{month}-05 09:00:00", "--responder", responder,
                             "--out", str(folder)).splitlines()[0])
        doc = json.loads(run("compare", files[0], files[1], "--json"))
        trials = folder / "trials.csv"
        run("export", files[0], files[1], "--summary", str(folder / "s.csv"), "--trials", str(trials))
        hits = {f: [] for f in files}
        counts = {f: {"omission": 0, "targets": 0} for f in files}
        with open(trials, encoding="utf-8-sig") as handle:
            for row in csv.DictReader(handle):
                if row["InEvalWindow"] != "1":
                    continue
                c = counts[row["File"]]
                if row["Class"] == "hit":
                    hits[row["File"]].append(float(row["ReactionTime"]))
                if row["Class"] in ("hit", "anticipation", "omission"):
                    c["targets"] += 1
                if row["Class"] == "omission":
                    c["omission"] += 1
        a, b = hits[files[0]], hits[files[1]]
        sd = doc["measures"]["HitRtSd"]
        f, p = stats.levene(a, b, center="median")
        worst["bf_F_rel"] = max(worst["bf_F_rel"], abs(sd["Statistic"] - f) / f)
        worst["bf_p"] = max(worst["bf_p"], abs(sd["P"] - p))
        mean = doc["measures"]["HitRtMean"]
        worst["welch_p"] = max(worst["welch_p"], abs(mean["P"] - stats.ttest_ind(b, a, equal_var=False).pvalue))
        va, vb = np.var(a, ddof=1) / len(a), np.var(b, ddof=1) / len(b)
        df = (va + vb) ** 2 / (va ** 2 / (len(a) - 1) + vb ** 2 / (len(b) - 1))
        half = stats.t.ppf(0.975, df) * np.sqrt(va + vb)
        d = np.mean(b) - np.mean(a)
        worst["welch_ci"] = max(worst["welch_ci"], abs(mean["CI95"][0] - (d - half)), abs(mean["CI95"][1] - (d + half)))
        x1, n1 = counts[files[0]]["omission"], counts[files[0]]["targets"]
        x2, n2 = counts[files[1]]["omission"], counts[files[1]]["targets"]
        om = doc["measures"]["OmissionRate"]
        tables += 1
        z = min(n1, n2) * min(x1 + x2, n1 + n2 - x1 - x2) >= 5 * (n1 + n2)
        if z != (om["Test"] == "two-proportion z"):
            choice_mismatches += 1
        if not z:
            worst["fisher_p"] = max(worst["fisher_p"], abs(om["P"] - stats.fisher_exact([[x1, n1 - x1], [x2, n2 - x2]])[1]))

print(f"{pairs} pairs, {tables} omission tables, z/Fisher choice differs in {choice_mismatches}")
for key, value in worst.items():
    print(f"  largest difference {key}: {value:.3g}")
