#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets:
# the four programs on the installed examples (to the README's figures),
# from any folder; every manual page rendering without a warning, pram's
# with every command HELP lists and each program's with every option its
# --help lists; then the Debian package, its fields and its files.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION
# Exits 77 (skipped) when man, groff or dpkg-deb are not installed.
set -euo pipefail
build=$1 source=$2 version=$3
for tool in man groff dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: the install test is skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/pram bin/pram-asm bin/pramc bin/pram-lab \
            share/pram/examples/sum.eje share/pram/examples/sum.pal share/pram/examples/sweep/n32.txt \
            share/doc/pram/README.md share/doc/pram/CHANGELOG.md share/doc/pram/pal.md; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
grep -q "^## $version" "$source/CHANGELOG.md" || fail "CHANGELOG.md has no section for $version"

# One version everywhere.
for program in pram pram-asm pramc pram-lab; do
  got=$("$prefix/bin/$program" --version)
  [ "$got" = "$program $version" ] || fail "$program --version says '$got', not '$program $version'"
done

# The README's table of examples: | `name` | what | Max | Seq | Par | ... |
examples=$prefix/share/pram/examples
rows=$(grep -E '^\| `[a-z]+` \| .* \| [0-9]+ \| [0-9]+ \| [0-9]+ \|' "$source/README.md" | tr -d '`' |
       awk -F'|' '{ gsub(/ /, "", $2); gsub(/ /, "", $4); gsub(/ /, "", $5); gsub(/ /, "", $6); print $2, $4, $5, $6 }')
[ -n "$rows" ] || fail "no table of examples in the README"
while read -r name max seq par; do
  script="GO\nCOMPLEX\nQUIT\n"
  [ -e "$examples/$name.txt" ] && script="INPUT $name.txt\n$script"
  figures=$(cd "$examples" && printf "$script" | "$prefix/bin/pram" "$name" | tr -d '\r' | grep '^CONTROL|T[0-9]*>COMPLEX' -A1 | tail -1)
  [ "$figures" = "MaxProcessor : $max Seq Time : $seq Par Time : $par" ] ||
    fail "installed pram on $name: '$figures', the README says $max, $seq, $par"
done <<<"$rows"

# From another folder: the tools write beside what they are given, pram reads
# and writes relative to the current folder.
mkdir "$work/student"
(
  cd "$work/student"
  cp "$examples/sum.pal" "$examples/sum.txt" .
  "$prefix/bin/pramc" -o mine.eje sum.pal
  "$prefix/bin/pram-asm" -o asm.eje "$examples/sum.pasm"
  printf 'INPUT sum.txt\nGO\nSAVE 0, 9, copy\nQUIT\n' | "$prefix/bin/pram" mine | tr -d '\r' | grep -q '^Sum: 726$'
  [ -s mine.map ] && [ -s asm.eje ] && [ -s copy.eje ]
  "$prefix/bin/pram-lab" --fit par:logn "$examples/sum.pasm" "$examples"/sweep/n*.txt | grep -q '^fit par = 1.000 \* logn'
) || fail "the installed programs in a folder of one's own"

