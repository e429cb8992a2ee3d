// The test programs' watch over the engine: a failed engine check (the engine's or the kernel
// library's) and a fault or escaping exception that the engine's guard takes become failures of
// the running test, on whatever thread they happen. The common entry installs them; a program
// with an entry of its own calls InstallEngineTestHooks before it runs the tests.
#pragma once

namespace testsupport {

// Installs the check hook and the guard's report hook. A test that checks a check installs its
// own hook for a while and puts this one back (ExceptionHandler::SetAssertHook answers the
// previous); a test that makes a fault on purpose says so with an ExpectGuardedFault.
void InstallEngineTestHooks();

}  // namespace testsupport
