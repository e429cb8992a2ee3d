// The texture layer's resource types, registered by this module whenever module "*" loads.
#include <gtest/gtest.h>

#include <vector>

#include "brov/gfx/AsciiTextureResource.h"
#include "brov/gfx/BitmapResource.h"
#include "brov/gfx/TextureResource.h"
#include "brov/hub/PluginSystem.h"
#include "brov/load/ResourceType.h"

namespace Brov {
// Declared by hand instead of through a header, so the name, parameters and namespace have to
// match the definition exactly or this program won't link.
void MakeBitmapResourceType(const PString& name, const UId& classId, const UId& groupId);
}

namespace {

using Brov::PluginSystem;
using Brov::PluginType;
using Brov::PString;
using Brov::UId;

// One expected registration: the name to look up, the class id its type must report, and the kind
// that picks which cast is tried on the resource it makes.
struct Row {
  const char* name;
  const char* classId;
  int kind;  // 0 texture, 1 text texture, 2 bitmap
};
// Three names share each bitmap class id, so a class id alone doesn't tell which name a type was
// made for; the look-up goes by name.
const Row kRows[] = {
    {"texture", "07DACCA0-2424-11d5-9AD9-0001025364B8", 0},
    {"texture.txt", "75E05E60-4C54-11d5-9AE6-0001025364B8", 1},
    {"tga", "4C414E81-BBDA-11d4-9AD7-0001025364B8", 2},
    {"bmp", "4C414E81-BBDA-11d4-9AD7-0001025364B8", 2},
    {"jpg", "4C414E81-BBDA-11d4-9AD7-0001025364B8", 2},
    {"tga-tex", "10289D60-1FB0-11d5-9AD9-0001025364B8", 2},
    {"bmp-tex", "10289D60-1FB0-11d5-9AD9-0001025364B8", 2},
    {"jpg-tex", "10289D60-1FB0-11d5-9AD9-0001025364B8", 2},
};

// The type of that name with one use, or null.
PluginType* Find(const char* name) {
  PluginType* type = nullptr;
  // The result decides, not the pointer: a failed look-up gives null whatever was left in type. On
  // success the caller owns one use and has to release it.
  return PluginSystem::CreateInstance(&type, Brov::kResourceFactoryGroupId, PString(name)).Failed() ? nullptr : type;
}

TEST(TextureResourceTypes, ModuleStarMakesEveryTypeAgainAfterTheRegistryIsRebuilt) {
  // With no host table, the names can come only from the module's own registration.
  PluginSystem::SetStaticPluginList(nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The types are held until the whole round is checked. Releasing each one at once could drop
    // the last use between two rows and rebuild the registry in mid-round.
    std::vector<PluginType*> held;
    for (const Row& row : kRows) {
      PluginType* type = Find(row.name);
      ASSERT_NE(type, nullptr) << row.name;
      held.push_back(type);
      EXPECT_EQ(type->GetClassId(), UId(row.classId)) << row.name;
      auto* factory = dynamic_cast<Brov::ResourceTypeBase*>(type);
      ASSERT_NE(factory, nullptr);
      Brov::Resource* made = factory->CreateResource(PString("x"), nullptr);
      // Kind 0 also demands that the cast to the text class fails, so a text texture can't pass
      // for a plain one.
      const bool right = row.kind == 0   ? dynamic_cast<Brov::TextureResource*>(made) &&
                                             !dynamic_cast<Brov::AsciiTextureResource*>(made)
                         : row.kind == 1 ? dynamic_cast<Brov::AsciiTextureResource*>(made) != nullptr
                                         : dynamic_cast<Brov::BitmapResource*>(made) != nullptr;
      EXPECT_TRUE(right) << row.name;
      // No use was ever added to the resource, so it is deleted directly and not released.
      delete made;
    }
    // Giving back every use ends the registry, which is what makes the second round a real rebuild
    // and not a second look at the same types.
    for (PluginType* type : held) type->ReleaseReference();
    EXPECT_EQ(PluginSystem::Get(), nullptr) << "the last use takes the registry down";
  }
}

// The host's table makes "tga" first, under the class of the "-tex" rows to tell it apart.
void HostTable() {
  Brov::MakeBitmapResourceType(PString("tga"), UId("10289D60-1FB0-11d5-9AD9-0001025364B8"), Brov::kResourceFactoryGroupId);
}

TEST(TextureResourceTypes, AHostTableThatMadeANameFirstKeepsIt) {
  // The table is installed before the first look-up, so its "tga" is there before the module comes
  // to make its own.
  PluginSystem::SetStaticPluginList(HostTable);
  PluginType* tga = Find("tga");
  PluginType* bmp = Find("bmp");
  ASSERT_NE(tga, nullptr);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(tga->GetClassId(), UId("10289D60-1FB0-11d5-9AD9-0001025364B8")) << "the module's maker made no second tga";
  // The host table doesn't name "bmp", so this class id shows that the module still fills in the
  // names the host left out.
  EXPECT_EQ(bmp->GetClassId(), UId("4C414E81-BBDA-11d4-9AD7-0001025364B8"));
  tga->ReleaseReference();
  bmp->ReleaseReference();
  // The list is static and outlasts the test, so it is cleared to keep the host's "tga" out of
  // later tests.
  PluginSystem::SetStaticPluginList(nullptr);
}

}  // namespace
