#!/bin/sh
# Checks cmake/BrovSuiteRun.sh on a stand-in test program whose suite passes while a process it
# started leaves sanitizer output where the runner points it (log_path in the options): a report
# fails the suite, a warning the sanitizer went on from does not, and the options already in the
# environment are kept; an engine fault report a started program left (BROV_FAULT_REPORTS)
# fails it too.
#   BrovSuiteRunTest.sh RUNNER
set -u
runner=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/brov-suite-run-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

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
check() {  # expected status (0 or 1), what the child writes as a sanitizer, as the engine
  CHILD_SAYS=$2 CHILD_FAULTS=${3:-} ASAN_OPTIONS=detect_leaks=0 sh "$runner" "$work/program" Stand 1 >"$work/out" 2>&1
  status=$?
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
  RUN_MARK="$work/mark" CHILD_SAYS=$2 CHILD_FAULTS=$3 sh "$runner" "$work/crashes-once" Stand 1 >"$work/out" 2>&1
  status=$?
  if [ "$status" -ne "$1" ]; then
    echo "a retried run whose child wrote '$2' '$3': the runner ended with $status, not $1:"
    cat "$work/out"
    failed=1
  fi
}
retried 0 "" ""
retried 1 "" "Failed check List.h(40): ASSERT( index < count ) index 3 of 2"
retried 1 "==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000194" ""
exit $failed
