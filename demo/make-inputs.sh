#!/bin/sh
# Makes the demo's inputs in OUT with the programs in BIN: the sample form's image and reference, a
# filled-in scan of it turned and shifted as a real scan lies, stored as a G4 TIFF file, and the settings
# file the demo reads with. The run script's demo and the test of the README's listing both make them
# here, so that they cannot drift apart.
#
#   demo/make-inputs.sh BIN OUT
set -eu
bin="$1"
out="$2"
demo="$(dirname "$0")"
mkdir -p "$out"
"$bin/mkform" --fields "$demo/form.json" --output "$out/form.pbm"
"$bin/mkref" --image "$out/form.pbm" --fields "$demo/form.json" --output "$out/form.ref"
"$bin/mkscan" --image "$out/form.pbm" --fields "$demo/form.json" --fill "$demo/fill.json" \
    --output "$out/scan.tif" --skew 1.5 --shift 12 -8 --seed 7
# A settings file of its own, so that a user's settings neither change the demo nor are changed by it.
# Without a file every option would read as 0, and a largest skew of 0 degrees would register nothing.
cat >"$out/Vorlatix.ini" <<'EOF_SETTINGS'
[Options]
AutoOrient=1
AutoScale=1
MaxSkew=3
OMRThreshold=0
WarningLevel=1
EOF_SETTINGS
