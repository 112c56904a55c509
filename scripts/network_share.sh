#!/usr/bin/env bash
# The tests on a real network share. A GlusterFS server runs on this machine inside a network namespace of
# its own (a veth pair carries its one address, so no traffic leaves the machine) with two volumes on bricks
# in a scratch folder:
#   tamarind-raw   as GlusterFS installs it, mounted twice with no options
#   tamarind-safe  with the settings the README gives, mounted twice with the README's mount options
# Each mount is a client of its own with its own caches, so two mounts of one volume behave as two machines.
# The tests then run with stations split across the two mounts, and everything is taken down again on the
# way out, also when a step fails.
#
# Usage: scripts/network_share.sh [--ci | --run COMMAND]
#   --ci           where this machine cannot serve or mount the share (no /dev/fuse, not root, no network
#                  namespaces), print one line "network share tests SKIPPED: <why>" and exit 0
#   --run COMMAND  run COMMAND (through bash) on the share instead of the tests, with TAMARIND_SHARE_DIRS
#                  and TAMARIND_RAW_DIRS (DIR1:DIR2 of each volume) set
#   --bench        the benchmarks of the share instead of the tests (bench_share, and bench_invoices over
#                  TAMARIND_BENCH_INVOICES invoices, default 2,000, on the share and locally)
# TAMARIND_SHARE_SECONDS sets how long the stations trial runs (default 60).
set -uo pipefail
cd "$(dirname "$0")/.."
CI_MODE=0
RUN=""
[ "${1:-}" = "--ci" ] && CI_MODE=1
[ "${1:-}" = "--run" ] && RUN="${2:?--run needs a command}"
if [ "${1:-}" = "--bench" ]; then
  CI_MODE=1  # a machine that cannot serve the share says so and the other benchmarks go on
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAMARIND_BENCH=ON -DTAMARIND_TESTS=OFF >/dev/null &&
    cmake --build build-bench -j "$(nproc)" --target bench_share bench_invoices >/dev/null || exit 1
  export TAMARIND_BENCH_INVOICES="${TAMARIND_BENCH_INVOICES:-2000}"
  RUN='./build-bench/bench/bench_share
       echo "bench_invoices on a local directory:"; ./build-bench/bench/bench_invoices
       echo "bench_invoices on the share:"; TAMARIND_BENCH_DIR="${TAMARIND_SHARE_DIRS%%:*}" ./build-bench/bench/bench_invoices'
fi

