#!/usr/bin/env bash
# Installs the missing Debian packages, builds everything and runs every test
# headless. Fails when any step or any test fails.
#   VEL_BUILD_DIR               build folder (default: build)
#   CMAKE_BUILD_PARALLEL_LEVEL  compile jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build="${VEL_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --no-tests=error
