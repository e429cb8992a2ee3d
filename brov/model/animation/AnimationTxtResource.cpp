/*
 * Loads the text form of an animation into the template its base class owns, leaving the swap and
 * the result code to SetTemplate.
 */
#include "brov/model/AnimationTxtResource.h"

#include "brov/base/Options.h"
#include "brov/load/ResourceSystem.h"
#include "brov/load/ResourceType.h"
#include "brov/model/AnimationFile.h"

namespace Brov {

AnimationTxtResource::AnimationTxtResource(const PString& name, const ResourceDatabase* db)
    : AnimationResource(name, db) {}

int AnimationTxtResource::Load(const char* fileName) {
  const Options* options = ResourceSystem::GetOptions();
  // True unless the option is set; with no options object at all it is true as well.
  const bool readReference = !(options && options->IsSet("RestPoseDisabled"));
  AnimationLoadContext context;
  const PString path = PathOf(fileName);
  return SetTemplate(LoadAnimationText(context, path.Text(), PString(), readReference));
}

void MakeAnimationTxtResourceType(const PString& name, const UId& classId, const UId& groupId) {
  new ResourceType<AnimationTxtResource>(name, classId, groupId);
}

}  // namespace Brov
