#!/bin/sh
# Checks cmake/BrovSuiteRun.sh on stand-in test programs whose suite passes while a process it
# started leaves sanitizer output where the runner points it (log_path in the options): a report
# fails the suite, a warning the sanitizer went on from does not, and the options already in the
# environment are kept; an engine fault report a started program left (BROV_FAULT_REPORTS)
# fails it too, also when it comes after the test program ended; a process still running once the
# grace after the program's end is over fails the suite, named, and is killed. No run leaves its
# folder behind, not even one killed as CTest's time limit kills it.
#   BrovSuiteRunTest.sh RUNNER
set -u
runner=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/brov-suite-run-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# The runner's own folders go here, to be found when one is left behind.
mkdir "$work/tmp" || exit 1

# The stand-in: one passing test that starts a child, which writes CHILD_SAYS as a sanitizer
# would (to log_path.PID); ends with 3 when the options given before the runner's were dropped.
cat >"$work/program" <<'PROGRAM'
#!/bin/sh
case "${ASAN_OPTIONS:-}" in detect_leaks=0:log_path=*) ;; *) echo "options dropped: ${ASAN_OPTIONS:-}"; exit 3 ;; esac
echo "[ RUN      ] Stand.In"
sh -c 'log=${UBSAN_OPTIONS##*log_path=}; [ -n "$CHILD_SAYS" ] && printf "%s\n" "$CHILD_SAYS" >"${log%%:*}.$$"; exit 0'
sh -c '[ -n "$CHILD_FAULTS" ] && printf "%s\n" "$CHILD_FAULTS" >"$BROV_FAULT_REPORTS/fault.$$"; exit 0'
echo "[       OK ] Stand.In"
echo "[  PASSED  ] 1 test."
PROGRAM
chmod +x "$work/program"

failed=0
# Fails the check when a run left its folder.
left_behind() {
  for folder in "$work"/tmp/brov-suite.*; do
    [ -e "$folder" ] || continue
    echo "the runner left $folder behind"
    rm -rf "$folder"
    failed=1
  done
}
check() {  # expected status (0 or 1), what the child writes as a sanitizer, as the engine
  CHILD_SAYS=$2 CHILD_FAULTS=${3:-} ASAN_OPTIONS=detect_leaks=0 TMPDIR="$work/tmp" sh "$runner" "$work/program" Stand 1 >"$work/out" 2>&1
  status=$?
  left_behind
  if [ "$status" -ne "$1" ]; then
    echo "child writing '$2' '${3:-}': the runner ended with $status, not $1:"
    cat "$work/out"
    failed=1
  fi
}
check 0 ""
check 0 "==7==WARNING: ASan doesn't fully support makecontext/swapcontext functions"
check 1 "==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000194"
check 1 "WARNING: ThreadSanitizer: data race (pid=7)"
check 1 "demo.cpp:10:5: runtime error: signed integer overflow"
check 1 "SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s)."
check 1 "" "Failed check List.h(40): ASSERT( index < count ) index 3 of 2"

# A run that passed but whose leak checker crashed is tried again; what a program started in that
# run reported stands whatever the later run does. The stand-in crashes so in its first run only,
# and its child reports (as the engine, or as a sanitizer) in that run only.
cat >"$work/crashes-once" <<'PROGRAM'
#!/bin/sh
echo "[ RUN      ] Stand.In"
if [ ! -e "$RUN_MARK" ]; then
  : >"$RUN_MARK"
  sh -c '[ -n "$CHILD_FAULTS" ] && printf "%s\n" "$CHILD_FAULTS" >"$BROV_FAULT_REPORTS/fault.$$"; exit 0'
  sh -c 'log=${UBSAN_OPTIONS##*log_path=}; [ -n "$CHILD_SAYS" ] && printf "%s\n" "$CHILD_SAYS" >"${log%%:*}.$$"; exit 0'
  echo "[       OK ] Stand.In"
  echo "[  PASSED  ] 1 test."
  echo "==9==LeakSanitizer has encountered a fatal error."
  exit 1
fi
echo "[       OK ] Stand.In"
echo "[  PASSED  ] 1 test."
PROGRAM
chmod +x "$work/crashes-once"
retried() {  # expected status, what the child writes as a sanitizer, as the engine
  rm -f "$work/mark"
  RUN_MARK="$work/mark" CHILD_SAYS=$2 CHILD_FAULTS=$3 TMPDIR="$work/tmp" sh "$runner" "$work/crashes-once" Stand 1 >"$work/out" 2>&1
  status=$?
  left_behind
  if [ "$status" -ne "$1" ]; then
    echo "a retried run whose child wrote '$2' '$3': the runner ended with $status, not $1:"
    cat "$work/out"
    failed=1
  fi
}
retried 0 "" ""
retried 1 "" "Failed check List.h(40): ASSERT( index < count ) index 3 of 2"
retried 1 "==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000194" ""

