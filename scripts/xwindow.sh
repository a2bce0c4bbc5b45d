#!/usr/bin/env bash
# Functions for running the real Kestrin window under a virtual X server. Source this file.

# start_xvfb: starts Xvfb on a display number that the server picks itself (-displayfd), so that runs on a
# shared machine never collide, and exports DISPLAY; XVFB_PID holds its process.
start_xvfb() {
    local fifo number=""
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    # The server writes its display number once it accepts connections.
    read -r -t 30 number <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$number" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":${number}"
}

stop_xvfb() {
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}

# wait_for_window TITLE [SECONDS [PID]]: prints the id of the first visible window with that title; gives up
# after SECONDS, or as soon as the process PID (the program that should show it) has exited.
wait_for_window() {
    local title=$1 seconds=${2:-60} pid=${3:-} id
    local tries=$((seconds * 5))
    while [ $tries -gt 0 ]; do
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            return 1
        fi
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
