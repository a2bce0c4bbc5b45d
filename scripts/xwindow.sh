#!/usr/bin/env bash
# Functions for running the real Kestrin window under a virtual X server. Source this file.

# start_xvfb: starts Xvfb on a free display and exports DISPLAY; XVFB_PID holds its process.
start_xvfb() {
    local number
    for number in $(seq 90 140); do
        if [ ! -e "/tmp/.X${number}-lock" ] && [ ! -e "/tmp/.X11-unix/X${number}" ]; then
            Xvfb ":${number}" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
            XVFB_PID=$!
            export DISPLAY=":${number}"
            local tries
            for tries in $(seq 1 50); do
                if xdpyinfo >/dev/null 2>&1; then
                    return 0
                fi
                sleep 0.1
            done
            kill "$XVFB_PID" 2>/dev/null || true
        fi
    done
    echo "no free X display" >&2
    return 1
}

stop_xvfb() {
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}

# wait_for_window TITLE [SECONDS]: prints the id of the first visible window with that title.
wait_for_window() {
    local title=$1 seconds=${2:-60} id
    local tries=$((seconds * 5))
    while [ $tries -gt 0 ]; do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
        tries=$((tries - 1))
    done
    return 1
}

# close_window ID: closes the window as a window manager's close button does.
close_window() {
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/close-window.py" "$1"
}
