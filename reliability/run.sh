#!/bin/sh
# Reliability runs of uniweave, one kind per command. Each installs what it
# needs, builds into build-reliab-<kind>/ and runs for a bounded time:
#
#   reliability/run.sh fuzz [SECONDS]  every libFuzzer target (ASan + UBSan) for SECONDS
#                                      each (default 60), up to UW_JOBS at a time
#   reliability/run.sh allocfail       the workload with each growing Lua allocation
#                                      refused in turn (ASan + LeakSanitizer; Lua 5.1 and 5.4)
#   reliability/run.sh gcstress        the workload (Lua 5.1; Lua 5.4 with its incremental and its
#                                      generational collector), then the whole test suite under
#                                      lua5.1, with a full collection at every collector step (ASan)
#   reliability/run.sh threads         UW_THREADS Lua states on as many threads, each running
#                                      the workload UW_ITERATIONS times (ThreadSanitizer; 5.1, 5.4)
#   reliability/run.sh memcheck        the whole test suite under lua5.1 in valgrind memcheck
#   reliability/run.sh all [SECONDS]   all of the above, in this order
#
# Environment: UW_JOBS (parallel jobs, default 8), UW_THREADS (default 8),
# UW_ITERATIONS (default 20), UW_STRIDE51 and UW_STRIDE54 (allocfail refuses
# every UW_STRIDE-th allocation: by default 1 and 4, or 4 and 16 on fewer
# than 8 cores), UW_SAMPLE (the suite under
# collector stress and valgrind checks every UW_SAMPLE-th conformance case,
# default 50). Exit status 0 when every run is clean. The
# closing lines of each kind give its figures; fuzz findings are saved in
# build-reliab-fuzz/findings/.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${UW_JOBS:-8}
# A machine of fewer than 8 cores runs the longest kinds on a sample (see
# run_allocfail and run_threads).
small=0
[ "$(nproc 2>/dev/null || echo 2)" -lt 8 ] && small=1
kind=${1:-}
[ $# -gt 0 ] && shift

deps() { tools/deps.sh test clang libclang-rt-14-dev valgrind; }

configure_clang() { # DIR SANITIZER FUZZ [LUA]
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DUW_TESTS=OFF -DUW_RELIABILITY=ON -DUW_RELIABILITY_SANITIZER="$2" -DUW_RELIABILITY_FUZZ="$3" \
    -DUW_RELIABILITY_LUA="${4:-lua5.1}" -DUW_LUA="${4:-lua5.1}" >/dev/null
}

run_fuzz() {
  secs=${1:-60}
  dir=build-reliab-fuzz
  configure_clang $dir address ON
  targets=$(cd reliability/fuzz/drivers && ls *.lua | sed 's/\.lua$//')
  cmake --build $dir -j "$jobs" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)
  mkdir -p $dir/corpus $dir/findings $dir/logs
  export ASAN_OPTIONS="quarantine_size_mb=64:detect_leaks=1:abort_on_error=1:symbolize=1"
  export LSAN_OPTIONS="suppressions=$root/reliability/fuzz/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export UW_FUZZ_FINDINGS=$root/$dir/findings
  echo "== fuzz: $(echo $targets | wc -w) targets, $secs s each, $jobs at a time"
  printf '%s\n' $targets | xargs -P "$jobs" -I{} sh -c '
    t={}; dir='"$dir"'; secs='"$secs"'
    mkdir -p $dir/corpus/$t
    # profile files are larger than the other inputs (ICU'"'"'s own are 13 to 21 KB)
    len=4096; [ $t = profile ] && len=32768
    # -fork keeps fuzzing past slow inputs (timeouts are saved and reported,
    # not counted as crashes); any crash or sanitizer report stops the target.
    $dir/reliability/fuzz_$t -fork=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time=$secs \
      -timeout=10 -rss_limit_mb=3072 -max_len=$len -print_final_stats=1 \
      -artifact_prefix=$dir/findings/$t- $dir/corpus/$t reliability/fuzz/corpus/$t \
      >$dir/logs/$t.log 2>&1
    echo $? >$dir/logs/$t.status'
  status=0
  for t in $targets; do
    log=$dir/logs/$t.log
    rc=$(cat $dir/logs/$t.status)
    if grep -q '^SKIP:' $log; then
      printf '  %-10s skipped (%s)\n' "$t" "$(sed -n 's/^SKIP: //p' $log)"
      continue
    fi
    execs=$(grep -o '^#[0-9]*' $log | tail -1 | tr -d '#')
    timeouts=$(ls $dir/findings/ 2>/dev/null | grep -c "^$t-timeout" || true)
    crashes=$(ls $dir/findings/ 2>/dev/null | grep -Ec "^$t-(crash|leak|oom)" || true)
    growth=$(ls $dir/findings/ 2>/dev/null | grep -c "^$t-growth" || true)
    result=clean
    if [ "$rc" != 0 ] || [ "$growth" != 0 ] || grep -qE 'ERROR: (Address|Leak|Undefined)Sanitizer|INVARIANT VIOLATED|runtime error' $log; then
      result="FINDING (see $log)"; status=1
    fi
    printf '  %-10s %10s executions, %s crash inputs, %s slow inputs, %s growing inputs: %s\n' "$t" "${execs:-0}" "$crashes" "$timeouts" "$growth" "$result"
  done
  return $status
}

