"""Runs the end-to-end tests (test_*.py beside this file) and ends with "N passed, N failed"."""

import signal
import sys
import time
import unittest
from pathlib import Path

# A bound for one test, its sub-tests included, however it hangs; a test that runs for minutes
# by design says how long it may take (harness.time_limit).
TEST_LIMIT_S = 240


class TestTimeLimit(Exception):
    pass


def limit_of(test):
    method = getattr(test, getattr(test, "_testMethodName", ""), None)
    return getattr(method, "time_limit_s", TEST_LIMIT_S)


def on_alarm(signum, frame):
    raise TestTimeLimit("the test ran longer than its time limit")


class Result(unittest.TextTestResult):
    """Counts whole tests: a test fails when it or any of its sub-tests fails."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.failed_tests = set()
        self.skipped_tests = set()
        self.started = {}

    def startTest(self, test):
        self.started[test.id()] = time.monotonic()
        signal.alarm(limit_of(test))
        super().startTest(test)

    def stopTest(self, test):
        signal.alarm(0)
        super().stopTest(test)
        self.stream.writeln(f"    ({time.monotonic() - self.started[test.id()]:.1f} s)")

    def addFailure(self, test, err):
        self.failed_tests.add(test.id())
        super().addFailure(test, err)

    def addError(self, test, err):
        self.failed_tests.add(getattr(test, "test_case", test).id())
        super().addError(test, err)

    def addSubTest(self, test, subtest, err):
        if err is not None:
            self.failed_tests.add(test.id())
        super().addSubTest(test, subtest, err)

    def addSkip(self, test, reason):
        self.skipped_tests.add(test.id())
        super().addSkip(test, reason)

    def addUnexpectedSuccess(self, test):
        self.failed_tests.add(test.id())
        super().addUnexpectedSuccess(test)


def main(patterns):
    here = Path(__file__).resolve().parent
    sys.path.insert(0, str(here))
    loader = unittest.TestLoader()
    if patterns:
        loader.testNamePatterns = [p if "*" in p else f"*{p}*" for p in patterns]
    suite = loader.discover(str(here), pattern="test_*.py", top_level_dir=str(here))
    signal.signal(signal.SIGALRM, on_alarm)
    runner = unittest.TextTestRunner(resultclass=Result, verbosity=2, stream=sys.stdout)
    result = runner.run(suite)
    total = result.testsRun
    failed = len(result.failed_tests)
    skipped = len(result.skipped_tests - result.failed_tests)
    passed = total - failed - skipped
    line = f"{passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    print(line)
    return 1 if failed or total == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
