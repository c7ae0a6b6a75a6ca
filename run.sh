#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orvane.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

tools/install-deps
cmake -S . -B build -G Ninja >/dev/null
cmake --build build

sample="Ceci est une phrase en français."
echo "ov detect \"$sample\""
exec build/bin/ov detect "$sample"
