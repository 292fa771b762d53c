#!/usr/bin/env bash
# Takes docs/loan-tooltip.png: the demo catalogue with a loan book, under a
# virtual screen, a lent film shown and the mouse resting on its borrower.
#   scripts/loan-tooltip.sh [build directory]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
FILMOREL_DEPS_EXTRA="imagemagick xdotool xvfb xauth" bash "$here/scripts/deps.sh" >/dev/null
filmorel="$build/app/filmorel"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The demo restored from its exchange file, each lent film given a day.
cp -r "$here/demo" "$work/demo"
chmod -R u+w "$work/demo"
"$filmorel" --catalogue "$work/demo" export --csv "$work/demo.csv" >/dev/null
python3 - "$work/demo.csv" "$work/dated.csv" <<'PY'
import csv, datetime, sys
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline="")))
today = datetime.date.today()
ago = iter([44, 12, 75, 3, 20, 31, 8, 50])
for row in rows[1:]:
    if row[4]:
        row[8] = (today - datetime.timedelta(days=next(ago, 5))).isoformat()
with open(sys.argv[2], "w", encoding="utf-8-sig", newline="") as out:
    csv.writer(out, lineterminator="\r\n").writerows(rows)
PY
first_lent=$(python3 -c 'import csv,sys; r=list(csv.reader(open(sys.argv[1],encoding="utf-8-sig"))); print(next(x[0] for x in r[1:] if x[4]))' "$work/dated.csv")
mkdir "$work/catalogue"
"$filmorel" init "$work/catalogue" >/dev/null
cp -r "$work/demo/affiches" "$work/catalogue/"
"$filmorel" --catalogue "$work/catalogue" import "$work/dated.csv" >/dev/null

cd "$work/catalogue"
xvfb-run -a -s "-screen 0 1100x600x24" bash -c '
  "$0" & program=$!
  for _ in $(seq 50); do
    window=$(xdotool search --name "^Filmorel - Version 1.0$" 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.2
  done
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The search box: the lent film is shown without knowing its row.
  xdotool mousemove $((X + 100)) $((Y + 369)) click 1
  xdotool key ctrl+a BackSpace
  xdotool type --delay 20 "$1"
  xdotool key Return
  sleep 0.5
  # The mouse resting on the borrower name.
  xdotool mousemove $((X + 236)) $((Y + 167))
  sleep 0.3
  xdotool mousemove $((X + 238)) $((Y + 168))
  sleep 2
  import -window root "$2"
  # The window and the tooltip, on the black of the empty screen around them.
  convert "$2" -trim +repage -bordercolor black -border 12 "$2"
  kill $program
' "$filmorel" "$first_lent" "$here/docs/loan-tooltip.png"
echo "docs/loan-tooltip.png: $first_lent"
