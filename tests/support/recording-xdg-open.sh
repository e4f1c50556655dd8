#!/bin/sh
# Installed as xdg-open for a test's program: records each launch, one line
# per call, in the file that TARNWELL_LAUNCH_RECORD names, instead of opening
# anything. Under wine the record may be named as the Windows programs see
# it (Z:\...).
record=$TARNWELL_LAUNCH_RECORD
case $record in
  Z:\\*) record=$(printf '%s' "${record#Z:}" | tr '\\' /) ;;
esac
printf '%s\n' "$*" >>"$record"
