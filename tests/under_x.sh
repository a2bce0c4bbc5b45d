#!/usr/bin/env bash
# Runs a window test suite on the X platform under Xvfb instead of offscreen: key bindings, focus and window
# activation then come from a real X server, as a user's desktop gives them.
# Usage: under_x.sh TEST_BINARY [ARGUMENTS...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../scripts/xwindow.sh"

start_xvfb
trap stop_xvfb EXIT
QT_QPA_PLATFORM=xcb "$@"
