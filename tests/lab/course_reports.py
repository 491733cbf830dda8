#!/usr/bin/env python3
"""A teacher's folder of submissions of "inclusive prefix sums in O(log n)
parallel time under CREW", graded as a course would: under CREW, with a
wall-clock limit, a bound on Par Time and the answers, over data with n = 1
among the sizes. The JSON report (read with json) gives each kind of
result its status class and the reasons a student reads; the JUnit report
reads with junitparser; -b passes the submission that differs in blanks
only; a step limit cuts the runaway where the time-out did before.

  course_reports.py PRAM_LAB COURSE_DIR WORK_DIR
"""

import json
import pathlib
import subprocess
import sys

from junitparser import Error, Failure, JUnitXml

lab, course, work = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
work.mkdir(parents=True, exist_ok=True)
names = ["tree", "doubling", "sequential", "squared", "spaces", "runaway", "clash", "overrun", "broken"]
programs = [str(course / f"{name}.pal") for name in names]
data = sorted(str(path) for path in (course / "data").glob("n*.txt"))
assert len(data) == 8 and data[0].endswith("n01.txt"), data


def lab_run(*options, programs=programs):
    report, junit = work / "results.json", work / "report.xml"
    for stale in (report, junit):
        stale.unlink(missing_ok=True)
    run = subprocess.run([lab, "--expect", str(course / "answers"), "--json", str(report), "--junit", str(junit),
                          "--step-limit", "1000000000000000", *options, *programs, "--", *data],
                         capture_output=True, text=True)
    return run, json.loads(report.read_text(encoding="utf-8")), junit


run, results, junit = lab_run("--model", "CREW", "--timeout", "1", "--bound", "par:clogn", "--points", "2")
assert run.returncode == 1, (run.returncode, run.stderr)

# A status class for each kind of result, per program and per data file.
status = {pathlib.Path(p["name"]).stem: p["status"] for p in results["programs"]}
assert status == {"tree": "passed", "doubling": "passed", "sequential": "bound", "squared": "bound",
                  "spaces": "wrong-output", "runaway": "timed-out", "clash": "breach",
                  "overrun": "run-time-error", "broken": "compile-error"}, status
tests = {}
for test in results["tests"]:
    for key in ("name", "status", "score", "max_score", "output"):
        assert key in test, (key, test)
    program = pathlib.Path(test["program"]).stem
    tests.setdefault(program, []).append(test)
runs = {program: [t for t in group if "data" in t] for program, group in tests.items()}
bounds = {program: [t for t in group if "bound" in t] for program, group in tests.items()}
assert all(len(group) == 8 for group in runs.values()), {p: len(g) for p, g in runs.items()}
by_n = {program: {t["n"]: t for t in group} for program, group in runs.items() if program != "broken"}

# The bound passes Theta(log n) and fails O(n) and O(log^2 n), n = 1 in the data.
for program, grows in [("tree", "logn"), ("doubling", "clogn"), ("sequential", "n"), ("squared", "clog2n")]:
    [bound] = bounds[program]
    assert bound["grows_as"] == grows, (program, bound)
    assert bound["status"] == ("passed" if program in ("tree", "doubling") else "bound"), (program, bound)
assert bounds["sequential"][0]["output"] == "par grows as n, faster than clogn", bounds["sequential"]
assert bounds["squared"][0]["output"] == "par grows as clog2n, faster than clogn", bounds["squared"]

# Reasons a student reads: source lines, variables, which limit.
for n in (3, 5, 13, 21):
    test = by_n["runaway"][n]
    assert test["status"] == "timed-out" and test["output"].startswith("the run did not end: timed out after 1 s"), test
assert by_n["runaway"][8]["status"] == "passed"
clash = by_n["clash"][8]
assert clash["status"] == "breach", clash
assert "CREW breaches, the first: CREW conflict at clash.pal:15 (P " in clash["output"], clash["output"]
assert "): processors 0 and 1 write busy (word " in clash["output"], clash["output"]
assert "; in main: " in clash["output"], clash["output"]
assert by_n["clash"][1]["status"] == "passed"  # one processor: nothing to clash
overrun = by_n["overrun"][32]
assert overrun["status"] == "run-time-error", overrun
# The simulator's line after the error names the function and the access.
assert overrun["output"].startswith("run-time error at overrun.pal:13 in main: Index out of Range. forall i := 0 to n"), overrun
assert by_n["spaces"][5]["output"].startswith("line 1, column 17: a space at the end of the line"), by_n["spaces"][5]
assert "^ a space at the end of the line" in by_n["spaces"][5]["output"]
assert all(t["status"] == "compile-error" and "undeclared name 's'" in t["output"] for t in runs["broken"])
assert all(by_n["tree"][n]["figures"]["par"] >= 0 for n in by_n["tree"])

# Scores: 2 points a data file passed and a bound held.
score = {pathlib.Path(p["name"]).stem: (p["score"], p["max_score"]) for p in results["programs"]}
assert score["tree"] == (18, 18) and score["sequential"] == (16, 18) and score["broken"] == (0, 18), score
assert results["score"] == sum(s for s, _ in score.values()) and results["max_score"] == 9 * 18, results["score"]
assert results["interrupted"] is False and results["model"] == "CREW"

# JUnit: an error for the compile error and the run-time error, failures
# for the rest, times and properties everywhere.
suites = {pathlib.Path(suite.name).stem: suite for suite in JUnitXml.fromfile(str(junit))}
assert list(suites) == names, list(suites)
assert (suites["broken"].tests, suites["broken"].errors) == (1, 1)
assert (suites["overrun"].tests, suites["overrun"].errors, suites["overrun"].failures) == (9, 1, 0)
assert (suites["sequential"].failures, suites["runaway"].failures, suites["clash"].failures) == (1, 4, 7)
for name, suite in suites.items():
    for case in suite:
        assert case.time >= 0
        for result in case.result:
            assert isinstance(result, (Error, Failure)), result
            assert result.message and result.type, (name, case.name)

# -b: the blanks at the line ends are no difference.
run, results, _ = lab_run("-b", programs=[str(course / "spaces.pal")])
assert run.returncode == 0 and results["programs"][0]["status"] == "passed", (run.stdout, results["programs"])

# A step limit says so, and cuts the runaway before any clock would.
run, results, _ = lab_run("--step-limit", "100000", programs=[str(course / "runaway.pal")])
statuses = sorted({t["status"] for t in results["tests"]})
assert statuses == ["passed", "step-limit"], statuses
assert any(t["output"].startswith("the run did not end: step limit 100000") for t in results["tests"])
print("graded", len(names), "submissions on", len(data), "data files")
