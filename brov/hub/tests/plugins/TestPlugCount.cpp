// A plugin module whose entry registers one type and counts its calls in the test program.
#include "brov/hub/PluginType.h"

extern "C" int g_testPlugCountEntryCalls;  // defined by the test program

namespace {
class CountedType : public Brov::PluginType {
 public:
  CountedType()
      : PluginType(Brov::PString("counted"), Brov::UId("5A1E0001-0000-4000-8000-000000000001"),
                   Brov::UId("4C414E80-BBDA-11d4-9AD7-0001025364B8")) {}
};
}  // namespace

extern "C" __attribute__((visibility("default"))) void BrovGetPlugins() {
  ++g_testPlugCountEntryCalls;
  new CountedType;  // owned by the registry's record of this module
}
