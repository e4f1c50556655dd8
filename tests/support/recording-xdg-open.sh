#!/bin/sh
# Installed as xdg-open for a test's program: records each launch, one line
# per call, in the file that TARNWELL_LAUNCH_RECORD names, instead of opening
# anything.
printf '%s\n' "$*" >>"$TARNWELL_LAUNCH_RECORD"
