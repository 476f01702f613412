#!/usr/bin/env python3
"""One line for a ctest run, from its JUnit file (ctest --output-junit FILE).

ctest_summary.py FILE

Prints e.g. "240 passed, 1 failed (SgWindow.TitleNamesWhatIsShown), 2 skipped
(DosNames.EveryNameFoundInTheCorpusOpensToItsFile: no corpus at /x)": each
skipped test with its reason, the message of a GoogleTest skip or the line of
a script's that starts with "skipped:".
"""
import sys
import xml.etree.ElementTree as ElementTree


def reason(output):
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") and i + 1 < len(lines) and lines[i + 1].strip():
            return lines[i + 1].strip()
        if line.startswith("skipped:"):
            return line[len("skipped:"):].strip()
    return "no reason given"


def main():
    passed, failed, skipped = [], [], []
    for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase"):
        name = case.get("name")
        if case.find("skipped") is not None:
            skipped.append(f"{name}: {reason(case.findtext('system-out') or '')}")
        elif case.find("failure") is not None or case.get("status") == "fail":
            failed.append(name)
        else:
            passed.append(name)
    parts = [f"{len(passed)} passed"]
    if failed:
        parts.append(f"{len(failed)} failed ({', '.join(failed)})")
    if skipped:
        parts.append(f"{len(skipped)} skipped ({'; '.join(skipped)})")
    print(", ".join(parts))


main()
