#!/usr/bin/env bash
# Sets up a fresh machine, builds, writes the sample content and starts the viewer in it.
# With a display the viewer opens its window; without one it runs a short demo script headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh
content=${VEXOR_CONTENT_DIR:-$root/build/sample}
if [ ! -x build/vexor3d-test ] && [ ! -x build/Vexor3D/vexor3d-test ]; then
  echo "The viewer is not built yet; the build above is all there is to run."
  exit 0
fi
viewer=$(ls build/Vexor3D/vexor3d-test 2>/dev/null || ls build/vexor3d-test)
build/tools/make-sample-content "$content"
cd "$content"
if [ -n "${DISPLAY:-}" ]; then
  exec "$root/$viewer" "$@"
fi
export VEXOR_WINDOW=headless VEXOR_CLOCK=fixed:16 VEXOR_DRIVE_C="$content"
export VEXOR_INPUT="$root/scripts/demo.input"
"$root/$viewer" "$@"
echo "Screenshot: $content/screenshot.bmp"
echo "Log:        $content/Vexor3D Test Log.txt"
