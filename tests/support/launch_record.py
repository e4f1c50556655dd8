#!/usr/bin/python3
"""The launches that the recording xdg-open (recording-xdg-open.sh) wrote.

    launch_record.py RECORD     prints them, one a line

A launch is spawned, not awaited: the program may end before its opener has
written. Every process the program started carries TARNWELL_LAUNCH_RECORD=RECORD
in its environment, so once none is left the record is complete.
"""
import os
import sys
import time

SETTLE_DEADLINE_S = 60


def _carriers(marker):
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if marker in f.read().split(b"\0"):
                    found.append(pid)
        except OSError:
            pass  # ended meanwhile, or not ours to read
    return found


def settled_launches(record):
    """Waits until no process of the program is left, then reads the record."""
    marker = ("TARNWELL_LAUNCH_RECORD=%s" % record).encode()
    deadline = time.monotonic() + SETTLE_DEADLINE_S
    while _carriers(marker) and time.monotonic() < deadline:
        time.sleep(0.05)
    if not os.path.exists(record):
        return []
    with open(record) as f:
        return f.read().splitlines()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: launch_record.py RECORD")
    for line in settled_launches(sys.argv[1]):
        print(line)
