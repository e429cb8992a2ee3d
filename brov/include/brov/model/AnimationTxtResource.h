#pragma once
// Brov::AnimationTxtResource: an animation given as a text scene description. Type
// "kintxt". The reference skeleton's name is read unless the resource system's options set
// "RestPoseDisabled".
#include "brov/model/AnimationResource.h"

namespace Brov {

class AnimationTxtResource : public AnimationResource {
 public:
  static constexpr const char* kTypeName = "kintxt";
  static constexpr const char* kClassId = "4C414E8D-BBDA-11d4-9AD7-0001025364B8";

  AnimationTxtResource(const PString& name, const ResourceDatabase* db);
  int Load(const char* fileName) override;
};

void MakeAnimationTxtResourceType(const PString& name, const UId& classId, const UId& groupId);

}  // namespace Brov
