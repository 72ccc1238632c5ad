#!/usr/bin/env bash
# Runs the fuzz targets built in BUILD_DIR (cmake -DJX_FUZZ=ON), each for SECONDS on a
# scratch corpus seeded from fuzz/corpus/<target> (the checked-in seeds are only read).
# Any finding stops that target; the run then fails and names the input that shows it.
#
#   fuzz/run.sh [-t SECONDS] [-j PROCESSES] BUILD_DIR [TARGET...]
#
# -t  time per target in seconds (default 5); -j  processes per target (libFuzzer's fork
# mode, default 1). Targets run one after the other; the default is all of them, as the
# build lists them in BUILD_DIR/fuzz/targets.txt. A TARGET is named without its fuzz_.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=5
processes=1
while getopts "t:j:" option; do
    case "$option" in
        t) seconds=$OPTARG ;;
        j) processes=$OPTARG ;;
        *) echo "usage: $0 [-t SECONDS] [-j PROCESSES] BUILD_DIR [TARGET...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ]; then
    echo "usage: $0 [-t SECONDS] [-j PROCESSES] BUILD_DIR [TARGET...]" >&2
    exit 2
fi
build=$1
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    list="$build/fuzz/targets.txt"
    if [ ! -f "$list" ]; then
        echo "$0: $list not found: is $build configured with -DJX_FUZZ=ON?" >&2
        exit 2
    fi
    while IFS= read -r name; do
        [ -n "$name" ] && targets+=("${name#fuzz_}")
    done <"$list"
    if [ ${#targets[@]} -eq 0 ]; then
        echo "$0: $list names no target" >&2
        exit 2
    fi
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

failed=()
for target in "${targets[@]}"; do
    binary="$build/fuzz/fuzz_$target"
    seeds="fuzz/corpus/$target"
    work="$build/fuzz-work/$target"
    if [ ! -x "$binary" ]; then
        echo "fuzz_$target: not built ($binary)" >&2
        failed+=("$target")
        continue
    fi
    mkdir -p "$work/corpus" "$work/findings"
    log="$work/log.txt"
    options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
             -artifact_prefix="$work/findings/")
    [ "$processes" -gt 1 ] && options+=(-fork="$processes")
    "$binary" "${options[@]}" "$work/corpus" "$seeds" >"$log" 2>&1
    status=$?
    runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' | tail -1)
    [ -z "$runs" ] && runs=$(grep -Eo '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    if [ "$status" -eq 0 ]; then
        echo "fuzz_$target: ${runs:-?} executions in ${seconds}s, nothing found"
    else
        echo "fuzz_$target: FAILED (exit $status) after ${runs:-?} executions; log $log" >&2
        grep -E 'check failed|ERROR:|SUMMARY:|runtime error' -A3 "$log" | head -20 >&2
        ls "$work/findings" >&2
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz targets with findings or failures: ${failed[*]}" >&2
    exit 1
fi