# The manual pages: rendered without a warning, every command and option in.
man_dir=$prefix/share/man
pages=$(cd "$man_dir" && ls man*/*)
for page in pram.1 pram-asm.1 pramc.1 pram-lab.1 pram-eje.5 pram-map.5 pram-pal.7; do
  grep -q "/$page" <<<"$pages" || fail "no manual page $page"
done
for page in $pages; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$man_dir/$page" 2>&1 >/dev/null || echo "man failed")
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
  warnings=$(zcat -f "$man_dir/$page" | groff -man -t -ww -z 2>&1 || echo "groff failed")
  [ -z "$warnings" ] || fail "groff $page: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_dir/$page" 2>/dev/null | grep -q "pram $version" ||
    fail "$page does not name version $version"
done
# The text as written, escapes undone: \- is -, font changes go.
page_text() { zcat -f "$man_dir/man1/$1.1"* | sed -e 's/\\-/-/g' -e 's/\\f[BIR]//g' -e 's/\\(bu//g'; }
pram_page=$(page_text pram)
help=$(printf 'HELP\nQUIT\n' | "$prefix/bin/pram" | tr -d '\r')
keywords=$(sed -n 's/^  \([A-Z<][A-Za-z<>]*\) .*/\1/p' <<<"$help")
[ "$(wc -l <<<"$keywords")" -gt 20 ] || fail "HELP listed too few commands to check: $keywords"
while read -r keyword; do
  [ "$keyword" = "<number>" ] && word=NUMBER || word=$keyword
  summary=$(grep -E "^  $keyword +" <<<"$help" | sed -E 's/^  [^ ]+ +//')
  grep -qiF -- "$summary" <<<"$pram_page" || fail "pram.1 lacks the line of $keyword: $summary"
  # Every form HELP word shows (the command's unindented lines, before the
  # blank line that parts an instruction of the same name) is in the page.
  forms=$(printf 'HELP %s\nQUIT\n' "$word" | "$prefix/bin/pram" | tr -d '\r' |
          awk '/^CONTROL\|T0>HELP/ { on = 1; next } on && (/^$/ || /^CONTROL\|/) { exit } on && /^[A-Za-z<]/')
  [ -n "$forms" ] || fail "HELP $word shows no form"
  while read -r form; do
    [ "$form" = number ] && continue  # the bare number's form is its HELP line
    grep -qxF -- "$form" <<<"$pram_page" || fail "pram.1 lacks the form '$form' of $keyword"
  done <<<"$forms"
done <<<"$keywords"
for program in pram pram-asm pramc pram-lab; do
  text=$(page_text "$program")
  options=$("$prefix/bin/$program" --help | grep -E '^ +-' | grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z0-9-]*' | tr -d ' ,' | sort -u)
  [ -n "$options" ] || fail "$program --help lists no option"
  for option in $options; do
    grep -qF -- "$option" <<<"$text" || fail "$program.1 lacks the option $option"
  done
done

# The Debian package.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null
deb=$(ls "$work"/package/pram_*.deb)
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Maintainer Architecture Depends
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package has no maintainer"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "the package's Depends names no libc6 (shlibdeps)"
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
echo "$contents"
for file in ./usr/bin/pram ./usr/bin/pram-asm ./usr/bin/pramc ./usr/bin/pram-lab ./usr/share/man/man1/pram.1.gz \
            ./usr/share/man/man5/pram-eje.5.gz ./usr/share/man/man7/pram-pal.7.gz ./usr/share/pram/examples/sum.eje \
            ./usr/share/doc/pram/README.md; do
  grep -qxF -- "$file" <<<"$contents" || fail "the package lacks $file"
done
outside=$(grep -v '^\./$\|^\./usr/' <<<"$contents" || true)
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"
# The packaged (stripped) programs run.
dpkg-deb -x "$deb" "$work/unpacked"
for program in pram pram-asm pramc pram-lab; do
  [ "$("$work/unpacked/usr/bin/$program" --version)" = "$program $version" ] || fail "the packaged $program does not run"
done

# The package as Debian's checker sees it: no error and no warning (the
# information tags are shown), its copyright file and change log in place.
for file in ./usr/share/doc/pram/copyright ./usr/share/doc/pram/changelog.gz; do
  grep -qxF -- "$file" <<<"$contents" || fail "the package lacks $file"
done
head -1 "$work/unpacked/usr/share/doc/pram/copyright" | grep -q '^Format: .*copyright-format/1.0/$' ||
  fail "the copyright file is not in Debian's machine-readable form"
zcat "$work/unpacked/usr/share/doc/pram/changelog.gz" | head -1 | grep -qxF "pram ($version) unstable; urgency=medium" ||
  fail "the change log's first entry is not for $version"
if command -v lintian >/dev/null; then
  # lintian refuses nothing as root but says so; that line is no finding.
  findings=$(lintian --display-info "$deb" 2>&1 | grep -v '^running with root privileges' || true)
  [ -z "$findings" ] || echo "$findings"
  bad=$(grep -E '^[EW]: ' <<<"$findings" || true)
  [ -z "$bad" ] || fail "lintian: $bad"
else
  echo "lintian is not installed: the package is not checked with it"
fi

# The pages as mandoc checks them: not a warning, not a note of style; each
# dated from this version's heading in CHANGELOG.md.
date=$(sed -n "s/^## $version (\([0-9-]*\))$/\1/p" "$source/CHANGELOG.md")
[ -n "$date" ] || fail "CHANGELOG.md's heading for $version has no date (## $version (YYYY-MM-DD))"
for page in $pages; do
  zcat -f "$man_dir/$page" | grep -q "^\.TH [^ ]* [0-9] $date " || fail "$page is not dated $date"
  if command -v mandoc >/dev/null; then
    lint=$(zcat -f "$man_dir/$page" | mandoc -Tlint 2>&1 || true)
    [ -z "$lint" ] || fail "mandoc -Tlint $page: $lint"
  fi
done
command -v mandoc >/dev/null || echo "mandoc is not installed: the pages are not checked with it"
lab_page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_dir/man1/pram-lab.1.gz" 2>/dev/null)
for heading in "EXIT STATUS" REPORTS EXAMPLES; do
  grep -qx "$heading" <<<"$lab_page" || fail "pram-lab.1 has no section $heading"
done
for word in "--csv" "--junit" "--json" "fit par = 1.000 * logn" "--timeout 10"; do
  grep -qF -- "$word" <<<"$lab_page" || fail "pram-lab.1 does not show $word"
done

[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
echo "installed, checked and packaged pram $version"
