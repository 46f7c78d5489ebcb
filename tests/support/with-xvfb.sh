#!/bin/sh
# Runs a command against an X server of its own: Xvfb at 1024x768, no window
# manager, Qt on its X11 platform. Exits 77 (the test is skipped) only when no
# X server can be had; otherwise with the command's exit code.
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed (scripts/setup.sh): skipped"; exit 77; }
dir=$(mktemp -d) || exit 1
# The server writes its display number to fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
tries=0
while [ ! -s "$dir/display" ] && kill -0 "$server" 2>/dev/null && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start: skipped"
    cat "$dir/log"
    kill "$server" 2>/dev/null
    rm -rf "$dir"
    exit 77
fi
DISPLAY=":$(head -n 1 "$dir/display")" QT_QPA_PLATFORM=xcb "$@"
rc=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $rc
