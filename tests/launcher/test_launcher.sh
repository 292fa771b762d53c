#!/usr/bin/env bash
# The launcher, installed into a scratch prefix: on an empty home it prepares
# the catalogue directory and starts the program there; on an existing one it
# touches nothing. The demo opens and lists its films.
set -euo pipefail
build="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
export HOME="$work/home" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The program runs until stopped; give it time to start, then stop it.
launch() { timeout 4 "$prefix/bin/filmorel-launcher" "$@" >/dev/null 2>&1 || [ $? -eq 124 ] || fail "launcher ended with an error"; }

launch
cat="$HOME/Filmorel"
for f in film.dbf film.dbt image/logo.jpg image/etoile.gif image/hvert.gif aide/aide.htm; do
  [ -f "$cat/$f" ] || fail "$f missing from a new catalogue directory"
done
cmp -s "$cat/film.dbf" "$prefix/share/filmorel/film.dbf" || fail "the new table is not the empty one installed"

# An existing catalogue: nothing is overwritten, even a changed picture.
echo "my own" > "$cat/image/logo.jpg"
printf 'x' >> "$cat/film.dbt"
before=$(cd "$cat" && find . -type f -exec md5sum {} + | sort)
launch
after=$(cd "$cat" && find . -type f -exec md5sum {} + | sort)
[ "$before" = "$after" ] || fail "the launcher changed an existing catalogue"

# The demo catalogue opens and holds its films.
launch --demo
demo="$HOME/Filmorel-demo"
[ -f "$demo/film.dbf" ] && [ -d "$demo/affiches" ] && [ -f "$demo/image/logo.jpg" ] || fail "demo not prepared"
count=$(/usr/bin/python3 -c "import dbfread,sys; print(len(list(dbfread.DBF(sys.argv[1], encoding='cp1252'))))" "$demo/film.dbf")
[ "$count" -ge 15 ] || fail "demo holds $count films"

# The menu's second action: the catalogue's album, written into its folder
# album/ and handed to the browser.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$1" > "%s/opened"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
PATH="$work/bin:$PATH" launch --album
[ -f "$cat/album/index.html" ] && [ -f "$cat/album/stats.html" ] || fail "no album written by --album"
[ "$(cat "$work/opened" 2>/dev/null)" = "$cat/album/index.html" ] || fail "the album was not opened in the browser"
grep -q "^Actions=album;" "$prefix/share/applications/filmorel.desktop" \
  && grep -q "^Exec=$prefix/bin/filmorel-launcher --album" "$prefix/share/applications/filmorel.desktop" \
  || fail "the menu entry has no album action"

# Without a display the launcher says so plainly.
msg=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/filmorel-launcher" 2>&1 || true)
grep -q "xvfb-run" <<<"$msg" || fail "no advice without a display"

# The menu entry names the installed launcher.
grep -q "^Exec=$prefix/bin/filmorel-launcher" "$prefix/share/applications/filmorel.desktop" || fail "desktop entry"
# A system-wide install, staged as the package stages it: the menu entry
# names /usr/bin/filmorel-launcher, and the launcher takes its data from the
# share/filmorel beside its bin, /usr/share/filmorel once installed.
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
grep -qx "Exec=/usr/bin/filmorel-launcher" "$root/usr/share/applications/filmorel.desktop" || fail "system desktop entry"
export FILMOREL_HOME="$HOME/system"
launch_system() { timeout 4 "$root/usr/bin/filmorel-launcher" >/dev/null 2>&1 || [ $? -eq 124 ] || fail "system launcher ended with an error"; }
launch_system
cmp -s "$FILMOREL_HOME/film.dbf" "$root/usr/share/filmorel/film.dbf" && [ -f "$FILMOREL_HOME/aide/aide.htm" ] \
  || fail "the system launcher did not prepare the catalogue from /usr/share/filmorel"
echo "launcher: all good"
