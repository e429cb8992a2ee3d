#!/bin/sh
# Runs one GoogleTest suite of a test program for CTest and judges it on these counts:
#   - the program's exit status (a failed test, a crash, a sanitizer's report at exit);
#   - GoogleTest's premature-exit file, which the framework writes when it starts and removes when
#     it returns normally, so a test (or code under test) that ends the process early shows;
#   - the tests that started against the count the listing gave, so a run that stopped short
#     without ending the process early still fails;
#   - the sanitizers' reports of every process the suite started: a child that a test kills, or
#     whose exit status it does not ask, still fails the suite when it reported;
#   - the engine's fault reports of the programs the suite started (BROV_FAULT_REPORTS, where a
#     program without the test hooks writes a failed check or what its guard took): the test
#     program fails the test whose programs reported; one that came after it ended fails here;
#   - the processes the suite left: the program runs in a session (and process group) of its own,
#     and once it ended the runner waits for the rest of its group up to a grace
#     (BROV_SUITE_GRACE seconds, 10 by default) before it judges the reports, so a child that
#     reports a moment after the program ended is heard; one still running after the grace fails
#     the suite, named, and is killed. A program a test puts in a group of its own on purpose is
#     that test's to end. An empty group costs no wait.
# The sanitizers of the program and of every process it starts (which inherit the environment)
# write their reports to files in a folder of this run (log_path, added to the options already
# set); the runner prints each after the run. A test whose child faults on purpose points that
# child's reports elsewhere and checks them itself.
# The runner's folder goes with it, also when CTest's time limit kills it (SIGKILL, to the runner
# and every process below it, which no trap sees): a watcher started first, outside the runner's
# tree, notices the runner's end, kills what the suite still runs and removes the folder.
# The tests run in a shuffled order, the seed printed by the framework ("Randomizing tests' orders
# with a seed of N"); BROV_TEST_SEED=N repeats that order.
#   BrovSuiteRun.sh PROGRAM SUITE EXPECTED_TESTS
set -u
program=$1
suite=$2
expected=$3
grace=${BROV_SUITE_GRACE:-10}

work=$(mktemp -d "${TMPDIR:-/tmp}/brov-suite.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# The test program's process group (its id, the program's own) while the group may still hold a
# process; emptied once the group is empty or killed.
group_file="$work/group"
# The watcher of the runner's end: the runner holds the fifo's only lasting writer (descriptor 8,
# which the suite's processes do not get), so the watcher's read ends when the runner does. The
# folder is still there only when the runner was killed: the watcher then kills the suite's group
# (what of it was not below the runner) and removes the folder, trying again while the run's last
# writers, ending after the kill, still add to it. CTest's time limit kills the runner and every
# process below it, so the watcher is started outside that tree (its parent ends at once).
mkfifo "$work/runner" || exit 1
exec 8<>"$work/runner"
( (
  trap '' INT TERM HUP
  exec 9<"$work/runner" 8>&-
  while read -r _ <&9; do :; done
  [ -d "$work" ] || exit 0
  read -r group <"$group_file" && [ -n "$group" ] && kill -KILL -"$group"
  for try in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$work" && break
    sleep 0.1
  done
) </dev/null >/dev/null 2>&1 & )
premature="$work/premature-exit"
status_file="$work/status"
reports="$work/sanitizer-reports"
faults="$work/fault-reports"
# The reports of a run that is tried again are kept here and judged with the last run's: a retry
# never clears what a program of an earlier run reported, even a report that came late.
earlier="$work/earlier-reports"
mkdir "$reports" "$faults" "$earlier" || exit 1
export BROV_FAULT_REPORTS="$faults"
# Each process writes its own file, report.PID, when it has something to say.
for options in ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
  eval "given=\${$options:-}"
  export "$options=${given:+$given:}log_path=$reports/report"
done

runs=0

seed=${BROV_TEST_SEED:-0}
# The live processes of process group $1, a line each: the process id, and with $2 "named" its
# command line. A zombie, ended and waiting to be reaped, is left out.
members() {
  for stat in /proc/[0-9]*/stat; do
    line=
    { read -r line <"$stat"; } 2>/dev/null
    # The fields after the command's name: state, parent, group.
    set -- "$1" "${2:-}" ${line##*) }
    [ $# -ge 5 ] && [ "$5" = "$1" ] && [ "$3" != Z ] || continue
    pid=${stat#/proc/}
    pid=${pid%/stat}
    if [ "$2" = named ]; then
      echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    else
      echo "$pid"
    fi
  done
}
# The time since the system started, in hundredths of a second.
now() {
  read -r up _ </proc/uptime
  echo "${up%.*}${up#*.}"
}
# Once the test program ended: waits for the rest of its group up to the grace, and names and
# kills what is still running then (marking the run with "left"). Returns at once when the group
# is empty.
settle() {
  { read -r group <"$group_file"; } 2>/dev/null || return 0
  if [ -n "$group" ] && kill -0 -"$group" 2>/dev/null; then
    deadline=$(($(now) + grace * 100))
    while kill -0 -"$group" 2>/dev/null && [ -n "$(members "$group")" ]; do
      if [ "$(now)" -ge "$deadline" ]; then
        members "$group" named | while read -r pid command; do
          echo "BrovSuiteRun: $suite left process $pid running $grace s after its test program ended: $command"
        done
        : >"$work/left"
        kill -KILL -"$group" 2>/dev/null
        break
      fi
      sleep 0.1
    done
  fi
  : >"$group_file"
}

# The output reaches CTest as it comes and is kept to count the tests that started. The program
# starts in a session of its own (setsid, which forks no further here: the shell's child is no
# group leader), through a shell that notes its process id, the group's, and becomes the program.
run() {
  rm -f "$premature" "$status_file"
  for report in "$reports"/report.* "$faults"/fault.*; do
    [ -e "$report" ] && mv "$report" "$earlier/run$runs.${report##*/}"
  done
  runs=$((runs + 1))
  {
    exec 8>&-
    TEST_PREMATURE_EXIT_FILE="$premature" setsid -w /bin/sh -c 'echo $$ >"$0" && exec "$@"' "$group_file" \
      "$program" "--gtest_filter=$suite.*" --gtest_shuffle "--gtest_random_seed=$seed" 2>&1
    echo $? >"$status_file"
    settle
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
  } | tee "$work/output" 8>&-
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
# a sanitizer's report, an engine fault report of a program it started, a test's word that a
# program reported after its test, or a process left running, is not tried again.
tries=0
while [ "$tries" -lt 2 ] && [ "$status" -ne 0 ] && [ ! -e "$work/left" ] &&
   grep -q "LeakSanitizer has encountered a fatal error" "$work/output" &&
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
if [ -e "$work/left" ]; then
  echo "BrovSuiteRun: $suite left a process running after its test program ended (above); it was killed"
  exit 1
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
