// The test programs' watch over the engine: a failed engine check (the engine's or the kernel
// library's) and a fault or escaping exception that the engine's guard takes become failures of
// the running test, on whatever thread they happen, also in the engine programs a test starts;
// after the last test they end the program with a failure. The common entry installs them; a
// program with an entry of its own calls InstallEngineTestHooks before it runs the tests and
// EngineHooksAfterLastTest with their result.
#pragma once

namespace testsupport {

// Installs the check hook and the guard's report hook. A test that checks a check installs its
// own hook for a while and puts this one back (ExceptionHandler::SetAssertHook answers the
// previous); a test that makes a fault on purpose says so with an ExpectGuardedFault.
// The programs a test starts inherit a fault report folder (BROV_FAULT_REPORTS: the suite
// runner's, or one of this program's own), where a program without hooks writes its failed
// checks and what its guard takes; each report found there when a test ends fails that test.
// A test whose child fails on purpose gives the child a folder of its own.
void InstallEngineTestHooks();

// Called with the tests' result once they have run: a report still arriving from a started
// program fails the run, and from now on a failed check or a fault the guard takes (a static
// destructor, an exit handler, a thread still running) is printed and ends the program at once
// with status 1. Answers the status the program is to end with.
int EngineHooksAfterLastTest(int result);

}  // namespace testsupport
