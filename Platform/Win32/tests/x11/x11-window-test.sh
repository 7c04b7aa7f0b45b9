#!/usr/bin/env bash
# The X11 back end end to end: under an X server (run by xvfb-run), the probe
# opens a real window and presents four coloured quarters; xwd reads the
# window back from the server and the probe's dump reader checks the pixels
# and the title. Then the same for a full-screen popup, whose frame must be
# scaled over the whole screen. Exit 77 (skipped) when xwd is missing.
set -euo pipefail
probe=$1
command -v xwd >/dev/null || { echo "xwd is not installed"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run under xvfb-run"; exit 1; }

work=$(mktemp -d)
pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0

# Starts the probe in MODE and dumps its window to $work/MODE.xwd.
dump() {
  local mode=$1
  rm -f "$work/stdin"
  mkfifo "$work/stdin"
  VEXOR_WINDOW=x11 "$probe" "$mode" <"$work/stdin" >"$work/$mode.txt" &
  pid=$!
  exec 3>"$work/stdin" # keeps the probe's input open until we are done
  # Wait (at most ten seconds) for the probe to report its window.
  for _ in $(seq 1 100); do
    grep -q '^window ' "$work/$mode.txt" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { echo "$mode: the probe ended early"; cat "$work/$mode.txt"; exit 1; }
    sleep 0.1
  done
  local id
  id=$(awk '/^window /{print $2}' "$work/$mode.txt")
  [ -n "$id" ] || { echo "$mode: the probe reported no window"; exit 1; }
  xwd -silent -id "$id" -out "$work/$mode.xwd"
  echo >&3
  exec 3>&-
  wait "$pid"
  pid=
}

check() { # mode x y expected-colour
  local got
  got=$("$probe" pixel "$work/$1.xwd" "$2" "$3" | sed -n 's/^pixel=//p')
  if [ "$got" != "$4" ]; then
    echo "$1: pixel $2,$3: expected $4, got ${got:-nothing}"
    failures=$((failures + 1))
  else
    echo "$1: pixel $2,$3: $got"
  fi
}

dump show
check show 5 5 FF0000   # top left: red
check show 58 5 00FF00  # top right: green
check show 5 42 0000FF  # bottom left: blue
check show 58 42 FFFFFF # bottom right: white
check show 31 23 FF0000 # the last red pixel before the quarters meet
check show 32 24 FFFFFF
name=$("$probe" pixel "$work/show.xwd" 0 0 | sed -n 's/^name=//p')
if [ "$name" != "Vexor3D Viewer" ]; then
  echo "window title: expected \"Vexor3D Viewer\", got \"$name\""
  failures=$((failures + 1))
fi

# Full screen covers the X screen (1024 x 768 under the test's Xvfb).
dump fullscreen
check fullscreen 10 10 FF0000
check fullscreen 1013 10 00FF00
check fullscreen 10 757 0000FF
check fullscreen 1013 757 FFFFFF
check fullscreen 500 380 FF0000
check fullscreen 530 390 FFFFFF

# X input becomes Win32 messages: keys (F10 as a system key), the pointer
# with its buttons (no moves outside the window, as on Windows without a
# capture), and the window manager's close.
VEXOR_WINDOW=x11 timeout 30 "$probe" input >"$work/input.txt"
cat >"$work/expected.txt" <<'END'
WM_KEYDOWN 65 alt=0 previous=0
WM_KEYUP 65
WM_SYSKEYDOWN 121 alt=0 previous=0
WM_SYSKEYUP 121
WM_MOUSEMOVE 10 20 buttons=0
WM_LBUTTONDOWN 10 20
WM_MOUSEMOVE 12 22 buttons=1
WM_LBUTTONUP 65521 22
WM_CLOSE
END
if ! diff -u "$work/expected.txt" "$work/input.txt"; then
  echo "input: the messages differ"
  failures=$((failures + 1))
else
  echo "input: messages as expected"
fi

# Files dragged onto a window that accepts them (the XDND protocol), named
# in full Windows form: on no drive but Z:, the host's root.
mkdir -p "$work/run/vxm"
(cd "$work/run" && VEXOR_DRIVE_C= VEXOR_DRIVE_Z= VEXOR_WINDOW=x11 timeout 30 "$probe" drop) >"$work/drop.txt"
cat >"$work/expected-drop.txt" <<'END'
WM_DROPFILES 2 point=30,40
file=Z:\tmp\My Ship.vxm
file=Z:\maps\b.vxm
finished=1 accepted=1
END
if ! diff -u "$work/expected-drop.txt" "$work/drop.txt"; then
  echo "drop: the messages differ"
  failures=$((failures + 1))
else
  echo "drop: files as expected"
fi

# File dialogs without a scripted answer: zenity when installed (a stand-in
# zenity records its arguments here), else a prompt on the terminal, else a
# note, once. The answers come back as full Windows names, typed names taken
# from the initial folder "vxm" of drive C: (the working folder).
mkdir -p "$work/bin" "$work/run/vxm"
cat >"$work/bin/zenity" <<'END'
#!/bin/sh
printf '%s\n' "$@" >"$ZENITY_LOG"
echo "$ZENITY_ANSWER"
END
chmod +x "$work/bin/zenity"
got=$(cd "$work/run" && PATH="$work/bin:$PATH" ZENITY_LOG="$work/zenity.txt" ZENITY_ANSWER="$work/run/vxm/ship" \
  VEXOR_DRIVE_C= VEXOR_WINDOW=x11 "$probe" dialog </dev/null 2>&1)
if [ "$got" != 'chosen=C:\vxm\ship.vxm' ] || ! grep -qx -- '--title=Load Vexor3D Object' "$work/zenity.txt" ||
  ! grep -qx -- '--file-filter=Vexor3D Databases (\*.VXM) | \*.vxm' "$work/zenity.txt"; then
  echo "dialog through zenity: got \"$got\""
  cat "$work/zenity.txt" 2>/dev/null || true
  failures=$((failures + 1))
else
  echo "dialog through zenity: $got"
fi
got=$(cd "$work/run" && PATH=/nonexistent VEXOR_DRIVE_C= VEXOR_WINDOW=x11 "$probe" dialog <<<"typed" 2>/dev/null)
if [ "$got" != 'chosen=C:\vxm\typed.vxm' ]; then
  echo "dialog on the terminal: got \"$got\""
  failures=$((failures + 1))
else
  echo "dialog on the terminal: $got"
fi
got=$(cd "$work/run" && PATH=/nonexistent VEXOR_WINDOW=x11 "$probe" dialog 2 </dev/null 2>"$work/note.txt")
notes=$(grep -c 'no file dialog can be shown (zenity is not installed and there is no terminal to ask on)' \
  "$work/note.txt" || true)
if [ "$got" != $'cancelled\ncancelled' ] || [ "$notes" != 1 ] || [ "$(wc -l <"$work/note.txt")" != 1 ]; then
  echo "dialogs with neither zenity nor a terminal: got \"$got\", on standard error:"
  cat "$work/note.txt"
  failures=$((failures + 1))
else
  echo "dialogs with neither zenity nor a terminal: cancelled, said once"
fi

[ "$failures" -eq 0 ] || exit 1
echo "X11 window pixels, input and dialogs as expected"
