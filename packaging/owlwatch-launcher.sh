#!/bin/sh
# Starts the installed program (or owlwatch-tool, by the name this script is called by) from its
# program folder, which lies beside bin/ as lib/owlwatch/.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/owlwatch/$(basename "$0")" "$@"
