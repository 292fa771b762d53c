#!/usr/bin/env bash
# The album as a browser shows it: the demo catalogue's album opened in a
# headless chromium, screenshots kept beside this test's build files, the
# cards counted and every picture seen loaded, the search tried, the HTML
# checked by tidy and the PDF's pages counted by pdftoppm.
#   browser_album.sh FILMOREL DEMO_FOLDER OUTPUT_FOLDER CHECK_PAGE
set -euo pipefail
filmorel=$1 demo=$2 out=$3 check=$4

for tool in chromium tidy pdftoppm; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (apt-get install chromium tidy poppler-utils)"
    exit 77
  fi
done

rm -rf "$out"
mkdir -p "$out"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

browser() {
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" --window-size=1200,900 "$@" 2>/dev/null
}
# The page's DOM once its scripts have run.
dom() { browser --virtual-time-budget=5000 --dump-dom "$1"; }

# The demo's album and PDF.
album=$out/album
report=$("$filmorel" album --catalogue "$demo" "$album" --pdf "$out/album.pdf" 2>/dev/null)
echo "$report"
films=$(sed -n 's/^Album de \([0-9]*\) films.*/\1/p' <<<"$report")
[ "${films:-0}" -gt 0 ] || fail "no film count in the report"

browser --screenshot="$out/index.png" "file://$album/index.html" >/dev/null
browser --screenshot="$out/film.png" "file://$album/films/1.html" >/dev/null
[ -s "$out/index.png" ] && [ -s "$out/film.png" ] || fail "no screenshot"

# One card per film, every picture loaded, on the index and on a film page.
cp "$check" "$out/check.html"
for page in index.html films/1.html stats.html; do
  seen=$(browser --allow-file-access-from-files --virtual-time-budget=5000 \
    --dump-dom "file://$out/check.html#album/$page" | sed -n 's/.*<pre id="resultat">\(.*\)<\/pre>.*/\1/p')
  echo "$page: $seen"
  case $page in
    index.html) [[ $seen == "cartes=$films images=$films cassees=0 " ]] || fail "$page: $seen" ;;
    films/*) [[ $seen == "cartes=0 images=1 cassees=0 " ]] || fail "$page: $seen" ;;
    *) [[ $seen == *"cassees=0 "* ]] || fail "$page: $seen" ;;
  esac
done

# The search, as a link with ?q= gives it: "chateau" finds the films whose
# title holds « château » in any case, and no other.
catalogue=$out/catalogue-chateaux
cp -r "$demo" "$catalogue"
printf '%s\r\n' 'Titre,Qualité,Son/Image,Catégorie,Prêté à,Rangement,Description,Affiche' \
  'le château des brumes,***,DVD Rip,Fantastique,,z1,Un château.,' \
  'Château-Gaillard,**,DVD Rip,Documentaire,,z2,Une forteresse.,' \
  'le chat botté,*,DVD Rip,Dessin animé,,z3,Un chat.,' >"$out/chateaux.csv"
"$filmorel" import --catalogue "$catalogue" --keep-case "$out/chateaux.csv" >/dev/null
"$filmorel" album --catalogue "$catalogue" "$out/album-chateaux" >/dev/null 2>&1
found=$(dom "file://$out/album-chateaux/index.html?q=chateau" | tr '\n' ' ' \
  | grep -o '<li class="carte" data-r="[^"]*">' | sed 's/.*data-r="\([^ ]*\) \([^ ]*\) \([^ ]*\).*/\1 \2 \3/' | sort | tr '\n' '|')
echo "chateau: $found"
[ "$found" = "chateau-gaillard documentaire z2|le chateau des|" ] || fail "search for chateau shows: $found"

# Valid HTML: tidy finds no error (nor warning) in each kind of page.
for page in index.html films/1.html stats.html categorie-comedie.html; do
  tidy -q -e "$album/$page" >"$out/tidy.txt" 2>&1 || fail "tidy on $page: $(cat "$out/tidy.txt")"
done

# Printed from the browser: twelve cards an A4 page.
browser --no-pdf-header-footer --print-to-pdf="$out/index-printed.pdf" "file://$album/index.html" >/dev/null
printed=$(pdfinfo "$out/index-printed.pdf" | sed -n 's/^Pages: *//p')
echo "index printed: $printed pages"
[ "$printed" -eq $(((films + 11) / 12)) ] || fail "index printed on $printed pages for $films films"

# The PDF: the statistics' page, then twelve films a page.
pdftoppm -r 20 -png "$out/album.pdf" "$out/pdf-page"
pages=$(find "$out" -name 'pdf-page*.png' | wc -l)
expected=$((1 + (films + 11) / 12))
echo "PDF: $pages pages"
[ "$pages" -eq "$expected" ] || fail "PDF of $pages pages instead of $expected"

[ "$failures" -eq 0 ] || exit 1
echo "Screenshots: $out/index.png $out/film.png"
