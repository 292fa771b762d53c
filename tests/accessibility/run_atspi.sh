#!/usr/bin/env bash
# Starts the program under Xvfb with the accessibility bus, as a screen
# reader finds it, and reads its controls' names (and, after a click on a
# film, the values of the details pane) through AT-SPI.
#   run_atspi.sh <filmorel executable> <source dir>
set -euo pipefail
exe="$1"; src="$2"
for cmd in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$cmd" >/dev/null || [ -x "$cmd" ] || { echo "SKIP: $cmd missing"; exit 77; }
done
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "SKIP: python3-pyatspi missing"; exit 77; }
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cp "$src/demo/film.dbf" "$src/demo/film.dbt" "$work/"
cp -R "$src/demo/affiches" "$src/resources/image" "$src/resources/aide" "$work/"
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
sleep 1
cd "$work"
unset QT_QPA_PLATFORM   # the real window system, which carries the accessibility bridge
export DISPLAY="$display" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  sleep 1
  "'"$exe"'" >/dev/null 2>&1 &
  app=$!
  /usr/bin/python3 "'"$src"'/tests/accessibility/atspi_names.py" Filmorel
  rc=$?
  kill $app 2>/dev/null
  exit $rc'
