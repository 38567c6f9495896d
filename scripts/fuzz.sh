#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and runs
# each for SECONDS of CPU time (its own, so a busy machine does not shorten the
# run) from its committed seeds and dictionary, one target at a time:
#   scripts/fuzz.sh SECONDS [target ...]
# FUZZ_SKIP_BUILD=1 skips the build (for a second runner started beside a first).
# Never pause a run (SIGSTOP): libFuzzer's -timeout counts wall time, so the
# unit under way when it resumes is reported as a timeout. Started with setsid,
# a runner is its own scheduling group and its nice value no longer makes it
# yield to a build in another session.
# The seeds are copied to a scratch folder first, so what the run discovers
# does not end up in fuzz/corpus/. Findings (crash-, leak-, timeout-, oom-
# files) are kept in build-fuzz/findings/<target>/. Prints one row per target:
# CPU seconds used, executions, coverage (cov = edges, ft = features, from libFuzzer's last
# status line) and the number of findings. Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: scripts/fuzz.sh SECONDS [target ...]}
shift

# clang and its fuzzer runtime (Debian 12).
packages=(clang libclang-rt-dev cmake ninja-build qt6-base-dev libssl-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
fi

build=$PWD/build-fuzz
if [[ ! -f $build/build.ninja ]]; then
    CC=clang CXX=clang++ nice -n 10 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUILLON_FUZZ=ON -DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_BENCH=OFF -DQUILLON_WERROR=ON \
        >/dev/null
fi
[[ ${FUZZ_SKIP_BUILD:-0} == 1 ]] ||
    nice -n 10 cmake --build "$build" --target quillon_fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}"

if (($#)); then
    targets=("$@")
else
    mapfile -t targets < <(sed -n '/^set(QUILLON_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt |
        grep -o 'fuzz_[a-z_]*')
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_LOGGING_RULES="quillon.trace=false"
status=0
rows=()
for target in "${targets[@]}"; do
    corpus=$scratch/$target
    findings=$build/findings/$target
    mkdir -p "$corpus" "$findings"
    if [[ -d fuzz/corpus/$target ]]; then
        cp fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
    fi
    # libFuzzer's own limit is wall time; the budget is watched here in CPU
    # time and the run interrupted (SIGINT: libFuzzer prints its final stats).
    args=(-max_total_time=$((seconds * 20)) -timeout=10 -rss_limit_mb=2048
          -artifact_prefix="$findings/" -print_final_stats=1)
    [[ -f fuzz/$target.dict ]] && args+=(-dict="$PWD/fuzz/$target.dict")
    log=$build/findings/$target.log
    echo "== $target: ${seconds} CPU s" >&2
    (cd "$scratch" && exec nice -n "${FUZZ_NICE:-10}" "$build/fuzz/$target" "${args[@]}" "$corpus" \
        >"$log" 2>&1) &
    pid=$!
    ticks=$(getconf CLK_TCK)
    cpu=0
    while kill -0 "$pid" 2>/dev/null; do
        if stat=$(cat /proc/"$pid"/stat 2>/dev/null); then
            # utime and stime are fields 14 and 15, counted after the ")" that ends the name.
            read -r -a fields <<<"${stat##*) }"
            cpu=$(((fields[11] + fields[12]) / ticks))
            ((cpu >= seconds)) && kill -INT "$pid" 2>/dev/null && break
        fi
        sleep 2
    done
    wait "$pid" || true
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    execs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | tail -n 1 |
        grep -oE '[0-9]+$' || true)
    [[ -z $execs ]] && execs=$(grep -oE '^#[0-9]+' <<<"$last" | tr -d '#' || echo 0)
    cov=$(grep -oE 'cov: [0-9]+' <<<"$last" | grep -oE '[0-9]+' || echo 0)
    ft=$(grep -oE 'ft: [0-9]+' <<<"$last" | grep -oE '[0-9]+' || echo 0)
    found=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' \
        -o -name 'timeout-*' -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l)
    ((found > 0)) && status=1
    rows+=("$(printf '%-24s %7s %12s %8s %8s %9s' "$target" "$cpu" "${execs:-0}" "${cov:-0}" "${ft:-0}" "$found")")
done

printf '%-24s %7s %12s %8s %8s %9s\n' target cpu_s executions cov ft findings
printf '%s\n' "${rows[@]}"
exit $status
