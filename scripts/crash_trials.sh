#!/usr/bin/env bash
# The kill -9 trials of the store at a larger count than `make test` runs (default 1000 per file, on a file
# with a memo and on one without, each with a second live station reading and writing beside the one killed).
# Usage: scripts/crash_trials.sh [TRIALS]
set -euo pipefail
cd "$(dirname "$0")/.."
make build >/dev/null
TAMARIND_CRASH_TRIALS="${1:-1000}" ./build/tests/test_store --gtest_filter='CrashTrials/*'
