#!/usr/bin/env bash
# The tests' X display: an Xvfb server, so flows with boxes, timers and playback run
# in real windows (the offscreen platform answers boxes by itself and hides hangs).
#   xvfb.sh start   start Xvfb on $KINEMO_TEST_X_DISPLAY (default :71) unless it runs
#   xvfb.sh stop    stop it
set -euo pipefail
display="${KINEMO_TEST_X_DISPLAY:-:71}"
number="${display#:}"
pid_file="/tmp/kinemo-xvfb-$number.pid"

running() { xdpyinfo -display "$display" >/dev/null 2>&1; }

start() {
    command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/install-deps.sh)" >&2; exit 1; }
    if running; then
        echo "X display $display is ready"
        return
    fi
    # A stale lock of a server that died keeps a new one from starting.
    rm -f "/tmp/.X$number-lock" "/tmp/.X11-unix/X$number"
    setsid Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 < /dev/null &
    echo $! > "$pid_file"
    for _ in $(seq 100); do running && break; sleep 0.1; done
    running || { echo "Xvfb did not start on $display" >&2; exit 1; }
    echo "X display $display is ready"
}

stop() {
    if [ -f "$pid_file" ]; then
        kill "$(cat "$pid_file")" 2>/dev/null || true
        rm -f "$pid_file"
    fi
}

case "${1:-start}" in
    start) start ;;
    stop) stop ;;
    *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
