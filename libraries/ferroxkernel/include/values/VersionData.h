#pragma once
// What the running program says it is (product name, build and version numbers, the product
// flag) and the running-time clock that the asset database's idle work reads.
#include <atomic>

#include "brov/base/String.h"

// The product name; setting it also records the calling thread as the main thread.
Brov::String YWGetProductName();
void YWSetProductName(const Brov::String& name);

int YWGetProductBuildNumber();
void YWSetProductBuildNumber(int buildNumber);

// The version number the program set; a failed check while none is set.
float YWGetProductVersionNumber();
void YWSetProductVersionNumber(float versionNumber);
// The version number, 0 while none is set, without a check: for callers to which a program that
// set none (a tool over the database) is a normal state.
float YWProductVersionNumberIfSet();
// Forgets the version number, as before the program set one.
void YWClearProductVersionNumber();

// The product-wide flag read by the asset database.
bool YWGetProductFlag();
void YWSetProductFlag(bool flag);

// Samples the running-time clock: the first call takes the origin, every call sets
// gRunningTime to the seconds since it.
void YWUpdateRunningTime();
// Seconds since the first YWUpdateRunningTime, as of the last one. The thread that samples it
// is not the only one reading it (the asset database's writer stamps its activity with it).
extern std::atomic<float> gRunningTime;
