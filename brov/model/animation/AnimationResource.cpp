/*
 * Keeps one animation loaded from a file as a template that the resource owns: Load resolves the
 * file name through the database, when there is one, reads the file and lets SetTemplate swap the
 * result in.
 */
#include "brov/model/AnimationResource.h"

#include "brov/load/ResourceDatabase.h"
#include "brov/load/ResourceType.h"
#include "brov/model/AnimationFile.h"
#include "brov/model/AnimationModifier.h"

namespace Brov {

AnimationResource::AnimationResource(const PString& name, const ResourceDatabase* db) : Resource(name, db) {}

AnimationResource::~AnimationResource() { delete template_; }

PString AnimationResource::PathOf(const char* fileName) const {
  const PString name(fileName);
  return GetDatabase() ? GetDatabase()->GetFileName(name) : name;
}

// A null modifier counts as a failed load. The earlier template is deleted all the same, so none
// is left to use.
int AnimationResource::SetTemplate(AnimationModifier* modifier) {
  delete template_;
  template_ = modifier;
  return modifier ? RES_OK : RES_FAILED_TO_LOAD;
}

int AnimationResource::Load(const char* fileName) {
  AnimationLoadContext context;
  return SetTemplate(LoadAnimationFile(context, PathOf(fileName), PString()));
}

bool AnimationResource::Unload() { return false; }

int32_t AnimationResource::CalculateSize() { return static_cast<int32_t>(sizeof(*this)); }

int32_t AnimationResource::CalculateDataSize() {
  return template_ ? static_cast<int32_t>(template_->GetDataSize()) : 0;
}

void MakeAnimationResourceType(const PString& name, const UId& classId, const UId& groupId) {
  new ResourceType<AnimationResource>(name, classId, groupId);
}

}  // namespace Brov
