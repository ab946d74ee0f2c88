#!/bin/sh
# The README's listing of the demo is what vorlatix-read prints for the demo's inputs, made as the run
# script makes them: a change that moves a figure fails here until the README follows.
#
#   demo-readme.sh BIN SOURCE WORK
set -eu
bin="$1"
source="$2"
work="$3"
rm -rf "$work"
"$source/demo/make-inputs.sh" "$bin" "$work"
VORLATIX_CONFIG="$work/Vorlatix.ini" "$bin/vorlatix-read" "$work/form.ref" "$work/scan.tif" >"$work/printed.txt"
# The block after "prints:" under "## The demo".
awk '
    /^## / { section = $0 }
    section == "## The demo" && /^prints:$/ { after = 1; next }
    after && /^```$/ { if (inside) exit; inside = 1; next }
    inside { print }
' "$source/README.md" >"$work/readme.txt"
if [ ! -s "$work/readme.txt" ]; then
    echo "no listing after \"prints:\" under \"## The demo\" in README.md" >&2
    exit 1
fi
if ! diff -u "$work/readme.txt" "$work/printed.txt"; then
    echo "README.md's demo listing (-) differs from what vorlatix-read prints (+)" >&2
    exit 1
fi
