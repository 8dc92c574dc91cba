#!/usr/bin/env bash
# Sets everything up, builds, and runs the program on the local demo site.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec bash demo/run.sh "$@"
