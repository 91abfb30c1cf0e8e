#!/bin/sh
# The result type builds into a MIME database and claims *.OWL; the menu entry hands it a file.
# usage: check_mime.sh PACKAGING_DIR
set -eu
dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/mime/packages"
cp "$dir/owlwatch-mime.xml" "$work/mime/packages/owlwatch.xml"
update-mime-database "$work/mime"
grep -q '^[0-9]*:application/x-owlwatch-result:\*\.OWL:cs' "$work/mime/globs2" || { echo "no *.OWL glob"; exit 1; }
grep -q 'application/x-owlwatch-result' "$work/mime/magic" || { echo "no magic"; exit 1; }
grep -qx 'MimeType=application/x-owlwatch-result;' "$dir/owlwatch.desktop" || { echo "no MimeType in the menu entry"; exit 1; }
grep -q '^Exec=owlwatch %f$' "$dir/owlwatch.desktop" || { echo "the menu entry passes no file"; exit 1; }
echo "check_mime: OK"
