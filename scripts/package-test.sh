#!/usr/bin/env bash
# Builds the Debian packages from build/, installs them on this machine
# (root or sudo), runs the installed programs from their installed paths and
# removes the packages again.
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

rm -f build/norvexadmin*_amd64.deb
(cd build && cpack -G DEB >/dev/null)
main_deb=$(ls build/norvexadmin_*_amd64.deb)
server_deb=$(ls build/norvexadmin-updateserver_*_amd64.deb)
echo "== packages: $main_deb $server_deb"

work=$(mktemp -d /tmp/nvx_package_XXXXXX)
cleanup() {
  $SUDO apt-get remove -y norvexadmin norvexadmin-updateserver >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

$SUDO apt-get install -y "./$main_deb" "./$server_deb" >/dev/null

fail() { echo "package test: $*" >&2; exit 1; }
[ -x /usr/bin/NorvexAdmin ] || fail "NorvexAdmin is not in /usr/bin"
[ -x /usr/bin/nvxtool ] || fail "nvxtool is not in /usr/bin"
[ -f /usr/lib/NorvexAdmin/NorvexUpd.cpl ] || fail "the applet is not in /usr/lib/NorvexAdmin"
[ -f /usr/share/NorvexAdmin/NorvexAdmin.ENU ] || fail "the English module is not in /usr/share/NorvexAdmin"
[ -f /usr/share/man/man1/nvxtool.1 ] || fail "man page missing"
[ -f /lib/systemd/system/norvexadmin-updateserver.service ] || [ -f /usr/lib/systemd/system/norvexadmin-updateserver.service ] ||
  fail "systemd unit missing"

# The output is taken whole before it is searched: "grep -q" leaves at the
# first match, and a program still writing into the closed pipe would fail
# the pipeline.
prints() { local out; out=$("$1" "$2") || return 1; grep -q -- "$3" <<<"$out"; }
prints /usr/bin/NorvexAdmin --version '^NorvexAdmin ' || fail "NorvexAdmin --version"
prints /usr/bin/nvxtool --help 'verify' || fail "nvxtool --help"
prints /usr/bin/norvexadmin-updateserver --help '--config' || fail "norvexadmin-updateserver --help"

# The example release with the settings in the user's own folder: an
# installed program never writes beside its binaries.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
unset NORVEX_HOME
mkdir -p "$XDG_DATA_HOME/NorvexAdmin"
cp -r examples/demo "$work/demo"
cp -r examples/home "$work/examplehome"
cp examples/home/NorvexAdmin.xml examples/home/Vendor.xml "$XDG_DATA_HOME/NorvexAdmin/"
# The example's update address is relative to the project: ../home/Updates.
mkdir -p "$work/home/Updates"
/usr/bin/NorvexAdmin -p "$work/demo/Demo.xml" -s -u || fail "unattended release from the installed program"
/usr/bin/nvxtool verify "$work/demo/Demo.nvs" "$XDG_DATA_HOME/NorvexAdmin/Output" || fail "verify"
[ -n "$(ls -A "$work/home/Updates")" ] || fail "nothing uploaded into the update folder"
[ ! -e /usr/bin/NorvexAdmin.xml ] || fail "settings written into /usr/bin"

# The user interface from the installed paths, in English, on a virtual
# display: it must find its English module and help pages in
# share/NorvexAdmin.
if [ -x /usr/bin/xvfb-run ] && prints /usr/bin/NorvexAdmin --help '--selftest'; then
  xvfb-run -a /usr/bin/NorvexAdmin --selftest "$work/selftest.txt" || fail "user interface self test"
  cat "$work/selftest.txt"
  grep -q '^language module: /usr/share/NorvexAdmin/NorvexAdmin.ENU' "$work/selftest.txt" || fail "English module not found"
  grep -q '^help: /usr/share/NorvexAdmin/Help/' "$work/selftest.txt" || fail "help pages not found"
fi

$SUDO apt-get remove -y norvexadmin norvexadmin-updateserver >/dev/null
[ ! -e /usr/bin/NorvexAdmin ] || fail "NorvexAdmin left behind after removal"
echo "== package test passed"
