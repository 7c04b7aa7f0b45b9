#!/usr/bin/env bash
# The X11 back end end to end: under an X server (run by xvfb-run), the probe
# opens a real window and presents four coloured quarters; xwd reads the
# window back from the server and the probe's dump reader checks the pixels
# and the title. Exit 77 (skipped) when xwd is missing.
set -euo pipefail
probe=$1
command -v xwd >/dev/null || { echo "xwd is not installed"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run under xvfb-run"; exit 1; }

work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; [ -n "${pid:-}" ] && wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkfifo "$work/stdin"
VEXOR_WINDOW=x11 "$probe" show <"$work/stdin" >"$work/out.txt" &
pid=$!
exec 3>"$work/stdin" # keeps the probe's input open until we are done

# Wait (at most ten seconds) for the probe to report its window.
for _ in $(seq 1 100); do
  grep -q '^window ' "$work/out.txt" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || { echo "the probe ended early"; cat "$work/out.txt"; exit 1; }
  sleep 0.1
done
id=$(awk '/^window /{print $2}' "$work/out.txt")
[ -n "$id" ] || { echo "the probe reported no window"; exit 1; }

xwd -silent -id "$id" -out "$work/window.xwd"

failures=0
check() { # x y expected-colour
  local got
  got=$("$probe" pixel "$work/window.xwd" "$1" "$2" | sed -n 's/^pixel=//p')
  if [ "$got" != "$3" ]; then
    echo "pixel $1,$2: expected $3, got ${got:-nothing}"
    failures=$((failures + 1))
  else
    echo "pixel $1,$2: $got"
  fi
}
check 5 5 FF0000   # top left: red
check 58 5 00FF00  # top right: green
check 5 42 0000FF  # bottom left: blue
check 58 42 FFFFFF # bottom right: white
check 31 23 FF0000 # the last red pixel before the quarters meet
check 32 24 FFFFFF

name=$("$probe" pixel "$work/window.xwd" 0 0 | sed -n 's/^name=//p')
if [ "$name" != "Vexor3D Viewer" ]; then
  echo "window title: expected \"Vexor3D Viewer\", got \"$name\""
  failures=$((failures + 1))
fi

echo >&3
exec 3>&-
wait "$pid"
pid=
[ "$failures" -eq 0 ] || exit 1
echo "X11 window pixels as presented"
