/*
 * Holds the built-in option defaults and the process-wide pointer to the current OS object.
 * Constructing an OS publishes it for Get; Init then fills its options, the defaults first and the
 * sources SetCommandLine reads after them, so that a later setting replaces a default or, with a
 * '+', extends it.
 */
#include "brov/base/OS.h"

#include <atomic>

#include "brov/base/ExceptionHandler.h"

namespace Brov {

const char* const kDefaultOptions =
    " +InputKeyboard=Default,Win32,DirectX +InputMouse=Default,Win32,DirectX +InputJoystick=Default,DirectX,Win32"
    " +Input=Win32,DirectX +Render=OpenGL,DirectX -FrameRate=85 +Network=Native"
    " -Sound=DirectX,DirectX7,OpenAL,FMod -Movie=DirectShow -ShowRenderAPI -ShowFPS -Disable3dfxSplash"
    " -aAllocIgnore=FastDynamicArray;FastDynamicArrayObj;Str;Bitmap;HashTable +Log=File:Err -StencilBits=8"
    " -LogFlush-";

const char* GetVersion() { return ExceptionHandler::kVersion; }
const char* GetBuild() { return ExceptionHandler::kBuild; }
const char* GetSubBuild() { return ExceptionHandler::kSubBuild; }

namespace {
std::atomic<OS*> gCurrentOS{nullptr};
}  // namespace

OS::OS(const char* name, const char* commandLine, void* instance, void* window)
    : instance_(instance), commandLine_(commandLine), options_(new Options), window_(window), name_(name ? name : "") {
  gCurrentOS.store(this);
}

OS::~OS() {
  OS* self = this;
  // Clears the pointer only while it still names this object, so destroying an older OS leaves a
  // newer one current.
  gCurrentOS.compare_exchange_strong(self, nullptr);
  delete options_;
}

OS* OS::Get() { return gCurrentOS.load(); }

int OS::InitOptions(void* argument) {
  OS* os = static_cast<OS*>(argument);
  os->options_->Parse(kDefaultOptions);
  os->options_->SetCommandLine(os->name_.Text(), os->commandLine_);
  return 1;
}

bool OS::Init() { return ExceptionHandler::Protect(&OS::InitOptions, this) != 0; }

}  // namespace Brov
