#!/usr/bin/env bash
# filmorel prets on 100 000 films with a loan book of 20 000 entries, the
# whole program from start to exit, beside reading the two tables' files.
#   bench/prets.sh [bench build directory] [films] [entries]
# The bench build directory needs bench_cli and filmorel (-DFILMOREL_BUILD_BENCH=ON).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
films="${2:-100000}"
entries="${3:-20000}"
command -v hyperfine >/dev/null || { echo "hyperfine is needed: apt-get install hyperfine" >&2; exit 1; }
filmorel="$build/app/filmorel"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_cli" --make "$work" "$films"
"$build/bench/bench_cli" --book "$work" "$entries"
cd "$work"
env -u DISPLAY -u WAYLAND_DISPLAY hyperfine --warmup 2 --runs 20 -N \
  --command-name "cat film.dbf pret.dbf" "cat film.dbf pret.dbf" \
  --command-name "filmorel prets" "$filmorel prets" \
  --command-name "filmorel prets --retard" "$filmorel prets --retard" \
  --command-name "filmorel prets --csv" "$filmorel prets --csv" \
  --command-name "filmorel prets --historique" "$filmorel prets --historique" \
  -i --output=null
