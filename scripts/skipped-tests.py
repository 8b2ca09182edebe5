#!/usr/bin/env python3
"""Prints why tests were skipped, from the JUnit file of a ctest run.

    python3 scripts/skipped-tests.py RESULTS.xml

One line per skipped test: "skipped: NAME: REASON". A test the runner
skipped (its program said so with exit status 77) is named as ctest names
it; a GoogleTest test skipped inside a suite that ran is named Suite.Test.
The reason is the skip's own message: GoogleTest's text after "Skipped", or
a line of the program's output that starts with "skipped:". Prints nothing
when nothing was skipped; the exit status is always 0 (the run's own
status is ctest's).
"""

import sys
import xml.etree.ElementTree as ElementTree


def gtest_skips(output):
    """(test, reason) for each GoogleTest skip in a program's output."""
    skips = []
    reason = None
    for line in output.splitlines():
        if reason is None:
            if line.endswith(": Skipped"):
                reason = []
            continue
        if line.startswith("[  SKIPPED ] "):
            name = line[len("[  SKIPPED ] "):].split(" (")[0]
            skips.append((name, " ".join(reason) or "no reason given"))
            reason = None
        elif line.strip():
            reason.append(line.strip())
    return skips


def own_reason(output, message):
    """The reason a program that is not a GoogleTest one gave; else the
    last line of its output, else the runner's own word."""
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    for line in lines:
        if line.lower().startswith("skipped:"):
            return line[len("skipped:"):].strip()
    return lines[-1] if lines else message or "no reason given"


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    try:
        cases = ElementTree.parse(argv[1]).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as e:
        print("skipped-tests: cannot read %s: %s" % (argv[1], e), file=sys.stderr)
        return 0
    for case in cases:
        output = case.findtext("system-out") or ""
        inner = gtest_skips(output)
        if inner:
            for name, reason in inner:
                print("skipped: %s: %s" % (name, reason))
        elif case.get("status") == "notrun" and case.find("skipped") is not None:
            message = case.find("skipped").get("message", "")
            print("skipped: %s: %s" % (case.get("name"), own_reason(output, message)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
