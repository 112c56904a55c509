#!/usr/bin/env bash
# The kill -9 trials of posting at a larger count than `make test` runs (default 500): stations posting to
# the A/R journal are killed at random moments, and the journal must end with every invoice and payment
# exactly once.
# Usage: scripts/posting_trials.sh [TRIALS]
set -euo pipefail
cd "$(dirname "$0")/.."
make build >/dev/null
TAMARIND_POSTING_TRIALS="${1:-500}" ./build/tests/test_receivables --gtest_filter='PostingTrials.*'
