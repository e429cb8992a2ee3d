#include "brov/OS.h"

#include "brov/ExceptionHandler.h"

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

OS::OS(const char* name, const char* commandLine, void* instance, void* window)
    : instance_(instance), commandLine_(commandLine), options_(new Options), window_(window), name_(name ? name : "") {}

OS::~OS() { delete options_; }

int OS::InitOptions(void* argument) {
  OS* os = static_cast<OS*>(argument);
  os->options_->Parse(kDefaultOptions);
  os->options_->SetCommandLine(os->name_.Text(), os->commandLine_);
  return 1;
}

bool OS::Init() { return ExceptionHandler::Protect(&OS::InitOptions, this) != 0; }

}  // namespace Brov
