#!/usr/bin/env python3
"""Reads pram-lab's JUnit report with junitparser, as CI report tools read
it: three submissions (right, wrong on one data file, not compiling) over
four data files give three testsuites: four testcases with their times,
figures and outputs, one of them failed, and one error for the program
that does not compile.

  junit_read.py PRAM_LAB SUBMISSIONS_DIR WORK_DIR
"""

import pathlib
import subprocess
import sys

from junitparser import Error, Failure, JUnitXml, Properties

lab, submissions, work = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
work.mkdir(parents=True, exist_ok=True)
report = work / "lab-junit.xml"
programs = [str(submissions / name) for name in ("right.pal", "wrong.pal", "broken.pal")]
data = [str(submissions / "data" / f"d{i}.txt") for i in range(1, 5)]
run = subprocess.run([lab, "--expect", str(submissions / "answers"), "--junit", str(report),
                      *programs, "--", *data], capture_output=True, text=True)
assert run.returncode == 1, (run.returncode, run.stderr)


def properties(element):
    found = element.child(Properties)
    return {p.name: p.value for p in found} if found is not None else {}


suites = list(JUnitXml.fromfile(str(report)))
assert [suite.name for suite in suites] == programs, [suite.name for suite in suites]
expected_failures = {"right.pal": {}, "wrong.pal": {"d4.txt": "line 1, column 7"}}
for suite in suites:
    program = pathlib.Path(suite.name).name
    cases = list(suite)
    if program == "broken.pal":
        assert (suite.tests, suite.failures, suite.errors) == (1, 0, 1), (suite.tests, suite.failures, suite.errors)
        [case] = cases
        [error] = [result for result in case.result if isinstance(result, Error)]
        assert error.message == "compile error" and error.type == "compile-error", (error.message, error.type)
        assert "undeclared name 'm'" in error.text, error.text
        assert properties(suite)["status"] == "compile-error"
        continue
    assert suite.tests == 4 and suite.errors == 0, (program, suite.tests, suite.errors)
    assert suite.failures == len(expected_failures[program]), (program, suite.failures)
    assert suite.time >= 0, suite.time
    assert [case.name for case in cases] == data, [case.name for case in cases]
    for case in cases:
        assert case.classname == suite.name
        assert case.time >= 0, case.time
        failures = [result for result in case.result if isinstance(result, Failure)]
        want = expected_failures[program].get(pathlib.Path(case.name).name)
        assert [f.message for f in failures] == ([want] if want else []), (program, case.name, failures)
        figures = properties(case)
        assert figures["status"] == ("wrong-output" if want else "passed"), figures
        assert int(figures["par"]) > 0 and int(figures["seq"]) > 0 and int(figures["max"]) > 0, figures
        assert case.system_out.startswith("Max: "), case.system_out
print("junitparser read", len(suites), "testsuites")
