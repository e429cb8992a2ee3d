/*
 * Keeps the records of what one view point will draw, and a tree of child view points below it.
 * All view points in a tree append to one shared list, each marking its part with startIndex and
 * elementCount. A view point owns its children but not that list.
 */
#include "brov/scene/ViewPoint.h"

#include <new>

#include "brov/base/ArrayReserve.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/scene/ViewCone.h"
#include "brov/scene/ViewElementArray.h"
#include "brov/scene/ViewPointOwner.h"

namespace Brov {

ViewCone::~ViewCone() = default;
ViewPointOwner::~ViewPointOwner() = default;

ViewPoint::~ViewPoint() { FreeChildren(); }

uint32_t ViewPoint::GetFrameNumber() const {
  const Display* display = kernel ? kernel->GetDisplay() : nullptr;
  return display ? display->GetFrameNumber() : 0;
}

void ViewPoint::Add(Element* element, const Matrix4& matrix) {
  if (!elements) return;
  ViewElement record;
  record.matrix = matrix;
  record.element = element;
  record.value = 0;
  AddDoubling(*elements, record);
  ++elementCount;
}

ViewPoint* ViewPoint::AddChild(ViewPointOwner* childOwner, const Matrix4& matrix, uintptr_t firstWord,
                               uintptr_t secondWord) {
  auto* child = new (std::nothrow) ViewPoint;
  if (!child) return nullptr;
  child->kernel = kernel;
  child->camera = camera;
  child->elements = elements;
  child->owner = childOwner;
  child->viewPort = viewPort;
  child->ownerMatrix = matrix;
  child->ownerWord1 = firstWord;
  child->ownerWord2 = secondWord;
  // The child's part begins at the current end of the shared list: with 5 records present it
  // starts at index 5.
  child->startIndex = elements ? elements->Count() : 0;
  // Walking to the last link keeps children in the order they were added.
  ViewPoint** link = &firstChild;
  while (*link) link = &(*link)->next;
  *link = child;
  return child;
}

void ViewPoint::FreeChildren() {
  while (ViewPoint* child = firstChild) {
    // Unhooked before deletion, since next can't be read afterwards.
    firstChild = child->next;
    delete child;  // frees its own children
  }
}

}  // namespace Brov
