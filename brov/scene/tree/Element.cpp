/*
 * Gives elements do-nothing culling and drawing defaults plus one visit counter shared by all of
 * them; an element stamped by SetVisited matches GetVisitCounter until the next
 * AdvanceVisitCounter.
 */
#include "brov/scene/Element.h"

namespace Brov {

namespace {
uint32_t g_visitCounter = 0;
}  // namespace

Element::~Element() = default;

void Element::SetVisited() const { visitedFrame_ = g_visitCounter; }
void Element::SetLastCulledFrame(unsigned int frame) { lastCulledFrame_ = frame; }
void Element::Cull(ViewPoint&, const Matrix4&) {}
void Element::Render(Display*, ViewPort&, Matrix4&) {}
void Element::RenderDebug(Display*, DebugViewPort&, Matrix4&, unsigned long) {}

uint32_t Element::GetVisitCounter() { return g_visitCounter; }
void Element::AdvanceVisitCounter() { ++g_visitCounter; }

}  // namespace Brov
