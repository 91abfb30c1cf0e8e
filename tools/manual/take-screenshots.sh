#!/bin/sh
# Takes the manual's screenshots from the real program under Xvfb (a few minutes: one of them
# follows a whole three-minute test run). Needs Xvfb and python3-xlib.
#   tools/manual/take-screenshots.sh build/owlwatch build/manual-screenshots
# OWLWATCH_SHOT_RUN_SECONDS=0 leaves out the test run and its picture of the results.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 PROGRAM_FOLDER OUT_DIR" >&2
    exit 2
fi
exec /usr/bin/python3 "$(dirname "$0")/take_screenshots.py" "$1" "$2"
