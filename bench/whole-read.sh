#!/bin/sh
# A whole read as a user runs it: vorlatix-read on the demo's form and scan, a server process started,
# driven and ended, against libtiff's tiffcp copying the same scan uncompressed, which reads and decodes
# the same file and writes it. Both are timed by hyperfine in one run; prints the means and the ratio
# of ours to the peer's, as the other benches' table does.
#
#   bench/whole-read.sh BIN [hyperfine options...]
set -eu
bin="$1"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/../demo/make-inputs.sh" "$bin" "$work"
read_command="$bin/vorlatix-read $work/form.ref $work/scan.tif"
copy_command="tiffcp -c none $work/scan.tif $work/copy.tif"
# Both must do their work before they are timed; hyperfine stops at a command that fails.
VORLATIX_CONFIG="$work/Vorlatix.ini" $read_command >"$work/reading.txt"
grep -q '^registration: ' "$work/reading.txt"
$copy_command
VORLATIX_CONFIG="$work/Vorlatix.ini" hyperfine -N --style none --export-csv "$work/times.csv" "$@" \
    "$read_command" "$copy_command" >/dev/null
# Rows after the header: the command, then its mean in seconds.
awk -F, 'NR == 2 { ours = $2 } NR == 3 { peer = $2 }
    END {
        printf "vorlatix-read %.1f ms, tiffcp -c none %.1f ms\n", ours * 1000, peer * 1000
        printf "%-44s ours/%-14s %8.3f\n", "BM_WholeRead", "tiffcp", ours / peer
    }' "$work/times.csv"
