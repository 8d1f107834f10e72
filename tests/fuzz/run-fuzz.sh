#!/usr/bin/env bash
# Builds the file-reader fuzzer (projects, settings files, device state, plug-in list) with clang
# (libFuzzer, address and undefined-behaviour sanitisers on our code) in a build folder of its
# own, then fuzzes for a while from the checked-in seeds. Usage: run-fuzz.sh [build folder];
# FUZZ_SECONDS (60) and FUZZ_JOBS (3) tune it. Exits 77 (skipped) without clang. A crash is left
# in <build>/fuzz-crashes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-60}

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
    echo "clang is not installed: fuzzing skipped"
    exit 77
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
export CCACHE_BASEDIR="$root" CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBRENVO_FUZZ=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target file_reader_fuzz -j"${FUZZ_JOBS:-3}"

# libFuzzer adds what it finds to its first corpus folder: a copy, so the seeds stay as they are.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$here"/corpus/* "$corpus"/
crashes="$build/fuzz-crashes"
mkdir -p "$crashes"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A long-file pattern reads tens of megabytes under the sanitisers: seconds on an idle machine, and
# twenty or more with every core busy. The unit limit is there to catch a hang, not a slow machine.
"$build/tests/file_reader_fuzz" "$corpus" -max_total_time="$seconds" -max_len=1048576 -timeout=180 \
    -rss_limit_mb=4096 -artifact_prefix="$crashes/" -print_final_stats=1
