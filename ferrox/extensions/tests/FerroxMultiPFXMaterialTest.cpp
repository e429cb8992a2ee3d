// The multi-effect material: its effect texture (type 12), the stage-1 state it draws with, and
// the chunks and vertex type it makes.
#include "FerroxMaterialTesting.h"

#include "FerroxMultiPFXMaterial.h"
#include "FerroxMultiPFXMaterialPlugin.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/GeometryChunkCreateHint.h"
#include "brov/gfx/VertexType.h"

namespace {

using namespace Brov;
using namespace Brov::PluginTesting;

// The material is made from k, so k must stay declared above it: members are initialised in
// declaration order. The destructor body releases the material while k and the plugin are both
// still alive, and those two go afterwards in reverse order.
struct MultiPFXFixture {
  MultiPFXFixture() : material(Make<FerroxMultiPFXMaterial>(k, "tmpfx")) { EXPECT_NE(material, nullptr); }
  ~MultiPFXFixture() {
    if (material) material->Release();
  }
  Held<FerroxMultiPFXMaterialPlugin> plugin{"tmpfx"};
  Kernel k;
  FerroxMultiPFXMaterial* material;
};

TEST(FerroxMultiPFXMaterial, EffectTexture) {
  MultiPFXFixture f;
  FerroxMultiPFXMaterial* m = f.material;
  ASSERT_TRUE(m);
  EXPECT_STREQ(m->GetTypeName()->Text(), "tmpfx");
  EXPECT_EQ(m->GetTexture(12), nullptr);
  // With type 12 unset, the getter answers null and duplicating answers code 3, the same code that
  // SetTexture gives below when it ends up with no texture.
  EXPECT_EQ(m->DuplicateTexture(12).Code(), 3u);
  auto* paint = new TestTexture("paint", true);
  ASSERT_EQ(m->SetTexture(1, Hold(paint), 1.0f).Code(), 0u);
  EXPECT_EQ(m->IsLoaded().Code(), 0u) << "without an effect texture the diffuse one decides";

  auto* effect = new TestTexture("sparkle", false);
  // The priority is set before the texture is attached, so the 3.0 read from the texture below
  // must have been handed over by SetTexture.
  m->SetResourcePriority(3.0f);
  ASSERT_EQ(m->SetTexture(12, Hold(effect), 0.5f).Code(), 0u);
  EXPECT_EQ(m->GetTexture(12), effect);
  EXPECT_EQ(effect->priority, 3.0f);
  // The definition of type 12 is recorded with its value.
  bool recorded = false;
  for (auto it = m->GetTextureList().Begin(); it != m->GetTextureList().End(); ++it)
    if (it->type == 12 && it->value == 0.5f) recorded = true;
  EXPECT_TRUE(recorded);

  EXPECT_EQ(m->IsLoaded().Code(), 4u) << "the effect texture has not loaded";
  // The plain pointer stays usable because the material holds a reference to the texture; flipping
  // valid moves IsLoaded from 4 to 0 with the diffuse texture loaded throughout.
  effect->valid = true;
  EXPECT_EQ(m->IsLoaded().Code(), 0u);
  m->Activate(1.0f);
  EXPECT_EQ(effect->refreshes, 1);

  // A name no texture answers to leaves no effect texture; so does an empty texture.
  EXPECT_EQ(m->SetTexture(12, nullptr, PString("nowhere"), 1.0f).Code(), 3u);
  EXPECT_EQ(m->GetTexture(12), nullptr);
  // A texture is put back first, so the null found after the empty reference shows a removal and
  // not what the failed name left behind.
  ASSERT_EQ(m->SetTexture(12, Hold(new TestTexture("again", true)), 1.0f).Code(), 0u);
  EXPECT_EQ(m->SetTexture(12, AutoReference<Texture>(), 1.0f).Code(), 3u);
  EXPECT_EQ(m->GetTexture(12), nullptr);
  // Other types are the one-texture material's.
  EXPECT_EQ(m->GetTexture(1), paint);
}

TEST(FerroxMultiPFXMaterial, CloneAndEquality) {
  MultiPFXFixture f;
  ASSERT_TRUE(f.material);
  AutoReference<Texture> effect = Hold(new TestTexture("sparkle", true));
  ASSERT_EQ(f.material->SetTexture(12, effect, 1.0f).Code(), 0u);
  Material* copy = f.material->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetTypeName()->Text(), "tmpfx");
  EXPECT_EQ(copy->GetTexture(12), f.material->GetTexture(12));
  EXPECT_TRUE(copy->IsEqual(*f.material));
  // Only the copy's effect texture changes, so the lost equality comes from type 12 alone.
  ASSERT_EQ(copy->SetTexture(12, Hold(new TestTexture("other", true)), 1.0f).Code(), 0u);
  EXPECT_FALSE(copy->IsEqual(*f.material)) << "another effect texture";
  copy->Release();
}

