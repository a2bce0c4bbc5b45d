#!/usr/bin/env bash
# Photographs the real window under Xvfb for the README: the start-up window, and three moments of the
# whole workflow (edited values, after "Save All", after a drag over the image), the tree with a refused
# value and deletion marks, the batch list's outcomes after a "Save All" with bad files, and a file without
# a window of its own. Writes docs/*.png.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/test"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target kestrin tst_workflow tst_editingwindow tst_batchoutcomes tst_startwindow -j"$(nproc)"

source "$root/scripts/xwindow.sh"
unset QT_QPA_PLATFORM
start_xvfb
trap stop_xvfb EXIT

work=$(mktemp -d)
(cd "$work" && exec "$build/kestrin") &
app=$!
id=$(wait_for_window "Kestrin DICOM batch editor" 240 "$app")
sleep 1
import -window "$id" "$root/docs/screenshot-start.png"
close_window "$id"
wait "$app"

KESTRIN_SCREENSHOTS="$root/docs" QT_QPA_PLATFORM=xcb "$build/tests/tst_workflow"
KESTRIN_SCREENSHOTS="$root/docs" QT_QPA_PLATFORM=offscreen "$build/tests/tst_editingwindow" deleteThroughSaveAndSaveAll
KESTRIN_SCREENSHOTS="$root/docs" QT_QPA_PLATFORM=xcb "$build/tests/tst_batchoutcomes" entriesShowOutcomesAfterSaveAll
KESTRIN_SCREENSHOTS="$root/docs" QT_QPA_PLATFORM=xcb "$build/tests/tst_startwindow" fileWithoutWindowIsNotFlat
rm -rf "$work"
ls -l "$root/docs"
