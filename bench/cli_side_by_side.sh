#!/usr/bin/env bash
# The command line beside the tools a user would compare it with, on the
# same 100 000-film catalogue, in one hyperfine run: reading the table's two
# files (cat), another dBASE reader (dbview -b), and filmorel's commands.
#   bench/cli_side_by_side.sh [bench build directory] [films]
# The bench build directory needs bench_cli and filmorel (-DFILMOREL_BUILD_BENCH=ON).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
films="${2:-100000}"
command -v hyperfine >/dev/null || { echo "hyperfine is needed: apt-get install hyperfine" >&2; exit 1; }
filmorel="$build/app/filmorel"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/catalogue" "$work/empty"
"$build/bench/bench_cli" --make "$work/catalogue" "$films"
"$build/bench/bench_cli" --csv "$work/films.csv" "$films"
cp "$here/resources/film.dbf" "$here/resources/film.dbt" "$work/empty/"
chmod u+w "$work/empty"/film.*
cd "$work/catalogue"
env -u DISPLAY -u WAYLAND_DISPLAY hyperfine --warmup 1 --runs 5 -N \
  --command-name "cat film.dbf film.dbt" "cat film.dbf film.dbt" \
  --command-name "dbview -b film.dbf" "dbview -b film.dbf" \
  --command-name "filmorel --help" "$filmorel --help" \
  --command-name "filmorel export FILE" "$filmorel export $work/out.xls" \
  --command-name "filmorel export --csv FILE" "$filmorel export --csv $work/out.csv" \
  --command-name "filmorel export --csv - (standard output)" "$filmorel export --csv -" \
  --command-name "filmorel check" "$filmorel check" \
  --command-name "filmorel import --dry-run ($films lines)" "$filmorel --catalogue $work/empty import --dry-run $work/films.csv" \
  --output=null
# The import into an empty catalogue changes it: each run starts afresh.
hyperfine --runs 3 -N --prepare "cp $here/resources/film.dbf $here/resources/film.dbt $work/empty/" \
  --command-name "filmorel import ($films lines, empty catalogue)" "$filmorel --catalogue $work/empty import $work/films.csv" \
  --output=null
# Peak memory of the import, into an empty catalogue (GNU time's %M, in kB),
# beside the size of the table files it writes. FILMOREL_MEMORY_FILMS sets
# the number of lines (1000000 for the million-line figure).
memory_films="${FILMOREL_MEMORY_FILMS:-$films}"
if [ -x /usr/bin/time ]; then
  [ "$memory_films" = "$films" ] || "$build/bench/bench_cli" --csv "$work/films.csv" "$memory_films"
  cp "$here/resources/film.dbf" "$here/resources/film.dbt" "$work/empty/"
  peak=$( { /usr/bin/time -f "%M" "$filmorel" --catalogue "$work/empty" import "$work/films.csv" >/dev/null; } 2>&1 | tail -1)
  echo "import of $memory_films lines: peak memory $((peak / 1024)) MB; table files $(( $(stat -c %s "$work/empty/film.dbf") / 1048576 + $(stat -c %s "$work/empty/film.dbt") / 1048576 )) MB"
fi
