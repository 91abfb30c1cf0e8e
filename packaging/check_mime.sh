#!/bin/sh
# The result type builds into a MIME database beside shared-mime-info's own types and names a result
# file by its name, *.owl in any case (*.OWL, *.Owl), ahead of the RDF type that also claims *.owl, and by its first
# bytes whatever its name; the menu entry hands it a file.
# usage: check_mime.sh PACKAGING_DIR
set -eu
dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/mime/packages" "$work/home"
cp "$dir/owlwatch-mime.xml" "$work/mime/packages/owlwatch.xml"
system=/usr/share/mime/packages/freedesktop.org.xml
if [ -f "$system" ]; then
    cp "$system" "$work/mime/packages/"
fi
update-mime-database "$work/mime" >/dev/null 2>&1
fail() { echo "check_mime: $*"; exit 1; }

weight() { # weight TYPE PATTERN: the weight globs2 gives the case-insensitive pattern
    grep -E "^[0-9]+:$1:$(printf '%s' "$2" | sed 's/[.*]/\\&/g')(:[^c]|$)" "$work/mime/globs2" | head -n 1 | cut -d: -f1
}
ours=$(weight application/x-owlwatch-result '*.owl')
[ -n "$ours" ] || fail "no case-insensitive *.owl glob"
# A case-sensitive glob of the same pattern makes GIO drop the case-insensitive one.
if grep -qE '^[0-9]+:application/x-owlwatch-result:.*:cs' "$work/mime/globs2"; then
    fail "a case-sensitive glob beside the case-insensitive one"
fi
rdf=$(weight application/rdf+xml '*.owl')
if [ -n "$rdf" ]; then
    [ "$ours" -gt "$rdf" ] || fail "the *.owl glob ($ours) does not outweigh RDF's *.owl ($rdf)"
fi
grep -q 'application/x-owlwatch-result' "$work/mime/magic" || fail "no magic"

# What the desktop's own tools say, where they are installed.
printf 'QOWLSDAT\000\000\000\000' >"$work/x.OWL"
for name in x.owl x.Owl x.oWL no-extension; do
    cp "$work/x.OWL" "$work/$name"
done
for file in x.OWL x.owl x.Owl x.oWL no-extension; do
    if command -v gio >/dev/null 2>&1; then
        got=$(XDG_DATA_DIRS="$work" XDG_DATA_HOME="$work/home" gio info -a standard::content-type "$work/$file" |
            sed -n 's/^ *standard::content-type: //p')
        [ "$got" = application/x-owlwatch-result ] || fail "gio: $file is $got"
    fi
    if command -v mimetype >/dev/null 2>&1; then
        got=$(XDG_DATA_DIRS="$work" XDG_DATA_HOME="$work/home" mimetype --brief "$work/$file")
        [ "$got" = application/x-owlwatch-result ] || fail "mimetype (xdg-mime): $file is $got"
    fi
done

grep -qx 'MimeType=application/x-owlwatch-result;' "$dir/owlwatch.desktop" || fail "no MimeType in the menu entry"
grep -q '^Exec=owlwatch %f$' "$dir/owlwatch.desktop" || fail "the menu entry passes no file"
echo "check_mime: OK"
