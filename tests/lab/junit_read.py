#!/usr/bin/env python3
"""Reads pram-lab's JUnit report with junitparser, as CI report tools read
it: three submissions (right, wrong on one data file, not compiling) over
four data files give three testsuites of four testcases, with the failures
where they belong and their messages.

  junit_read.py PRAM_LAB SUBMISSIONS_DIR WORK_DIR
"""

import pathlib
import subprocess
import sys

from junitparser import Failure, JUnitXml

lab, submissions, work = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
work.mkdir(parents=True, exist_ok=True)
report = work / "lab-junit.xml"
programs = [str(submissions / name) for name in ("right.pal", "wrong.pal", "broken.pal")]
data = [str(submissions / "data" / f"d{i}.txt") for i in range(1, 5)]
run = subprocess.run([lab, "--expect", str(submissions / "answers"), "--junit", str(report),
                      *programs, "--", *data], capture_output=True, text=True)
assert run.returncode == 1, (run.returncode, run.stderr)

suites = list(JUnitXml.fromfile(str(report)))
assert [suite.name for suite in suites] == programs, [suite.name for suite in suites]
expected_failures = {"right.pal": {}, "wrong.pal": {"d4.txt": "line 1, column 7"},
                     "broken.pal": {f"d{i}.txt": "compile error" for i in range(1, 5)}}
for suite in suites:
    program = pathlib.Path(suite.name).name
    assert suite.tests == 4 and suite.errors == 0, (program, suite.tests, suite.errors)
    assert suite.failures == len(expected_failures[program]), (program, suite.failures)
    cases = list(suite)
    assert [case.name for case in cases] == data, [case.name for case in cases]
    for case in cases:
        failures = [result for result in case.result if isinstance(result, Failure)]
        want = expected_failures[program].get(pathlib.Path(case.name).name)
        assert [f.message for f in failures] == ([want] if want else []), (program, case.name, failures)
        assert case.classname == suite.name
print("junitparser read", len(suites), "testsuites")
