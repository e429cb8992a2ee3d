/*
 * Keeps the product name, build number, version number and flag as process-wide globals, plus a
 * running time in seconds. Name, build and version are checked when set and again when read, so
 * startup must store them before anything asks. Only the running time is atomic; the others have
 * no lock.
 */
#include "values/VersionData.h"

#include "brov/base/Assert.h"
#include "brov/base/Time.h"
#include "log/FerroxLog.h"

namespace {
Brov::String ywProductName;
int ywBuildNumber = 0;
float ywVersionNumber = 0.0f;
bool ywProductFlag = false;
// Negative until the first sample.
double gRunningTimeOrigin = -1.0;
}  // namespace

std::atomic<float> gRunningTime{0.0f};

Brov::String YWGetProductName() {
  BROV_ASSERT(ywProductName.Text()[0], "YWGetProductName> product name not set");
  return ywProductName;
}

void YWSetProductName(const Brov::String& name) {
  BROV_ASSERT(name.Text()[0], "YWSetProductName> product name not valid");
  ywProductName = name;
  // Records the calling thread as the main thread, so the name must be set from that thread.
  SetMainThread();
}

int YWGetProductBuildNumber() {
  BROV_ASSERT(ywBuildNumber > 0, "YWGetProductBuildNumber> build number not set");
  return ywBuildNumber;
}

void YWSetProductBuildNumber(int buildNumber) {
  BROV_ASSERT(buildNumber > 0, "YWSetProductBuildNumber> build number not valid");
  ywBuildNumber = buildNumber;
}

float YWGetProductVersionNumber() {
  BROV_ASSERT(ywVersionNumber > 0, "YWGetProductVersionNumber> version number not set");
  return ywVersionNumber;
}

void YWSetProductVersionNumber(float versionNumber) {
  BROV_ASSERT(versionNumber > 0, "YWSetProductVersionNumber> version number not valid");
  ywVersionNumber = versionNumber;
}

// Reads 0 when unset instead of asserting.
float YWProductVersionNumberIfSet() { return ywVersionNumber > 0 ? ywVersionNumber : 0.0f; }

void YWClearProductVersionNumber() { ywVersionNumber = 0.0f; }

bool YWGetProductFlag() { return ywProductFlag; }

void YWSetProductFlag(bool flag) { ywProductFlag = flag; }

void YWUpdateRunningTime() {
  const double now = Brov::Time::GetSeconds();
  // The first call gives 0; with origin 100.0, a call at 102.5 gives 2.5.
  if (gRunningTimeOrigin < 0.0) gRunningTimeOrigin = now;
  gRunningTime = static_cast<float>(now - gRunningTimeOrigin);
}