# The hosts of allocfail, gcstress and threads embed Lua 5.1 and, in a build
# of their own, Lua 5.4.
run_allocfail() {
  status=0
  for lua in lua5.1 lua5.4; do
    dir=build-reliab-asan-$lua
    configure_clang $dir address OFF $lua
    cmake --build $dir -j "$jobs" --target uw_host
    # Lua 5.1 refuses every growing allocation in turn, the 5.4 host (the
    # same module code over another Lua) every fourth; on a machine of fewer
    # than 8 cores, every fourth and every sixteenth, so that the whole run
    # stays well within CI's time there (UW_STRIDE51, UW_STRIDE54).
    if [ $lua = lua5.4 ]; then stride=${UW_STRIDE54:-$((small ? 16 : 4))}; else stride=${UW_STRIDE51:-$((small ? 4 : 1))}; fi
    echo "== allocfail ($lua)"
    ASAN_OPTIONS="quarantine_size_mb=16:detect_leaks=1" $dir/reliability/uw_host allocfail --jobs "$jobs" \
      --stride "$stride" || status=1
  done
  return $status
}

run_gcstress() {
  status=0
  for lua in lua5.1 lua5.4; do
    dir=build-reliab-asan-$lua
    configure_clang $dir address OFF $lua
    cmake --build $dir -j "$jobs" --target uw_host
    modes=incremental
    [ $lua = lua5.4 ] && modes="incremental generational"
    for mode in $modes; do
      echo "== gcstress: workload ($lua, $mode collector)"
      ASAN_OPTIONS="detect_leaks=1" $dir/reliability/uw_host gcstress --rounds 3 --gc $mode || status=1
    done
  done
  [ $status = 0 ] || return 1
  echo "== gcstress: test suite under lua5.1 (AddressSanitizer)"
  sdir=build-reliab-gcsuite
  cmake -S . -B $sdir -DCMAKE_BUILD_TYPE=Debug -DUW_SANITIZE=ON -DUW_TESTS=ON -DUW_TEST_LUAS=lua5.1 \
    -DUW_TEST_SAMPLE="${UW_SAMPLE:-50}" >/dev/null
  cmake --build $sdir -j "$jobs"
  # lua5.1 runs LUA_INIT before busted: from the first collection on, every
  # collector step completes a whole cycle.
  # Conformance files are sampled (UW_SAMPLE, given to the build as
  # UW_TEST_SAMPLE: every 50th case; see tests/support/sample.lua), and the specs that mostly read Unicode's data
  # files (char, collation, uts46) are left out: with a full collection at
  # every allocation, reading those files alone takes hours.
  LUA_INIT='collectgarbage("setpause", 0) collectgarbage("setstepmul", 2^30) collectgarbage("collect")' \
    UW_EXPECT_BITS=64 ctest --test-dir $sdir -R '^lua5.1:' \
    -E '^lua5.1:(char|collation|uts46)$' -j "$jobs" --output-on-failure
}

