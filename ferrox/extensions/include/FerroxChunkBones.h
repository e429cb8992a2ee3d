#pragma once
// How the simulator's rigid mesh instances tie a chunk to a bone of their skeleton copy: by
// the chunk's name, the skeleton's root included. A chunk without a name, or one no bone
// bears, gets none and is not drawn while the skeleton is there.
#include "brov/base/PString.h"
#include "brov/model/ParticleBone.h"

// The bone of that name in the skeleton copy, or null.
inline Brov::ParticleBone* FerroxChunkBone(Brov::Particle* skeleton, const Brov::PString& name) {
  const char* text = name.Text();
  if (!skeleton || !text || !*text) return nullptr;
  if (skeleton->GetName() == name) return dynamic_cast<Brov::ParticleBone*>(skeleton);
  return dynamic_cast<Brov::ParticleBone*>(skeleton->FindByName(name));
}
