/*
 * Checks how an executable path is quoted and escaped for an Exec line, and that an application id
 * containing a path is refused.
 */
#include "platform/DesktopRegistration.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopRegistration, ExecLinesQuoteAndEscapeThePath) {
  struct Case {
    const char* path;
    const char* line;
  };
  // Beneath the C++ escaping, a dollar, backquote or quote gains two backslashes, a backslash
  // becomes four and a percent sign is doubled.
  const Case cases[] = {
      {"/opt/zal/zal", "\"/opt/zal/zal\" %u"},
      {"/opt/my zal/zal", "\"/opt/my zal/zal\" %u"},
      {"/opt/100%/zal", "\"/opt/100%%/zal\" %u"},
      {"/opt/$x`y\"/zal", "\"/opt/\\\\$x\\\\`y\\\\\"/zal\" %u"},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\" %u"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::DesktopExecLine(c.path, "%u"), c.line) << c.path;
}

TEST(DesktopRegistration, BadNamesAreRefused) {
  platform::DesktopApplication app;
  app.id = "../escape";
  app.executable = "/opt/zal/zal";
  EXPECT_FALSE(platform::RegisterDesktopEntry(app));
  EXPECT_FALSE(platform::RegisterDesktopMimeTypes(app));
}

}  // namespace
