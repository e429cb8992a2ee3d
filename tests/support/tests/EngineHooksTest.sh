#!/bin/sh
# Checks the test programs' common entry on a stand-in whose one test passes: a failed check
# after the last test, an exception the engine's guard takes in an exit handler, and a failed
# check in a program the test started each fail the run; with none of them the run passes.
#   EngineHooksTest.sh STANDIN
set -u
standin=$1
failed=0
check() {  # case, expected status (0: passes, 1: fails), text the output must hold
  out=$(ENGINE_HOOKS_CASE=$1 BROV_FAULT_REPORTS= "$standin" 2>&1)
  status=$?
  if { [ "$2" -eq 0 ] && [ "$status" -ne 0 ]; } || { [ "$2" -ne 0 ] && [ "$status" -eq 0 ]; } ||
     ! printf '%s' "$out" | grep -q -F -e "$3"; then
    echo "case '$1': status $status, expected $([ "$2" -eq 0 ] && echo 0 || echo non-zero) with '$3':"
    printf '%s\n' "$out"
    failed=1
  fi
}
check "" 0 "[  PASSED  ] 1 test."
check late-check 1 "Failed check after the last test: ASSERT( released ): a block was still held"
check late-guard 1 "Reason: Unhandled C++ exception: thrown after the tests"
check child-check 1 "Failed check Child.cpp(12): ASSERT( list.IsValid() ) the child's list broke"
exit $failed
