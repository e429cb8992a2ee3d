#pragma once
// The engine's own vertex-program package of skinning programs, registered as "skinning" when a
// vertex-program manager starts. Built-in data that lives until the process ends.
namespace Brov {

extern const char kSkinningPrograms[];

}  // namespace Brov
