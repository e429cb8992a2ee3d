#pragma once
// Brov::AnimationResource: an "ANIM" animation file held as the template animation modifier
// from which playing copies are made (AnimationModifier::CreateInstance). Type "kin".
#include "brov/load/Resource.h"

namespace Brov {

class AnimationModifier;
class UId;

class AnimationResource : public Resource {
 public:
  static constexpr const char* kTypeName = "kin";
  static constexpr const char* kClassId = "4C414E8B-BBDA-11d4-9AD7-0001025364B8";

  AnimationResource(const PString& name, const ResourceDatabase* db);
  ~AnimationResource() override;

  // Reads the file into the template: 0, or RES_FAILED_TO_LOAD with no template.
  int Load(const char* fileName) override;
  bool Unload() override;
  int32_t CalculateSize() override;
  // The template's data size; 0 without a template.
  int32_t CalculateDataSize() override;

  const AnimationModifier* GetTemplate() const { return template_; }

 protected:
  // Takes the modifier as the template (null leaves none) and answers the load result.
  int SetTemplate(AnimationModifier* modifier);
  // The path of a file name of the owning database.
  PString PathOf(const char* fileName) const;

 private:
  AnimationModifier* template_ = nullptr;
};

// Registers the resource factory under that name (the plug-in table's maker).
void MakeAnimationResourceType(const PString& name, const UId& classId, const UId& groupId);

}  // namespace Brov
