#!/usr/bin/env bash
# The installed suite: the built tree installed to a folder of its own
# (cmake --install, nothing rebuilt), its tramblex run from there on the
# built-in demo and on the demo's installed files; with PACKAGE given, the
# Debian package made from the same tree, its files and its dependencies.
# Usage: install_test.sh BUILD_DIR OUT_DIR [PACKAGE]
set -euo pipefail

build=$(cd "$1" && pwd) out=$2 package=${3:-}
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
fail() {
  echo "FAIL: $*"
  exit 1
}

prefix="$out/prefix"
cmake --install "$build" --prefix "$prefix" >"$out/install.log"
for program in tramblex tramregr tramfore tramatls tramview; do
  [ -x "$prefix/bin/$program" ] || fail "$program is not in $prefix/bin"
done
[ -f "$prefix/share/doc/tram/README.md" ] || fail "the README is not installed"
[ -n "$(find "$prefix" -path '*/tram/tram-picture.so')" ] || fail "the picture module is not installed"

# Away from the source tree, with only the installed programs on the PATH.
cd "$out"
report=$(env PATH="$prefix/bin:/usr/bin:/bin" tramblex fit) || fail "tramblex fit: status $?"
grep -qx 'outcome:    solved' <<<"$report" || fail "the demo's fit: $report"
grep -qx 'R:          0.9999118' <<<"$report" || fail "the demo's R: $report"
cd "$prefix/share/doc/tram/examples"
report=$(env PATH="$prefix/bin:/usr/bin:/bin" tramblex fit growth.json --format csv) ||
  fail "tramblex fit growth.json: status $?"
grep -qx 'r,,,0.9999118' <<<"$report" || fail "the installed demo files' fit: $report"
# The installed tramblex finds its installed picture module.
env PATH="$prefix/bin:/usr/bin:/bin" tramblex plot growth.json --out "$out/growth.png" >/dev/null ||
  fail "tramblex plot from the install: status $?"
[ -s "$out/growth.png" ] || fail "tramblex plot from the install wrote nothing"

if [ -n "$package" ]; then
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/package" >"$out/cpack.log" 2>&1 ||
    fail "cpack: $(tail -n 5 "$out/cpack.log")"
  deb=$(ls "$out/package"/tram_*.deb)
  files=$(dpkg-deb -c "$deb")
  for f in ./usr/bin/tramblex ./usr/bin/tramfore ./usr/share/doc/tram/README.md; do
    grep -q " $f\$" <<<"$files" || fail "the package lacks $f"
  done
  grep -q '/tram/tram-picture\.so$' <<<"$files" || fail "the package lacks the picture module"
  depends=$(dpkg-deb -f "$deb" Depends)
  for d in libc6 libstdc++6 libpng16-16 libcairo2 fonts-dejavu-core; do
    grep -q "\\b$d\\b" <<<"$depends" || fail "the package does not depend on $d: $depends"
  done
  recommends=$(dpkg-deb -f "$deb" Recommends)
  for r in libsdl2-2.0-0 libchafa0 libtermkey1; do
    grep -q "\\b$r\\b" <<<"$recommends" || fail "the package does not recommend $r: $recommends"
  done
fi
echo "installed and run from $prefix"
