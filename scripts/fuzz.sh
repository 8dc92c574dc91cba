#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (build-fuzz,
# PELICARTA_FUZZ=ON: AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for a while, starting from its seed corpus.
#
#   scripts/fuzz.sh [seconds per target, default 600] [target...]
#
# FUZZ_JOBS=<n> runs n targets at the same time (default 1). New inputs go to
# build-fuzz/fuzz/corpus/<target>, crash reproducers to
# build-fuzz/fuzz/artifacts/<target>/, the output to build-fuzz/fuzz/<target>.log.
# A mended finding's reproducer belongs in tests/fuzz/corpus/<target>/, where
# the ordinary build replays it (ctest -L fuzz-regression).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
all=(fuzz_profile_text fuzz_settings_container fuzz_gallery_reply fuzz_ftp_reply
     fuzz_gif_header fuzz_exif_orientation fuzz_image_prep)
[ $# -gt 0 ] && targets=("$@") || targets=("${all[@]}")
jobs=${FUZZ_JOBS:-1}
build=${FUZZ_BUILD_DIR:-build-fuzz}

max_len() {
    case $1 in
        fuzz_exif_orientation) echo 1024 ;;
        fuzz_ftp_reply | fuzz_gif_header) echo 2048 ;;
        *) echo 4096 ;;
    esac
}

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DPELICARTA_FUZZ=ON -DPELICARTA_BUILD_GUI=OFF -DPELICARTA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

run_one() {
    local target=$1 out="$build/fuzz"
    mkdir -p "$out/corpus/$target" "$out/artifacts/$target"
    # fork mode goes on after a finding, so one run shows every finding it meets.
    "$build/tests/fuzz/$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -max_len="$(max_len "$target")" \
        -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$out/artifacts/$target/" \
        "$out/corpus/$target" "tests/fuzz/corpus/$target" >"$out/$target.log" 2>&1 || true
    local last
    last=$(grep -E '^#[0-9]+' "$out/$target.log" | tail -1 || true)
    printf '%-26s %s\n' "$target" "${last:-no stats (see $out/$target.log)}"
    printf '%-26s findings: %s\n' "" "$(find "$out/artifacts/$target" -type f | wc -l)"
}

running=0
for target in "${targets[@]}"; do
    run_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait
