#!/usr/bin/env bash
# The site's archive holds every file of the site, under pram-site-VERSION/,
# and its page names the version.
#   site_archive.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
archive=$build/pram-site-$version.tar.gz
[ -s "$archive" ] || { echo "FAIL: no $archive"; exit 1; }
listed=$(tar tzf "$archive" | grep -v '/$' | sort)
expected=$(cd "$build/site" && find . -type f | sed "s|^\./|pram-site-$version/|" | sort)
[ "$listed" = "$expected" ] || { echo "FAIL: the archive is not the site:"; diff <(echo "$expected") <(echo "$listed") || true; exit 1; }
for file in index.html page.js worker.js pram-web.wasm coi-serviceworker.js examples/index.json examples/sum.eje; do
  grep -qxF "pram-site-$version/$file" <<<"$listed" || { echo "FAIL: the archive lacks $file"; exit 1; }
done
tar xzOf "$archive" "pram-site-$version/index.html" | grep -qF "<small id=\"version\">$version</small>" ||
  { echo "FAIL: the archive's page does not name $version"; exit 1; }
echo "$(wc -l <<<"$listed") files in $(basename "$archive")"
