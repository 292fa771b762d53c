#!/usr/bin/env bash
# The import of a 100 000-film sheet, .ods and .xlsx, beside the same films
# as CSV, as a user runs it: hyperfine for the time, GNU time for the peak
# memory.
#   bench/import_sheets.sh [bench build directory] [films]
# The bench build directory needs bench_sheets, bench_cli and filmorel
# (-DFILMOREL_BUILD_BENCH=ON).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
films="${2:-100000}"
command -v hyperfine >/dev/null || { echo "hyperfine is needed: apt-get install hyperfine" >&2; exit 1; }
filmorel="$build/app/filmorel"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"
"$build/bench/bench_sheets" --ods "$work/films.ods" "$films"
"$build/bench/bench_sheets" --xlsx "$work/films.xlsx" "$films"
"$build/bench/bench_cli" --csv "$work/films.csv" "$films"
fresh="cp $here/resources/film.dbf $here/resources/film.dbt $work/empty/ && chmod u+w $work/empty/film.dbf $work/empty/film.dbt"
cd "$work"
env -u DISPLAY -u WAYLAND_DISPLAY hyperfine --runs 5 -N --prepare "sh -c '$fresh'" \
  --command-name "filmorel import films.ods ($films rows, empty catalogue)" "$filmorel --catalogue $work/empty import $work/films.ods" \
  --command-name "filmorel import films.xlsx ($films rows, empty catalogue)" "$filmorel --catalogue $work/empty import $work/films.xlsx" \
  --command-name "filmorel import films.csv ($films lines, empty catalogue)" "$filmorel --catalogue $work/empty import $work/films.csv" \
  --output=null
for file in films.ods films.xlsx films.csv; do
  sh -c "$fresh"
  peak=$( { /usr/bin/time -f "%M" "$filmorel" --catalogue "$work/empty" import "$work/$file" >/dev/null; } 2>&1 | tail -1)
  echo "import of $file ($films rows, $(( $(stat -c %s "$work/$file") / 1048576 )) MB): peak memory $((peak / 1024)) MB"
done
