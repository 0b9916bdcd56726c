#!/usr/bin/env bash
# Fuzzes the text lookup and the loading of language files with libFuzzer (clang, ASan, UBSan),
# each target for a bounded time, seeded from the shipped language files in lang/.
#   VC_FUZZ_SECONDS  time per target (default 60)
# Fails on any crash, hang, sanitizer report or broken check; the input is left in build/fuzz.
source "$(dirname "$0")/../lib/common.sh"

vc_ensure_packages cmake ninja-build clang libclang-rt-dev

dir="$VC_ROOT/build/fuzz"
seconds="${VC_FUZZ_SECONDS:-60}"
cmake -S "$VC_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVC_FUZZ=ON \
    -DVC_BUILD_TESTS=OFF -DVC_BUILD_QT=OFF -DVC_BUILD_BENCH=OFF -DVC_SANITIZE=OFF >/dev/null
cmake --build "$dir" -j 2 --target vc_fuzz_text_lookup vc_fuzz_language_file

# Seeds: each shipped file, framed as each target reads its input.
seeds="$dir/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/vc_fuzz_text_lookup" "$seeds/vc_fuzz_language_file"
for file in "$VC_ROOT"/lang/*.txt; do
    name="$(basename "$file" .txt)"
    { printf '\005Start'; cat "$file"; } >"$seeds/vc_fuzz_text_lookup/$name-start"
    { printf '\007Service'; cat "$file"; } >"$seeds/vc_fuzz_text_lookup/$name-service"
    case "$name" in
    Russian) page='\001' ;; # windows-1251
    *) page='\000' ;;       # windows-1252
    esac
    { printf "$page"; cat "$file"; } >"$seeds/vc_fuzz_language_file/$name"
    { printf '\002'; cat "$file"; } >"$seeds/vc_fuzz_language_file/$name-cp932"
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in vc_fuzz_text_lookup vc_fuzz_language_file; do
    corpus="$dir/corpus/$target"
    mkdir -p "$corpus" "$dir/artifacts"
    log="$dir/$target.log"
    vc_log "fuzzing $target for ${seconds}s"
    # The corpus grows from run to run; the seeds are read each time.
    if vc_timeout $((seconds + 120)) "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="$dir/artifacts/$target-" "$corpus" "$seeds/$target" >"$log" 2>&1; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
        cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
        vc_log "$target: ${runs:-?} executions, $cov, corpus $(ls "$corpus" | wc -l) inputs, nothing found"
    else
        status=1
        tail -40 "$log" >&2
        vc_log "$target FAILED: see $log and $dir/artifacts/"
    fi
done
exit $status
