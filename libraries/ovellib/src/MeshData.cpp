#include "MeshData.h"

namespace OvelLib {

namespace {
Brov::RenderKernel* gRenderKernel = nullptr;
}

MeshData::~MeshData() = default;

bool MeshData::Init(const Brov::PString&, Container*) { return false; }

void MeshData::LoadAnimation(const Brov::PString&) {}

const std::vector<AttachmentRecord>& MeshData::GetAttachmentRecords() const { return m_attachments; }

void MeshData::JoinLightingTarget(Brov::Particle*) {}

void MeshData::SetShown(bool shown) { m_shown = shown; }

void MeshData::SetRenderKernel(Brov::RenderKernel* kernel) { gRenderKernel = kernel; }

Brov::RenderKernel* MeshData::GetRenderKernel() { return gRenderKernel; }

MeshMaker::~MeshMaker() = default;

}  // namespace OvelLib