# A child that outlives the test program: it waits for the program's end (its process id, the
# first argument), then does what the second says; a report comes a moment later, when a runner
# that judged at the program's end has judged. Its output goes nowhere, as a started program's
# often does, so nothing holds the program's output open. The lingering child is a sleep the
# program starts itself, its id noted before the program ends.
cat >"$work/child" <<'CHILD'
#!/bin/sh
while kill -0 "$1" 2>/dev/null; do sleep 0.01; done
case $2 in fault | sanitizer) sleep 1 ;; esac
case $2 in
  fault) printf '%s\n' "Failed check List.h(40): ASSERT( index < count ) index 3 of 2" >"$BROV_FAULT_REPORTS/fault.$$" ;;
  sanitizer)
    log=${UBSAN_OPTIONS##*log_path=}
    printf '%s\n' "==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000194" >"${log%%:*}.$$" ;;
esac
exit 0
CHILD
cat >"$work/outlived" <<'PROGRAM'
#!/bin/sh
echo "[ RUN      ] Stand.In"
if [ "$CHILD_DOES" = lingers ]; then
  sleep 600 </dev/null >/dev/null 2>&1 &
  echo $! >"$CHILD_PID"
elif [ -n "$CHILD_DOES" ]; then
  sh "$CHILD" $$ "$CHILD_DOES" </dev/null >/dev/null 2>&1 &
fi
echo "[       OK ] Stand.In"
echo "[  PASSED  ] 1 test."
PROGRAM
chmod +x "$work/outlived"
# The runner waits for what the program started up to the grace: a program with nothing left, or a
# child that ends within the grace, costs no wait of it (a run takes well under half the grace).
outlived() {  # expected status, what the child does (nothing started when empty), the grace, a line the output holds
  rm -f "$work/child-pid"
  begun=$(date +%s)
  CHILD="$work/child" CHILD_DOES=$2 CHILD_PID="$work/child-pid" BROV_SUITE_GRACE=$3 TMPDIR="$work/tmp" \
    sh "$runner" "$work/outlived" Stand 1 >"$work/out" 2>&1
  status=$?
  took=$(($(date +%s) - begun))
  left_behind
  slow=0
  [ "$2" != lingers ] && [ $((took * 2)) -ge "$3" ] && slow=1
  if [ "$status" -ne "$1" ] || ! grep -q -F -e "$4" "$work/out" || [ "$slow" -ne 0 ]; then
    echo "a child that does '$2' after the program ended: the runner ended with $status (not $1) after $took s, saying:"
    cat "$work/out"
    failed=1
  fi
}
outlived 0 "" 30 "[  PASSED  ] 1 test."
outlived 0 ends 30 "[  PASSED  ] 1 test."
outlived 1 fault 30 "BrovSuiteRun: Stand started a program ("
outlived 1 sanitizer 30 "BrovSuiteRun: Stand started a process ("
outlived 1 lingers 2 "BrovSuiteRun: Stand left process "
# The lingering child is named and killed.
read -r child <"$work/child-pid"
if ! grep -q -F -e "left process $child running 2 s after its test program ended: sleep 600" "$work/out"; then
  echo "the runner did not name the lingering child ($child):"
  cat "$work/out"
  failed=1
fi
tries=0
while kill -0 "$child" 2>/dev/null && [ "$tries" -lt 100 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
if kill -0 "$child" 2>/dev/null; then
  echo "the lingering child ($child) still runs after the runner's end"
  kill -KILL "$child"
  failed=1
fi

# CTest's time limit kills the runner and every process below it (SIGKILL, which no trap sees),
# as kill_tree does here. The hanging program has started a process that is no longer below it
# (its parent ended) but is still in its group: the runner's watcher kills it and removes the
# folder. The program tells its process id, the other's and its fault report folder, in the
# runner's, through a fifo once it started.
kill_tree() {
  tree=$1
  grew=1
  while [ "$grew" -eq 1 ]; do
    grew=0
    for stat in /proc/[0-9]*/stat; do
      { read -r line <"$stat"; } 2>/dev/null || continue
      set -- ${line##*) }
      pid=${stat#/proc/}
      pid=${pid%/stat}
      case " $tree " in *" $pid "*) continue ;; esac
      case " $tree " in *" $2 "*) tree="$tree $pid"; grew=1 ;; esac
    done
  done
  kill -KILL $tree
}
mkfifo "$work/started" || exit 1
cat >"$work/hangs" <<'PROGRAM'
#!/bin/sh
orphan=$(sleep 600 </dev/null >/dev/null 2>&1 & echo $!)
echo "$$ $orphan $BROV_FAULT_REPORTS" >"$STARTED"
exec sleep 600
PROGRAM
chmod +x "$work/hangs"
STARTED="$work/started" TMPDIR="$work/tmp" sh "$runner" "$work/hangs" Stand 1 >"$work/out" 2>&1 &
runner_pid=$!
read -r program orphan folder <"$work/started"
kill_tree "$runner_pid"
folder=${folder%/*}
tries=0
while { kill -0 "$orphan" 2>/dev/null || [ -e "$folder" ]; } && [ "$tries" -lt 100 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
if kill -0 "$orphan" 2>/dev/null || [ -e "$folder" ]; then
  echo "a runner killed by a time limit left its suite's process ($orphan) running or its folder ($folder)"
  kill -KILL "$program" "$orphan" 2>/dev/null
  failed=1
fi
left_behind
exit $failed
