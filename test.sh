#!/usr/bin/env bash
# Installs what is missing, builds in build/, and runs every suite. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

tools/install-deps
cmake -S . -B build -G Ninja >/dev/null
cmake --build build

# Tests run with a private session bus and a virtual display, so they never touch the
# developer's desktop, keyring or settings.
export OV_PYTHON=/usr/bin/python3
tools/in-test-session ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300

if [ -f tests/page/package.json ]; then
  tools/in-test-session node --test --test-concurrency=4 tests/page/
fi

# The compatibility API against the official DeepL and MCP client libraries.
if [ -f tests/clients/package.json ]; then
  node --test tests/clients/
fi
