#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need.
set -euo pipefail
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev \
  zlib1g-dev libbz2-dev bzip2 lbzip2 libdeflate-dev libssl-dev libcurl4-openssl-dev curl ca-certificates \
  libgtest-dev libbenchmark-dev libcpp-httplib-dev python3 python3-pyftpdlib \
  vsftpd openssh-server tinyproxy squid radosgw ceph-mon ceph-osd \
  qt6-base-dev qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools qt6-translations-l10n libgl1-mesa-dev \
  xvfb xauth imagemagick locales \
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine64
# The tests run as a German user does (decimal comma), and in English.
for loc in de_DE en_US; do
  grep -q "^$loc.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null || echo "$loc.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
done
$SUDO locale-gen >/dev/null
