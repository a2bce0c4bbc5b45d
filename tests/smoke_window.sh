#!/usr/bin/env bash
# Runs the built editor in a real window under Xvfb on a file whose one value has an odd length: the window with
# its title appears, a screenshot is taken, the window is closed as a user closes it, and the process must exit
# 0 without having printed the library's warnings (the file's length is one).
# Usage: smoke_window.sh KESTRIN_BINARY OUTPUT_FOLDER
set -euo pipefail
binary=$1
out=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../scripts/xwindow.sh"

mkdir -p "$out"
unset QT_QPA_PLATFORM
start_xvfb
trap stop_xvfb EXIT

# A value of odd length, which the library reads with a warning.
python3 - "$out/odd.dcm" <<'PY'
import struct, sys
def element(group, number, vr, value):
    return struct.pack("<HH2sH", group, number, vr, len(value)) + value
meta_rest = element(2, 0x10, b"UI", b"1.2.840.10008.1.2.1\0")
meta = element(2, 0, b"UL", struct.pack("<I", len(meta_rest))) + meta_rest
data = element(0x10, 0x10, b"PN", b"Doe^Joh")
open(sys.argv[1], "wb").write(b"\0" * 128 + b"DICM" + meta + data)
PY
(cd "$out" && exec "$binary" odd.dcm 2>"$out/stderr.txt") &
app=$!

# The title names the open file.
if ! id=$(wait_for_window "odd.dcm - Kestrin DICOM batch editor" 240 "$app"); then
    echo "FAIL: the window did not appear with the file open" >&2
    kill "$app" 2>/dev/null || true
    exit 1
fi
echo "window $id: $(xwininfo -id "$id" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')"
sleep 1
import -window root "$out/smoke-window.png"
[ -s "$out/smoke-window.png" ] || { echo "FAIL: no screenshot" >&2; exit 1; }

close_window "$id"
# Up to a minute: a sanitized build on a busy machine takes a while to check its memory at exit.
for _ in $(seq 1 600); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
    echo "FAIL: the editor did not exit after its window was closed" >&2
    kill "$app"
    exit 1
fi
status=0
wait "$app" || status=$?
echo "exit status $status"
if grep -a '^W: ' "$out/stderr.txt" >/dev/null; then
    echo "FAIL: the library's warnings reached standard error:" >&2
    cat "$out/stderr.txt" >&2
    exit 1
fi
exit $status
