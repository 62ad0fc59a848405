#!/usr/bin/env bash
# The Debian package end to end: cpack makes it from the install rules of the
# build folder; its contents and maintainer scripts are checked; then, as
# root, dpkg installs it, the demo runs headless from the installed files,
# the menu entry and the systemd unit are checked, a second installation
# leaves one menu entry, removal takes the entry and the programs away and
# purging leaves nothing behind. Without root the installation steps cannot
# run: the unpacked package is checked instead (the demo from its files, the
# unit) and the test ends as skipped (77), saying what it did not do.
# usage: package_test.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
build="$(cd "$1" && pwd)"
source="$(cd "$2" && pwd)"
work="$(mktemp -d /tmp/vek-package-XXXXXX)"
installed=""
cleanup() {
  if [ -n "$installed" ]; then dpkg --purge vek >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

# dpkg takes one caller at a time: wait for the lock rather than fail on it.
dpkg_retry() {
  local try
  for try in $(seq 1 60); do
    if "$@" >"$work/dpkg.log" 2>&1; then return 0; fi
    grep -q 'lock' "$work/dpkg.log" || { cat "$work/dpkg.log" >&2; return 1; }
    sleep 1
  done
  cat "$work/dpkg.log" >&2
  return 1
}

step "cpack -G DEB"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=none >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb="$(ls "$work"/out/*.deb)"
[ -f "$deb" ] || fail "no package made"

step "contents of $(basename "$deb")"
dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' >"$work/contents"
for file in ./opt/vek/bin/vek ./opt/vek/bin/vekagent ./opt/vek/bin/startvek ./opt/vek/bin/vekboot \
    ./opt/vek/bin/vekpakset ./opt/vek/bin/vekctl ./opt/vek/bin/veksim ./opt/vek/bin/vektest ./opt/vek/bin/libvekplat.so \
    ./opt/vek/bin/Pakset.so ./opt/vek/bin/VekRes.so ./opt/vek/bin/VekHAL.so ./opt/vek/bin/VekTerminal.so \
    ./opt/vek/bin/Quarlin.so ./opt/vek/bin/VekPlugin.so ./opt/vek/bin/Orvane.so ./opt/vek/bin/Brisko.so \
    ./opt/vek/bin/VekCEScript.so \
    "./opt/vek/share/vek/demo/Program Files/VEK/System/system.sys" \
    ./opt/vek/share/vek/root/Application/VEK/VEK_LOAD.ini \
    ./lib/systemd/system/vekboot.service ./usr/share/applications/vek.desktop; do
  grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done
if grep -E '_tests$|/testplugins/|/teststart/|vekresgen|/fuzz_' "$work/contents"; then
  fail "test programs or build tools are in the package"
fi
dpkg-deb -I "$deb" >"$work/info"
for script in postinst prerm postrm; do
  grep -q " $script" "$work/info" || fail "no $script script"
done

unit_check() { # unit_check UNIT: the unit as systemd reads it (its programs must exist)
  systemd-analyze verify "$1" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log" >&2; fail "systemd-analyze verify of the unit"; }
}

# VEK_PACKAGE_TEST_NO_INSTALL=1 takes the path of a user without root (to try it as root).
if [ "$(id -u)" -ne 0 ] || [ -n "${VEK_PACKAGE_TEST_NO_INSTALL:-}" ]; then
  step "not root: checking the unpacked package instead of installing it"
  dpkg-deb -x "$deb" "$work/unpacked"
  # The unit with its programs where they were unpacked.
  sed "s#/opt/vek/#$work/unpacked/opt/vek/#g" "$work/unpacked/lib/systemd/system/vekboot.service" \
    >"$work/vekboot.service"
  unit_check "$work/vekboot.service"
  bash "$source/examples/tests/demo.sh" "$work/unpacked/opt/vek/bin" "$work/unpacked/opt/vek/share/vek/demo" ||
    fail "the demo from the unpacked files"
  echo "SKIPPED: installing with dpkg, the menu entry, a second installation and removal need root"
  exit 77
fi

menu=/var/lib/vek/Platform/navigator.xml
entries() { grep -o '<command>\\Application\\VEK\\StartVek.exe</command>' "$menu" | wc -l; }

if dpkg -s vek >/dev/null 2>&1; then
  fail "a vek package is installed already on this machine: the test would replace it"
fi
[ ! -e /var/lib/vek ] || fail "/var/lib/vek exists already: the test would take it over"

step "dpkg -i"
installed=yes
dpkg_retry dpkg -i "$deb" || fail "dpkg -i"
[ "$(entries)" = 1 ] || fail "the menu holds $(entries) launcher entries after installing"
grep -q '^Exec=.*/opt/vek/bin/startvek' /usr/share/applications/vek.desktop || fail "the desktop entry"
unit_check /lib/systemd/system/vekboot.service

step "the demo from the installed files, headless"
bash "$source/examples/tests/demo.sh" /opt/vek/bin /opt/vek/share/vek/demo || fail "the demo from /opt/vek"

step "dpkg -i a second time"
dpkg_retry dpkg -i "$deb" || fail "the second dpkg -i"
[ "$(entries)" = 1 ] || fail "the menu holds $(entries) launcher entries after installing twice"

step "dpkg -r"
dpkg_retry dpkg -r vek || fail "dpkg -r"
[ "$(entries)" = 0 ] || fail "the launcher's entry stayed in the menu"
for gone in /opt/vek /lib/systemd/system/vekboot.service /usr/share/applications/vek.desktop; do
  [ ! -e "$gone" ] || fail "$gone is left after removal"
done

step "dpkg --purge"
dpkg_retry dpkg --purge vek || fail "dpkg --purge"
installed=""
[ ! -e /var/lib/vek ] || fail "/var/lib/vek is left after purging"
if dpkg -s vek >/dev/null 2>&1; then fail "dpkg still knows the package"; fi
echo ok
