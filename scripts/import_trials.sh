#!/usr/bin/env bash
# The kill -9 trials of `tamarind import` at a larger count than `make test` runs (default 200): an import of
# 3,000 customers is killed at random moments (half of them while it writes) beside a station adding
# customers of its own, and the import must be all or nothing, settled by the next start-up, import or
# check --repair, with nothing the other station wrote lost.
# Usage: scripts/import_trials.sh [TRIALS]
set -euo pipefail
cd "$(dirname "$0")/.."
make build >/dev/null
TAMARIND_IMPORT_TRIALS="${1:-200}" ./build/tests/test_app --gtest_filter='ImportTrials.*'
