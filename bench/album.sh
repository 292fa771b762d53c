#!/usr/bin/env bash
# The whole program's figures for the album: `filmorel album` on the demo
# and on catalogues of 10,000 and 100,000 films sharing 1,000 posters, the
# first time and again with nothing changed; wall time and peak memory.
#   bench/album.sh [bench build directory]
# The bench build directory needs bench_album and filmorel (-DFILMOREL_BUILD_BENCH=ON).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
filmorel="$build/app/filmorel"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds and peak resident memory of one run.
measure() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" env -u DISPLAY -u WAYLAND_DISPLAY "$@" >/dev/null 2>&1
  read -r seconds kilobytes <"$work/time"
  printf '%-45s %7.2f s %7d MB\n' "$name" "$seconds" $((kilobytes / 1024))
}

measure "demo (20 films), first time" "$filmorel" album --catalogue "$here/demo" "$work/demo-album"
measure "demo (20 films), unchanged" "$filmorel" album --catalogue "$here/demo" "$work/demo-album"
for films in 10000 100000; do
  "$build/bench/bench_album" --make "$work/c$films" "$films" 1000
  measure "$films films, 1000 posters, first time" "$filmorel" album --catalogue "$work/c$films" "$work/a$films"
  measure "$films films, 1000 posters, unchanged" "$filmorel" album --catalogue "$work/c$films" "$work/a$films"
  measure "$films films, PDF alone" "$filmorel" album --catalogue "$work/c$films" --pdf "$work/a$films.pdf"
  rm -rf "$work/a$films" "$work/c$films" "$work/a$films.pdf"
done
