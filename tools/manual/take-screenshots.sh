#!/bin/sh
# Takes the manual's screenshots from the real program under Xvfb (some fifteen seconds; the picture
# of the results shows a result file written by owlwatch-tool simulate, so the program folder needs
# both programs). Needs Xvfb and python3-xlib.
#   tools/manual/take-screenshots.sh [--best-effort] build/owlwatch build/manual-screenshots
set -eu
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 [--best-effort] PROGRAM_FOLDER OUT_DIR" >&2
    exit 2
fi
exec /usr/bin/python3 "$(dirname "$0")/take_screenshots.py" "$@"
