#!/usr/bin/env bash
# Runs the built editor in a real window under Xvfb: the window with its title appears, a screenshot is
# taken, the window is closed as a user closes it, and the process must exit 0.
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

(cd "$out" && exec "$binary") &
app=$!

if ! id=$(wait_for_window "Kestrin DICOM batch editor" 240 "$app"); then
    echo "FAIL: the window did not appear" >&2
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
wait "$app"
status=$?
echo "exit status $status"
exit $status
