#!/usr/bin/python3
"""What a screen reader hears of the windows on the display, read through
AT-SPI on the session bus that the environment names.

    atspi_probe.py tree TITLE SECONDS [UNTIL]
        Prints the accessible objects of the window titled TITLE, one a line:
        role | name | description | states | value. Containers without a name
        and the scroll bars of text areas are left out. Waits up to SECONDS for the window, and until two reads
        agree (and, with UNTIL, a line matches that regular expression).
    atspi_probe.py values OUT READY
        Appends a line to OUT for each value change announced: the value as
        read back, or "?" when it could not be (the program answers only
        when it handles its messages, and may have ended); creates READY once
        it listens; runs until SIGTERM.
"""
import re
import signal
import sys
import time

import pyatspi
from gi.repository import GLib

CONTAINERS = {"filler", "panel", "frame", "separator", "scroll bar"}
STATES = [
    (pyatspi.STATE_FOCUSED, "focused"),
    (pyatspi.STATE_IS_DEFAULT, "default"),
    (pyatspi.STATE_EXPANDABLE, "expandable"),
    (pyatspi.STATE_EXPANDED, "expanded"),
    (pyatspi.STATE_CHECKED, "checked"),
]


def describe(node):
    states = node.getState()
    words = [word for state, word in STATES if states.contains(state)]
    if not states.contains(pyatspi.STATE_SHOWING):
        words.append("hidden")
    if not states.contains(pyatspi.STATE_SENSITIVE):
        words.append("disabled")
    value = ""
    try:
        v = node.queryValue()
        value = "%g of %g..%g" % (v.currentValue, v.minimumValue, v.maximumValue)
    except NotImplementedError:
        pass
    return " | ".join([node.getRoleName(), node.name, node.description, " ".join(words), value])


def walk(node, lines):
    if node.getRoleName() not in CONTAINERS or node.name:
        lines.append(describe(node))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, lines)


def find_window(title):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is not None and window.name == title and window.getState().contains(pyatspi.STATE_SHOWING):
                return window
    return None


def tree(title, seconds, until):
    deadline = time.monotonic() + seconds
    previous = None
    while True:
        lines = None
        try:
            window = find_window(title)
            if window is not None:
                lines = []
                walk(window, lines)
        except Exception as error:  # a window going away while it is read
            lines = None
            print("read again after: %s" % error, file=sys.stderr)
        if lines is not None and lines == previous and (until is None or any(re.search(until, l) for l in lines)):
            print("\n".join(lines))
            return 0
        previous = lines
        if time.monotonic() > deadline:
            print("no stable window %r%s within %d s; last read:\n%s" %
                  (title, "" if until is None else " matching /%s/" % until, seconds,
                   "\n".join(previous or [])), file=sys.stderr)
            return 1
        time.sleep(0.2)


def values(out_path, ready_path):
    out = open(out_path, "a", buffering=1)

    def on_value(event):
        try:
            value = "%g" % event.source.queryValue().currentValue
        except Exception as error:
            value = "?"
            print("value unread: %s" % error, file=sys.stderr)
        out.write(value + "\n")

    pyatspi.Registry.registerEventListener(on_value, "object:property-change:accessible-value")
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: pyatspi.Registry.stop() or False)
    GLib.idle_add(lambda: open(ready_path, "w").close() or False)
    pyatspi.Registry.start()
    return 0


def main(argv):
    if len(argv) in (4, 5) and argv[1] == "tree":
        return tree(argv[2], int(argv[3]), argv[4] if len(argv) == 5 else None)
    if len(argv) == 4 and argv[1] == "values":
        return values(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
