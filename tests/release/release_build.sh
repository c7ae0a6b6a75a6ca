#!/usr/bin/env bash
# Configures and builds a packager's Release build in a temporary folder, with warnings turned
# into errors, so that a warning new to the optimiser is seen before a packager meets it.
# It doubles the build time, so it runs only when ORVANE_RELEASE_CHECK is set.
set -euo pipefail
source_dir="$1"
if [ -z "${ORVANE_RELEASE_CHECK:-}" ]; then
  echo "release build check skipped: ORVANE_RELEASE_CHECK is not set"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake -S "$source_dir" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON -DORVANE_TEST_OVERRIDES=OFF
cmake --build "$work" -j8
