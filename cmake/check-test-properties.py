#!/usr/bin/env python3
"""Fails when a test of a test program lacks what its folder's mavo_tests call names.

Usage: check-test-properties.py <ctest> <folder>:<fixtures,...>:<locks,...> ...
Run in the build tree: every test that runs test_<folder> (its discovered cases and the runs
added by hand) must require each of the folder's fixtures, hold each of its locks and carry a
time-out, and each folder must have tests at all (a discovery that failed shows none)."""
import json
import os
import subprocess
import sys


def runs(test, program):
    return any(os.path.basename(arg) == program for arg in test.get("command", []))


def main():
    ctest, expected = sys.argv[1], sys.argv[2:]
    listing = subprocess.run([ctest, "--show-only=json-v1"], check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    faults = []
    for entry in expected:
        folder, fixtures, locks = entry.split(":")
        fixtures = [f for f in fixtures.split(",") if f]
        locks = [l for l in locks.split(",") if l]
        found = 0
        for test in tests:
            if not runs(test, f"test_{folder}"):
                continue
            props = {p["name"]: p["value"] for p in test.get("properties", [])}
            found += 1
            missing = [f for f in fixtures if f not in props.get("FIXTURES_REQUIRED", [])]
            missing += [l for l in locks if l not in props.get("RESOURCE_LOCK", [])]
            if missing:
                faults.append(f"{test['name']}: lacks {', '.join(missing)}")
            if not props.get("TIMEOUT"):
                faults.append(f"{test['name']}: no TIMEOUT")
        if found == 0:
            faults.append(f"test_{folder}: no tests")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