run_threads() {
  status=0
  for lua in lua5.1 lua5.4; do
    dir=build-reliab-tsan-$lua
    configure_clang $dir thread OFF $lua
    cmake --build $dir -j "$jobs" --target uw_host
    # Lua 5.4 runs the workload about fifteen times slower under TSan than 5.1:
    # its run keeps the threads and makes a quarter of the iterations.
    iterations=${UW_ITERATIONS:-20}
    [ $lua = lua5.4 ] && iterations=$(( (iterations + 3) / (small ? 10 : 4) ))
    echo "== threads ($lua)"
    TSAN_OPTIONS="halt_on_error=1:exitcode=66" $dir/reliability/uw_host threads \
      --threads "${UW_THREADS:-8}" --iterations "$iterations" || status=1
  done
  return $status
}

run_memcheck() {
  dir=build-reliab-memcheck
  logs=$root/$dir/valgrind
  rm -rf "$logs"
  mkdir -p "$logs"
  # ICU is preloaded: Lua unloads the module at exit, and with it ICU, whose
  # caches would otherwise be reported as lost.
  icu_dir=$(pkg-config --variable=libdir icu-uc)
  vg="env LD_PRELOAD=$icu_dir/libicuuc.so:$icu_dir/libicui18n.so:$icu_dir/libicuio.so"
  vg="$vg valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite,indirect"
  vg="$vg --show-leak-kinds=definite,indirect --error-exitcode=99 --track-origins=no"
  vg="$vg --suppressions=$root/reliability/memcheck/valgrind.supp --log-file=$logs/%p.log"
  cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUW_TESTS=ON -DUW_TEST_LUAS=lua5.1 "-DUW_TEST_WRAPPER=$vg" \
    -DUW_TEST_SAMPLE="${UW_SAMPLE:-50}" >/dev/null
  cmake --build $dir -j "$jobs"
  echo "== memcheck: test suite under lua5.1 in valgrind"
  status=0
  # Conformance files sampled as under collector stress.
  UW_EXPECT_BITS=64 ctest --test-dir $dir -R '^lua5.1:' -j "$jobs" --output-on-failure \
    --timeout 1500 || status=1
  cat "$logs"/*.log | awk '
    /ERROR SUMMARY:/ { errors += $4; runs++ }
    /definitely lost:/ { gsub(",", "", $4); definite += $4 }
    /indirectly lost:/ { gsub(",", "", $4); indirect += $4 }
    /possibly lost:/ { gsub(",", "", $4); possible += $4 }
    END { printf "memcheck: %d processes, %d errors, %d bytes definitely lost, %d bytes indirectly lost, %d bytes possibly lost\n", runs, errors, definite, indirect, possible
          exit (errors || definite || indirect) ? 1 : 0 }' || status=1
  return $status
}

case "$kind" in
  fuzz) deps; run_fuzz "$@" ;;
  allocfail) deps; run_allocfail ;;
  gcstress) deps; run_gcstress ;;
  threads) deps; run_threads ;;
  memcheck) deps; run_memcheck ;;
  all)
    deps
    # Each run_* sets its own `status` (sh has no locals): the overall result
    # is kept apart, so that a failure of one kind is not reset by the next.
    overall=0
    run_allocfail || overall=1
    run_gcstress || overall=1
    run_threads || overall=1
    run_fuzz "$@" || overall=1
    run_memcheck || overall=1
    exit $overall ;;
  *)
    sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
    exit 2 ;;
esac
