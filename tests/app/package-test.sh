#!/usr/bin/env bash
# package-test.sh BUILD_DIR CPACK
#
# Makes the .deb from a built tree, checks what it depends on and holds,
# unpacks it into a throw-away root and runs the program from there headless,
# as an installed copy: its program folder under XDG_CONFIG_HOME.
set -euo pipefail

build=$1
cpack=$2
work=$(mktemp -d)
tarvo_pid=
cleanup() {
  [ -n "$tarvo_pid" ] && kill -KILL "$tarvo_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$build" && "$cpack" -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack could not make the package"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one .deb: ${debs[*]}"
deb=${debs[0]}

# Each package named, as a whole word, in the field.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6gui6 libqt6dbus6 qt6-qpa-plugins libssl3 liblz4-1; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = qt6-wayland ] ||
  fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
version=$(dpkg-deb -f "$deb" Version)

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
expected=(
  ./usr/bin/tarvo
  ./usr/share/applications/io.github.tarvo.Tarvo.desktop
  ./usr/share/metainfo/io.github.tarvo.Tarvo.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/tarvo.svg
)
for size in 16 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/tarvo.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
tarvo=$root/usr/bin/tarvo
# The AppStream file as installed: its desktop entry and icon found beside it.
appstreamcli validate-tree --no-net --strict "$root" >"$work/validate.log" 2>&1 ||
  { cat "$work/validate.log" >&2; fail "the installed AppStream data is not valid"; }
grep -qF "<release version=\"$version\"" "$root/usr/share/metainfo/io.github.tarvo.Tarvo.metainfo.xml" ||
  fail "the AppStream release is not the package's version $version"

# No display, no TARVO_HOME, a home of its own: what a user's first start sees.
export HOME=$work/home XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen
unset TARVO_HOME DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
[ "$("$tarvo" --version)" = "$version" ] || fail "--version says $("$tarvo" --version), the package $version"

folder=$XDG_CONFIG_HOME/tarvo
"$tarvo" >"$work/tarvo.log" 2>&1 &
tarvo_pid=$!
started=
for _ in $(seq 300); do
  if grep -qF '*** Feel free to report bugs!' "$folder/logs/_Status.log" 2>/dev/null; then
    started=1
    break
  fi
  kill -0 "$tarvo_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$started" ] || { cat "$work/tarvo.log" >&2; fail "the installed program did not start in $folder"; }
kill -TERM "$tarvo_pid"
status=0
wait "$tarvo_pid" || status=$?
tarvo_pid=
[ "$status" -eq 0 ] || { cat "$work/tarvo.log" >&2; fail "SIGTERM ended it with status $status"; }
grep -qF 'Session Close: ' "$folder/logs/_Status.log" || fail "no Session Close in the Status log"
# Nothing beside the installed program: it is no portable copy.
[ "$(ls "$root/usr/bin")" = tarvo ] || fail "files beside the program: $(ls "$root/usr/bin")"
echo "tarvo $version: packaged, unpacked and run"
