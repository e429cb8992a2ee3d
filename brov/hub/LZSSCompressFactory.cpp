// The "LZSS" plugin type: the kernel's built-in compressor kind, found by name in group
// Compress.
#include "brov/hub/LZSSCompress.h"
#include "brov/hub/PluginSystem.h"

namespace Brov {

namespace {
const char kLZSSClassId[] = "8DBDFEB1-52F4-4c1b-BA91-6A7B1CCC6D3E";

class LZSSCompressFactory : public CompressFactory {
 public:
  LZSSCompressFactory() : CompressFactory(PString("LZSS"), UId(kLZSSClassId), kCompressGroupId) {}
  Compress* CreateCompress() const override {
    auto* compressor = new LZSSCompress;
    AssignTo(compressor);
    return compressor;
  }
};
}  // namespace

void RegisterKernelPlugins() {
  PluginSystem* registry = PluginSystem::Get();
  if (registry && registry->FindRegistered(UId(kLZSSClassId))) return;
  new LZSSCompressFactory;  // owned by the host module's record from here on
}

}  // namespace Brov
