#!/bin/sh
# Takes the manual's screenshots from the real program under Xvfb (about two and a half minutes: one
# of them follows a whole two-minute test run). Needs Xvfb and python3-xlib.
#   tools/manual/take-screenshots.sh [--best-effort] build/owlwatch build/manual-screenshots
# OWLWATCH_SHOT_RUN_SECONDS=0 leaves out the test run and its picture of the results.
set -eu
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 [--best-effort] PROGRAM_FOLDER OUT_DIR" >&2
    exit 2
fi
exec /usr/bin/python3 "$(dirname "$0")/take_screenshots.py" "$@"
