/*
 * Makes untextured materials and supplies them with the caches and combiner set-up of their
 * kernel. Prepare gathers these before CreateMaterial builds the material. The plugin holds caches
 * for one kernel at a time, the one in kernel_, but keeps combiner set-ups for each kernel it has
 * served. ReleaseResources gives back what belongs to a kernel and has to run while that kernel
 * still exists.
 */
#include "brov/gfx/NoTextureMaterialPlugin.h"

#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/NoTextureMaterial.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/TextureArgs.h"

namespace Brov {

const UId NoTextureMaterialPlugin::kClassId("F9DE4A98-FDF1-459b-BBD4-F4BD2FD034EB");

namespace {
constexpr TexArg Arg(int operand, int source) { return TexArg{false, operand, source}; }
}  // namespace

// Both arguments are the same PRIM colour, so the addition doubles it: 0.3 becomes 0.6.
const TextureArgs& NoTextureMaterialPlugin::ColourArgs() {
  static const TextureArgs args(0, 1, TextureArgs::MODE_COLOR, DTEXFUNC_ADD, Arg(TexArg::COLOR, TexArg::PRIM),
                                Arg(TexArg::COLOR, TexArg::PRIM));
  return args;
}

// Passes on the alpha of the previous stage unchanged, so the doubling touches colour alone.
const TextureArgs& NoTextureMaterialPlugin::AlphaArgs() {
  static const TextureArgs args(0, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_REPLACE, Arg(TexArg::ALPHA, TexArg::PREV));
  return args;
}

NoTextureMaterialPlugin::NoTextureMaterialPlugin() : NoTextureMaterialPlugin(PString("notex"), kClassId) {}

NoTextureMaterialPlugin::NoTextureMaterialPlugin(const PString& name, const UId& classId)
    : MaterialPlugin(name, classId) {}

// The call names its class because virtual dispatch in a destructor would not go to a derived
// class anyway. With no kernel it does nothing.
NoTextureMaterialPlugin::~NoTextureMaterialPlugin() { NoTextureMaterialPlugin::ReleaseResources(kernel_); }

bool NoTextureMaterialPlugin::IsSupported(Display*, PString&) const { return true; }

// Clears the pointers after releasing, so a second call cannot release twice and Prepare knows to
// take new caches.
void NoTextureMaterialPlugin::DropCaches() const {
  if (blendCache_) blendCache_->Release();
  if (chunkCache_) chunkCache_->Release();
  blendCache_ = nullptr;
  chunkCache_ = nullptr;
}

// The set-ups go for whichever kernel is named. The caches go only if they came from that kernel,
// so another kernel's shutdown leaves them in place.
void NoTextureMaterialPlugin::ReleaseResources(RenderKernel* kernel) const {
  if (!kernel) return;
  kernelSetups_.Release(kernel);
  if (kernel != kernel_) return;
  DropCaches();
  kernel_ = nullptr;
}

void* NoTextureMaterialPlugin::GetCombiner() const {
  const KernelCombinerSetups::Set* set = kernelSetups_.Find(kernel_);
  return set ? set->setups[0] : nullptr;
}

// Can be called for every material: whatever is already there is kept. The old caches must be
// dropped before kernel_ changes, or the null tests below would keep the previous kernel's.
void NoTextureMaterialPlugin::Prepare(RenderKernel* kernel) const {
  if (!kernel) return;
  // Another kernel's materials keep their set-up: only the caches follow the kernel.
  if (kernel_ && kernel_ != kernel) DropCaches();
  kernel_ = kernel;
  if (!blendCache_) blendCache_ = TakeAlphaBlendCache(kernel);
  if (!chunkCache_) chunkCache_ = TakeChunkCache(kernel);
  if (Display* display = kernel->GetDisplay()) {
    // The count rises only when a set-up was really made, so a failed creation is tried again the
    // next time.
    KernelCombinerSetups::Set& set = kernelSetups_.For(kernel, display);
    if (set.count == 0 && (set.setups[0] = display->CreateTextureCombinerSetup(ColourArgs(), AlphaArgs())))
      set.count = 1;
  }
}

Material* NoTextureMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const {
  Prepare(kernel);
  // Without a kernel the material gets no caches and no combiner, even if the plugin still holds
  // those of an earlier kernel.
  const bool prepared = kernel && kernel == kernel_;
  auto* material =
      new NoTextureMaterial(manager, prepared ? chunkCache_ : nullptr, prepared ? blendCache_ : nullptr);
  material->SetCombiner(prepared ? GetCombiner() : nullptr);
  Adopt(material);
  return material;
}

}  // namespace Brov