TEST(FerroxMultiPFXMaterial, StageOneCarriesTheEffectTexture) {
  struct Case {
    const char* what;
    bool effect;
  } cases[] = {{"with an effect texture", true}, {"without one", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultiPFXFixture f;
    ASSERT_TRUE(f.material);
    // In the case without an effect, Hold takes the new texture and drops it at once, so the
    // pointer must not be read later; the check on it sits in the c.effect branch.
    auto* effect = new TestTexture("sparkle", true);
    if (c.effect) ASSERT_EQ(f.material->SetTexture(12, Hold(effect), 1.0f).Code(), 0u);
    else Hold(effect);  // released at once
    Matrix4 transform;
    transform.SetIdentity();
    transform.m[12] = 0.25f;  // a shift of the effect's coordinates
    f.material->SetTextureMatrix(transform);

    // Clears the calls recorded during setup, so the stage-off calls read below come from Bind.
    f.k.display->ClearCalls();
    f.material->Bind(f.k.display, nullptr, 0);
    ASSERT_NE(f.k.display->GetInstalledSetup(0), nullptr);
    ASSERT_NE(f.k.display->GetInstalledSetup(1), nullptr);
    EXPECT_EQ(f.k.display->GetInstalledSetup(1)->stage, 1);
    ASSERT_TRUE(f.k.display->HasTextureMatrix(1));
    EXPECT_EQ(f.k.display->GetTextureMatrix(1).m[12], 0.25f);
    // The field a of a stage-off call is the stage number. The last such call decides: with an
    // effect it must not name stage 1, without one it must.
    const auto off = CallsOf(*f.k.display, DisplayCallKind::TextureStageOff);
    if (c.effect) {
      EXPECT_EQ(effect->selected, std::vector<int>{1});
      EXPECT_TRUE(off.empty() || off.back().a != 1);
    } else {
      ASSERT_FALSE(off.empty());
      EXPECT_EQ(off.back().a, 1) << "stage 1 switched off";
    }
    // Unbind has to remove the setups of both stages and the stage 1 matrix, or they would stay
    // installed for whatever is drawn next.
    f.material->Unbind(f.k.display, nullptr, 0);
    EXPECT_EQ(f.k.display->GetInstalledSetup(0), nullptr);
    EXPECT_EQ(f.k.display->GetInstalledSetup(1), nullptr);
    EXPECT_FALSE(f.k.display->HasTextureMatrix(1));
  }
}

// The bump materials' vertex type 98, made as the validation library's start makes it.
VertexType* MakeBumpVertexType() {
  auto* type = new VertexType(98);
  type->CreateStreams(1);
  type->CreateItems(0, 4);
  type->AddItem(0, VIT_POSITION);
  type->AddItem(0, VIT_NORMAL);
  type->AddItem(0, VIT_TEXTURE0);
  // The third argument gives texture 1 three coordinates, making the stride 12 + 12 + 8 + 12 = 44
  // bytes, which the chunk test checks at its end.
  type->AddItem(0, VIT_TEXTURE1, 3);
  return type;
}

TEST(FerroxMultiPFXMaterial, ChunksArePositionColourTextureWithStageOneReadingTextureZero) {
  MultiPFXFixture f;
  ASSERT_TRUE(f.material);
  VertexType* bump = MakeBumpVertexType();
  // Type 98 is registered before any chunk is made, so the checks after the loop can show that
  // adding type 99 leaves it in place.
  ASSERT_TRUE(f.k.display->SetVertexType(bump));
  // Only usage 1 makes vertices or indices dynamic, each on its own; usage 2 counts as static for
  // both.
  struct Case {
    const char* what;
    int vertexUsage, indexUsage;
    bool vertexDynamic, indexDynamic;
  } cases[] = {{"static", 0, 0, false, false}, {"dynamic vertices", 1, 0, true, false},
               {"dynamic indices", 0, 1, false, true}, {"usage 2", 2, 2, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeometryChunkCreateHint hint;
    hint.vertexUsage = c.vertexUsage;
    hint.indexUsage = c.indexUsage;
    GeometryChunk* chunk = f.material->CreateGeometryChunk(4, 2, 6, 0, Material::GT_TRIANGLE_LIST, &hint);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->GetVertexDataDynamic(0, 0), c.vertexDynamic);
    EXPECT_EQ(chunk->GetIndexDataDynamic(), c.indexDynamic);
    // 12 bytes of position, 4 of colour and 8 of texture coordinates make 24; texture 1 adds none
    // because it shares offset 16.
    EXPECT_EQ(chunk->GetVertexSize(0), 24u);
    const VertexType* type = chunk->GetVertexType(0);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type, f.material->GetVertexType()) << "made once, shared by every chunk";
    EXPECT_EQ(type->GetID(), 99);
    EXPECT_EQ(f.k.display->GetVertexType(99), type) << "registered with the display";
    ASSERT_EQ(type->GetStreamCount(), 1u);
    EXPECT_EQ(type->GetStream(0)->stride, 24u);
    const VertexType::Item* position = type->FindItem(VIT_POSITION);
    const VertexType::Item* colour = type->FindItem(VIT_COLOR0);
    const VertexType::Item* tex0 = type->FindItem(VIT_TEXTURE0);
    const VertexType::Item* tex1 = type->FindItem(VIT_TEXTURE1);
    ASSERT_TRUE(position && colour && tex0 && tex1);
    EXPECT_EQ(position->offset, 0);
    EXPECT_EQ(colour->offset, 12);
    EXPECT_EQ(tex0->offset, 16);
    EXPECT_EQ(tex1->offset, 16) << "texture 1 reads texture 0's coordinates";
    EXPECT_EQ(tex1->aliasOf, VIT_TEXTURE0);
    // The chunk keeps normals of its own for processor lighting.
    EXPECT_FALSE(chunk->GetVector3Ptr(VIT_NORMAL, 0).IsNull());
    chunk->Release();
  }
  // Both layouts stay with the display, each under its own id.
  EXPECT_EQ(f.k.display->GetVertexType(98), bump);
  EXPECT_EQ(f.k.display->GetVertexType(98)->GetStream(0)->stride, 44u);
  EXPECT_EQ(f.k.display->GetVertexType(99)->GetStream(0)->stride, 24u);
  bump->Release();
}

}  // namespace
