#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from a built build folder (the install
# rules of dist/), unpacked with dpkg-deb into a temporary folder and checked there.
# Usage: check-package.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build_dir=$1
version=$2
source_dir=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not make the package" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/out/korrim-pellorin_${version}_${arch}.deb
if [[ ! -f $deb ]]; then
  echo "FAIL: no $(basename "$deb"); cpack made: $(ls "$work/out")" >&2
  exit 1
fi

# The control fields.
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == korrim-pellorin ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), not $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Maintainer) == *'<'*@*'>' ]] || fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
for library in libc6 libqt6core6 libqt6widgets6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
[[ -n $(field Description) ]] || fail "no Description"

root=$work/root
dpkg-deb -x "$deb" "$root"

# Both programs, runnable with this system's libraries; the fake engine stays out.
for program in pellorin pellorin-cli; do
  [[ -x $root/usr/bin/$program ]] || fail "usr/bin/$program missing"
done
missing_libraries=$(ldd "$root/usr/bin/pellorin" "$root/usr/bin/pellorin-cli" | grep 'not found' || true)
[[ -z $missing_libraries ]] || fail "libraries not found: $missing_libraries"
shown=$("$root/usr/bin/pellorin-cli" --version) || fail "pellorin-cli --version failed"
[[ $shown == "pellorin-cli $version" ]] || fail "pellorin-cli --version says: $shown"
strays=$(cd "$root" && find . -name 'fake-engine*' -o -name '*.a' -o -name 'test_*')
[[ -z $strays ]] || fail "not for installing: $strays"
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z $outside ]] || fail "files outside usr/: $outside"

# The menu entry, and what it names: its program and its icon.
desktop=$root/usr/share/applications/korrim-pellorin.desktop
if [[ -f $desktop ]]; then
  said=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $said"
  if grep -E ': (error|warning):' <<<"$said" >&2; then fail "desktop-file-validate warns"; fi
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [[ -x $root/usr/bin/$exec_program ]] || fail "Exec=$exec_program is not in usr/bin"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [[ $icon == korrim-pellorin ]] || fail "Icon=$icon"
else
  fail "no usr/share/applications/korrim-pellorin.desktop"
fi

# The software centres' metadata, with this version among its releases; validate-tree checks
# the metadata and that the menu entry it launches is in the tree.
metainfo=$root/usr/share/metainfo/example.korrim.Pellorin.metainfo.xml
if [[ -f $metainfo ]]; then
  said=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree: $said"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
else
  fail "no usr/share/metainfo/example.korrim.Pellorin.metainfo.xml"
fi

# The icon in the hicolor theme: the drawing, and a picture of each size (its PNG header says
# its width and height, big-endian, at bytes 16 to 23).
hicolor=$root/usr/share/icons/hicolor
[[ -f $hicolor/scalable/apps/korrim-pellorin.svg ]] || fail "no scalable icon"
for size in 48 128 256; do
  picture=$hicolor/${size}x${size}/apps/korrim-pellorin.png
  if [[ -f $picture ]]; then
    read -r -a header < <(od -An -tu1 -j16 -N8 "$picture")
    width=$(( (header[0] << 24) | (header[1] << 16) | (header[2] << 8) | header[3] ))
    height=$(( (header[4] << 24) | (header[5] << 16) | (header[6] << 8) | header[7] ))
    [[ $width == "$size" && $height == "$size" ]] || fail "$size px icon is ${width}x${height}"
  else
    fail "no ${size}x${size} icon"
  fi
done

# The manual page, as man reads it: no complaint from the typesetter, and the parts a user looks for.
page=$root/usr/share/man/man1/pellorin-cli.1.gz
if [[ -f $page ]]; then
  text=$(MANWIDTH=100 man --warnings -l "$page" 2>"$work/man.err") || fail "man -l failed"
  if [[ -s $work/man.err ]]; then fail "man -l complains: $(cat "$work/man.err")"; fi
  for part in 'pellorin-cli - ' SYNOPSIS '--site' '--version' 'EXIT STATUS' FILES; do
    grep -qF -- "$part" <<<"$text" || fail "the manual page lacks \"$part\""
  done
  # Every exit status the program has (its kExit constants) is told in EXIT STATUS.
  exit_header=$source_dir/src/cli/CommandLineProgram.h
  statuses=$(sed -n 's/^inline constexpr int kExit[A-Za-z]* = \([0-9]*\);.*/\1/p' "$exit_header")
  [[ -n $statuses ]] || fail "no kExit constants in $exit_header"
  told=$(awk '/^EXIT STATUS/ { on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$text")
  for status in $statuses; do
    grep -qE "^ +$status( |$)" <<<"$told" \
      || fail "exit status $status is not in the manual page: add it to dist/pellorin-cli.h2m"
  done
else
  fail "no usr/share/man/man1/pellorin-cli.1.gz"
fi

if ((failures > 0)); then
  echo "$failures check(s) of $(basename "$deb") failed" >&2
  exit 1
fi
echo "$(basename "$deb"): every check passed"
