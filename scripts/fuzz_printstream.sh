#!/usr/bin/env bash
# A libFuzzer pass over the printer-stream parser and printer model (fuzz/fuzz_printstream.cpp), built with
# clang and ASan+UBSan. Usage: scripts/fuzz_printstream.sh [SECONDS [WORK_DIR]]; defaults 10 and
# build/fuzz-printstream. Exits 77 (skipped) when clang++ is not installed; non-zero when the fuzzer finds
# a crash, which it leaves in WORK_DIR as crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
work=${2:-build/fuzz-printstream}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz_printstream: clang++ is not installed; skipped"
  exit 77
fi
mkdir -p "$work/corpus"
clang++ -std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  fuzz/fuzz_printstream.cpp output/print_stream.cpp -o "$work/fuzz_printstream"
# Seeds: a report page, a barcode label line, graphics of every density, settings, a stream cut short.
seed() { printf "$2" > "$work/corpus/seed-$1"; }
seed page '\x3c\x10\rACME SUPPLY   Page :   1\r\n\r\n\xc9\xcd\xbb\r\n\x0c'
seed label '\x00\x05\x1b3\x18\r\n\r\x1bL\x15\x00\xff\x00\x00\x00\x00\xff\x00\x00\xff\xff\xff\x00\x00\xff\r\r\r\n\r\x1b@\n\r'
seed images '\x10\x03\x1bK\x02\x00\x81\x42\x1bY\x01\x00\xff\x1bZ\x01\x00\x18\x1b*\x05\x01\x00\x7e\x1b*\x21\x01\x00abc'
seed settings '\x20\x07\x1bE\x1b-\x01\x1bC\x00\x0b\x1bD\x08\x10\x00\x1b(U\x01\x00\x0a\x1bJ\x30\tX\bY\x0b'
seed cut '\x00\x01text\x1bL\xff\x00\x01\x02'
# Streams that never leave one place, fed over and over (TAMARIND_FUZZ_FEED) and run once each before the
# fuzzing: lines after ESC 3 0 and after ESC A 0, and graphics of narrow bars.
mkdir -p "$work/stress"
stress() { printf "$2" > "$work/stress/$1"; }
lines=$(printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZ\\r\\n%.0s' 1 2 3 4)
stress esc3 "\\x3c\\x40\\x1b3\\x00$lines"
stress escA "\\x42\\x11\\x1bA\\x00$lines"
stress bars "\\x3c\\x40\\x1b3\\x00\\x1bL\\x78\\x00$(printf '\\xff\\x00%.0s' $(seq 60))\\r\\n"
export ASAN_OPTIONS=detect_leaks=0
cd "$work"
# A sheet holds at most ui::kSheetMarks marks (8 MB as the harness keeps them, 10.5 MB with the room its
# vector grows into): no single allocation may pass 16 MB, and the whole run stays within 1 GB.
limits=(-rss_limit_mb=1024 -malloc_limit_mb=16)
if ! TAMARIND_FUZZ_FEED=262144 ./fuzz_printstream "${limits[@]}" stress/* > stress.log 2>&1; then
  tail -40 stress.log
  echo "fuzz_printstream: a stream at one place failed; the log is in $work/stress.log"
  exit 1
fi
if ./fuzz_printstream -max_total_time="$seconds" -max_len=8192 "${limits[@]}" -print_final_stats=1 corpus \
    > fuzz.log 2>&1; then
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' fuzz.log
else
  tail -60 fuzz.log
  echo "fuzz_printstream: the fuzzer failed; the input is in $work (crash-*), the log in $work/fuzz.log"
  exit 1
fi
