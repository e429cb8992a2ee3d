#include "MeshData.h"

namespace OvelLib {

namespace {
Brov::RenderKernel* gRenderKernel = nullptr;
}

MeshData::~MeshData() = default;

bool MeshData::Init(const Brov::PString&, Container*) { return false; }

void MeshData::LoadAnimation(const Brov::PString&) {}

const std::vector<AttachmentRecord>& MeshData::GetAttachmentRecords() const { return m_attachments; }

const std::vector<BoneRecord>& MeshData::GetBones() const { return m_bones; }

const std::vector<AnimationRecord>& MeshData::GetAnimations() const { return m_animations; }

uint32_t MeshData::GetFaceCount() const { return 0; }

void MeshData::GetTextureFigures(std::vector<int32_t>& materialTextureCounts,
                                 std::vector<std::pair<std::string, int32_t>>& textures) const {
  materialTextureCounts.clear();
  textures.clear();
}

void MeshData::JoinLightingTarget(Brov::Particle*) {}

void MeshData::SetShown(bool shown) { m_shown = shown; }

void MeshData::SetRenderKernel(Brov::RenderKernel* kernel) { gRenderKernel = kernel; }

Brov::RenderKernel* MeshData::GetRenderKernel() { return gRenderKernel; }

MeshMaker::~MeshMaker() = default;

}  // namespace OvelLib
