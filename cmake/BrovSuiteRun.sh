#!/bin/sh
# Runs one GoogleTest suite of a test program for CTest and judges it on three counts:
#   - the program's exit status (a failed test, a crash, a sanitizer's report at exit);
#   - GoogleTest's premature-exit file, which the framework writes when it starts and removes when
#     it returns normally, so a test (or code under test) that ends the process early shows;
#   - the tests that started against the count the listing gave, so a run that stopped short
#     without ending the process early still fails;
#   - the sanitizers' reports of every process the suite started: a child that a test kills, or
#     whose exit status it does not ask, still fails the suite when it reported;
#   - the engine's fault reports of the programs the suite started (BROV_FAULT_REPORTS, where a
#     program without the test hooks writes a failed check or what its guard took): the test
#     program fails the test whose programs reported; one that came after it ended fails here.
# The sanitizers of the program and of every process it starts (which inherit the environment)
# write their reports to files in a folder of this run (log_path, added to the options already
# set); the runner prints each after the run. A test whose child faults on purpose points that
# child's reports elsewhere and checks them itself.
# The tests run in a shuffled order, the seed printed by the framework ("Randomizing tests' orders
# with a seed of N"); BROV_TEST_SEED=N repeats that order.
#   BrovSuiteRun.sh PROGRAM SUITE EXPECTED_TESTS
set -u
program=$1
suite=$2
expected=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/brov-suite.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
premature="$work/premature-exit"
status_file="$work/status"
reports="$work/sanitizer-reports"
mkdir "$reports" || exit 1
faults="$work/fault-reports"
mkdir "$faults" || exit 1
export BROV_FAULT_REPORTS="$faults"
# Each process writes its own file, report.PID, when it has something to say.
for options in ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
  eval "given=\${$options:-}"
  export "$options=${given:+$given:}log_path=$reports/report"
done

# The reports of a run that is tried again are kept here and judged with the last run's: a retry
# never clears what a program of an earlier run reported, even a report that came late.
earlier="$work/earlier-reports"
mkdir "$earlier" || exit 1
runs=0

seed=${BROV_TEST_SEED:-0}
# The output reaches CTest as it comes and is kept to count the tests that started.
run() {
  rm -f "$premature" "$status_file"
  for report in "$reports"/report.* "$faults"/fault.*; do
    [ -e "$report" ] && mv "$report" "$earlier/run$runs.${report##*/}"
  done
  runs=$((runs + 1))
  {
    TEST_PREMATURE_EXIT_FILE="$premature" "$program" "--gtest_filter=$suite.*" --gtest_shuffle \
      "--gtest_random_seed=$seed" 2>&1
    echo $? >"$status_file"
    for report in "$reports"/report.*; do
      [ -e "$report" ] || continue
      echo "BrovSuiteRun: the sanitizer's output of process ${report##*.}:"
      cat "$report"
    done
    for report in "$faults"/fault.*; do
      [ -e "$report" ] || continue
      echo "BrovSuiteRun: the engine's fault report of process ${report##*.}:"
      cat "$report"
    done
  } | tee "$work/output"
}
# A sanitizer's report, as opposed to a warning it printed and went on from.
reported() {
  grep -q -e "ERROR: [A-Za-z]*Sanitizer" -e "WARNING: ThreadSanitizer" -e "runtime error:" \
    -e "SUMMARY: [A-Za-z]*Sanitizer" "$@"
}
run

status=$(cat "$status_file" 2>/dev/null || echo 1)
# The leak checker's own tracer can crash at exit ("LeakSanitizer has encountered a fatal
# error"), now and then under load, after every test passed: the leak check did not happen,
# so it runs again, in the same order, up to twice (on a loaded machine the tracer has crashed
# twice running). Any report or failed test stands, and so does a third crash: a run that printed
# a sanitizer's report, an engine fault report of a program it started, or a test's word that a
# program reported after its test, is not tried again.
tries=0
while [ "$tries" -lt 2 ] && [ "$status" -ne 0 ] && grep -q "LeakSanitizer has encountered a fatal error" "$work/output" &&
   grep -q '^\[  PASSED  \]' "$work/output" && ! grep -q '^\[  FAILED  \]' "$work/output" &&
   ! reported "$work/output" &&
   ! grep -q -e "^BrovSuiteRun: the engine's fault report of process" -e "reported after its test" "$work/output"; do
  used=$(sed -n "s/^Note: Randomizing tests' orders with a seed of \([0-9]*\).*$/\1/p" "$work/output" | head -n 1)
  [ -n "$used" ] && seed=$used
  echo "BrovSuiteRun: the leak checker crashed before its check; $suite runs again (seed $seed)"
  tries=$((tries + 1))
  run
  status=$(cat "$status_file" 2>/dev/null || echo 1)
done
if [ "$status" -ne 0 ]; then
  exit "$status"
fi
for report in "$reports"/report.* "$earlier"/run*.report.*; do
  if [ -e "$report" ] && reported "$report"; then
    case $report in "$earlier"/*) echo "BrovSuiteRun: an earlier run's report:"; cat "$report" ;; esac
    echo "BrovSuiteRun: $suite started a process (${report##*.}) that the sanitizer reported on (above)"
    exit 1
  fi
done
for report in "$faults"/fault.* "$earlier"/run*.fault.*; do
  if [ -e "$report" ]; then
    case $report in "$earlier"/*) echo "BrovSuiteRun: an earlier run's fault report:"; cat "$report" ;; esac
    echo "BrovSuiteRun: $suite started a program (${report##*.}) that failed a check or had its guard take a fault (above)"
    exit 1
  fi
done
if [ -e "$premature" ]; then
  echo "BrovSuiteRun: $suite ended its process before its tests were done (exit status 0)"
  exit 1
fi
started=$(sed -n 's/^\[ RUN      \] \([^ ]*\).*$/\1/p' "$work/output" | sort -u | wc -l)
if [ "$started" -lt "$expected" ]; then
  echo "BrovSuiteRun: $suite started $started of its $expected tests"
  exit 1
fi
exit 0
