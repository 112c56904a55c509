#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need (with the argument
# `network`, those of the network share tests instead).
# Skips what is already installed; runs apt-get update at most once.
set -euo pipefail
PACKAGES=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev libvterm-dev libzint-dev tmux)
# PDF files of printer streams (cairo, FreeType, fontconfig and the DejaVu fonts), the tools that read them
# back in the tests (poppler, zbar), and clang with libFuzzer for the printer-stream fuzzer and the store's
# fuzzer (`make fuzz`).
PACKAGES+=(libcairo2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core poppler-utils zbar-tools
           clang libclang-rt-dev)
# Python's csv module reads the command line's CSV back in the tests, as a spreadsheet would.
PACKAGES+=(python3)
# hledger reads the ledger export back in the tests (a test oracle only: the program never runs it).
PACKAGES+=(hledger)
# man reads the installed manual page back in the tests of `make install`.
PACKAGES+=(man-db groff-base)
# `scripts/deps.sh network`: the GlusterFS server and client the network share tests serve and mount.
if [ "${1:-}" = "network" ]; then
  PACKAGES=(glusterfs-server glusterfs-client iproute2 util-linux procps)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
