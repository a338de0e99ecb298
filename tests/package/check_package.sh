#!/usr/bin/env bash
# The Debian package, made by CPack from a finished build and checked without touching
# the machine it runs on:
#   check_package.sh BUILD_DIR SOURCE_DIR
# It reads the package's control fields and contents, installs it with dpkg into a fresh
# root whose package database holds only the machine's own packages that the package
# depends on (so dpkg itself checks every name and version in Depends), runs the
# installed programs from there, and removes the package again.
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for program in kor-t53k kor-t53k-cli; do
  [ -x "$build/bin/$program" ] || { echo "FAIL: $build/bin/$program is not built"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The package, made from the build as it stands.
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not make the package"
  exit 1
fi
shopt -s nullglob
debs=("$work"/out/kor-t53k_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: expected one kor-t53k_*.deb, found ${#debs[@]}"; exit 1; }
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "kor-t53k_$(dpkg-deb -f "$deb" Version)_$arch.deb" ] ||
  fail "file name $(basename "$deb") is not kor-t53k_VERSION_$arch.deb"

# Control fields.
[ "$(dpkg-deb -f "$deb" Package)" = kor-t53k ] || fail "Package is not kor-t53k"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture is not $arch"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Every package name in Depends, alternatives included, without versions.
mapfile -t names < <(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/[[:space:]]//g; /^$/d' | sort -u)
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libqt6printsupport6 libusb-1.0-0 libhidapi-hidraw0 libstdc++6 libc6; do
  printf '%s\n' "${names[@]}" | grep -qx "$lib" || fail "Depends does not name $lib"
done
for name in "${names[@]}"; do
  case $name in
    *-dev | *-dbg | lib32* | *:*) fail "Depends names a build-time or foreign package: $name" ;;
  esac
done

# Contents: every file in its standard place under /usr, owned by root.
dpkg-deb -c "$deb" >"$work/contents"
files=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/contents")
for path in usr/bin/kor-t53k usr/bin/kor-t53k-cli \
  usr/share/doc/kor-t53k/index.html \
  usr/share/applications/kor-t53k.desktop usr/share/applications/kor-t53k-simulator.desktop \
  usr/share/icons/hicolor/scalable/apps/kor-t53k.svg \
  usr/lib/udev/rules.d/60-kor-t53k.rules; do
  grep -qx "$path" <<<"$files" || fail "the package lacks /$path"
done
# The manual's pictures travel with it.
for image in $(grep -oE 'src="[^"]+"' "$source/docs/index.html" | sed -E 's/src="(.*)"/\1/' | sort -u); do
  grep -qx "usr/share/doc/kor-t53k/$image" <<<"$files" || fail "the manual shows $image, which the package lacks"
done
if grep -v '^usr/' <<<"$files" | grep -q .; then fail "files outside /usr: $(grep -v '^usr/' <<<"$files" | tr '\n' ' ')"; fi
if awk '$2 != "root/root"' "$work/contents" | grep -q .; then fail "entries not owned by root/root"; fi

# A fresh root whose database lists the machine's installed packages that Depends names,
# exactly as dpkg records them: dpkg then refuses the install if a name or a version does
# not match Debian's packages.
root="$work/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/available"
: >"$admin/status"
for name in "${names[@]}"; do
  if stanza=$(dpkg-query -s "$name:$arch" 2>/dev/null) || stanza=$(dpkg-query -s "$name" 2>/dev/null); then
    printf '%s\n\n' "$stanza" >>"$admin/status"
    # Their files are the machine's, not the fresh root's: empty file lists.
    if grep -qx 'Multi-Arch: same' <<<"$stanza"; then : >"$admin/info/$name:$arch.list"; else : >"$admin/info/$name.list"; fi
  fi
done
dpkg_root=(dpkg --root="$root" --log="$work/dpkg.log" --force-not-root --force-script-chrootless)
if ! "${dpkg_root[@]}" -i "$deb" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: dpkg could not install the package into a fresh root"
  exit 1
fi
[ "$(dpkg-query --root="$root" -W -f='${Status}' kor-t53k)" = "install ok installed" ] ||
  fail "dpkg does not list kor-t53k as installed"

# The desktop entries start installed programs and show the installed icon.
for entry in "$root"/usr/share/applications/kor-t53k*.desktop; do
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  [ -x "$root/usr/bin/${exec_line%% *}" ] || fail "$(basename "$entry"): Exec=$exec_line is not an installed program"
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$entry").svg" ] ||
    fail "$(basename "$entry"): its Icon is not installed"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "$(basename "$entry") is not a valid desktop entry"
  fi
done
grep -q '^Exec=kor-t53k --simulator$' "$root/usr/share/applications/kor-t53k-simulator.desktop" ||
  fail "the simulated camera's menu entry does not start kor-t53k --simulator"

# The installed programs run from the fresh root, on the simulated camera, each in a root
# directory of its own.
cli="$root/usr/bin/kor-t53k-cli"
"$cli" --help >"$work/help" 2>&1 || fail "kor-t53k-cli --help exits with status $?"
grep -q '^Usage: kor-t53k-cli' "$work/help" || fail "kor-t53k-cli --help prints no usage"
if KOR_T53K_HOME="$work/cli-home" "$cli" --simulator camera-info >"$work/info" 2>&1; then
  grep -q '^product id 0326$' "$work/info" || { cat "$work/info"; fail "camera-info on the simulator names no camera"; }
else
  cat "$work/info"
  fail "kor-t53k-cli --simulator camera-info failed"
fi
if QT_QPA_PLATFORM=offscreen KOR_T53K_HOME="$work/gui-home" \
  "$root/usr/bin/kor-t53k" --simulator --quit-after-start-up >"$work/gui.log" 2>&1; then
  [ -f "$work/gui-home/KOR_T53K.ini" ] || fail "kor-t53k started without writing its settings file"
else
  cat "$work/gui.log"
  fail "kor-t53k --simulator did not start"
fi

# Removing the package takes every file it brought.
if ! "${dpkg_root[@]}" --purge kor-t53k >"$work/remove.log" 2>&1; then
  cat "$work/remove.log"
  fail "dpkg could not remove the package"
fi
left=""
if [ -d "$root/usr" ]; then left=$(find "$root/usr" ! -type d | sed "s|^$root||"); fi
[ -z "$left" ] || fail "files left after removal: $left"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "kor-t53k package: contents, dependencies, install, start and removal checked"