cannot() {
  if [ "$CI_MODE" = 1 ]; then
    echo "network share tests SKIPPED: $1"
    exit 0
  fi
  echo "network share tests cannot run here: $1" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || cannot "mounting a GlusterFS volume needs root"
[ -c /dev/fuse ] || cannot "no /dev/fuse on this machine"
bash scripts/deps.sh network || cannot "the GlusterFS packages could not be installed"
command -v glusterd >/dev/null && command -v ip >/dev/null && command -v nsenter >/dev/null ||
  cannot "glusterd, ip or nsenter is missing"
pgrep -x glusterd >/dev/null && cannot "a glusterd is already running on this machine"

NS="tamarind-share-$$"
ADDR="10.213.7.1"
WORK="$(mktemp -d /var/tmp/tamarind-share.XXXXXX)"
MOUNTS=()
in_ns() { nsenter --net="/var/run/netns/$NS" "$@"; }
gl() { in_ns gluster --mode=script "$@"; }

cleanup() {
  set +e
  for m in "${MOUNTS[@]}"; do umount -l "$m" 2>/dev/null; done
  for v in tamarind-raw tamarind-safe; do
    gl volume stop "$v" force >/dev/null 2>&1
    gl volume delete "$v" >/dev/null 2>&1
  done
  pkill -f "glusterfs.*tamarind-(raw|safe)" 2>/dev/null
  pkill -x glusterfsd 2>/dev/null
  pkill -x glusterd 2>/dev/null
  sleep 0.5
  rm -rf /var/lib/glusterd/vols/tamarind-raw /var/lib/glusterd/vols/tamarind-safe
  ip netns del "$NS" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "$NS" || cannot "no network namespaces here (ip netns add failed)"
in_ns ip link set lo up
in_ns ip link add tgl0 type veth peer name tgl1 || cannot "no veth devices here"
in_ns ip addr add "$ADDR/24" dev tgl0
in_ns ip link set tgl0 up
in_ns ip link set tgl1 up

in_ns glusterd --log-file="$WORK/glusterd.log" || cannot "glusterd did not start"
for i in $(seq 50); do gl volume list >/dev/null 2>&1 && break; sleep 0.2; done

mkdir -p "$WORK/bricks"
gl volume create tamarind-raw "$ADDR:$WORK/bricks/raw" force >/dev/null || cannot "volume create failed"
gl volume create tamarind-safe "$ADDR:$WORK/bricks/safe" force >/dev/null || cannot "volume create failed"
# The documented volume: no translator serves a cached copy of a file or its attributes, and no write is
# held back in the client after it was acknowledged.
gl volume set tamarind-safe performance.quick-read off >/dev/null
gl volume set tamarind-safe performance.stat-prefetch off >/dev/null
gl volume set tamarind-safe performance.write-behind off >/dev/null
gl volume start tamarind-raw >/dev/null && gl volume start tamarind-safe >/dev/null || cannot "volume start failed"

mount_volume() {  # VOLUME DIR [OPTIONS]
  mkdir -p "$2"
  local opts=()
  [ -n "${3:-}" ] && opts=(-o "$3")
  for i in $(seq 25); do
    in_ns mount -t glusterfs "${opts[@]}" "$ADDR:/$1" "$2" 2>/dev/null && { MOUNTS+=("$2"); return 0; }
    sleep 0.2
  done
  cannot "mounting $1 on $2 failed"
}
SAFE_OPTS="direct-io-mode=enable,attribute-timeout=0,entry-timeout=0,negative-timeout=0"
mount_volume tamarind-raw "$WORK/raw1"
mount_volume tamarind-raw "$WORK/raw2"
mount_volume tamarind-safe "$WORK/safe1" "$SAFE_OPTS"
mount_volume tamarind-safe "$WORK/safe2" "$SAFE_OPTS"

if [ -z "$RUN" ]; then make build >/dev/null || { echo "network share tests: the build failed" >&2; exit 1; }; fi
export TAMARIND_SHARE_DIRS="$WORK/safe1:$WORK/safe2"
export TAMARIND_RAW_DIRS="$WORK/raw1:$WORK/raw2"
export TAMARIND_SHARE_SECONDS="${TAMARIND_SHARE_SECONDS:-60}"
if [ -n "$RUN" ]; then
  bash -c "$RUN"
  exit $?
fi

failed=0
step() {  # NAME COMMAND...
  local name="$1"
  shift
  echo "== $name"
  if "$@"; then echo "== $name: passed"; else echo "== $name: FAILED"; failed=$((failed + 1)); fi
}

# share-check must refuse the volume as installed and pass the documented one.
raw_refused() { ! ./build/tamarind share-check "$WORK/raw1" "$WORK/raw2"; }
step "share-check on the volume as installed (must fail)" raw_refused
step "share-check on the documented volume" ./build/tamarind share-check "$WORK/safe1" "$WORK/safe2"

# The trials of the stores and the procedures, with stations split across the two mounts.
step "stations, and a reindex beside starting stations, across two mounts" ./build/tests/test_store --gtest_filter='Share*.*'
step "numbering across two mounts" ./build/tests/test_billing --gtest_filter='Share*.*'
step "posting across two mounts" ./build/tests/test_receivables --gtest_filter='Share*.*'

if [ "$failed" -ne 0 ]; then
  echo "network share tests: $failed step(s) FAILED"
  exit 1
fi
echo "network share tests: all passed"
