#pragma once
// The vertex positions of a mesh instance's chunks moved into another frame, as the simulator's
// mesh checks and placement code collect them: R·p + t for every position p of every chunk, in
// chunk order, appended to a list. R applies to the column (x, y, z).
#include <cstdint>
#include <vector>

#include "brov/base/Matrix3.h"
#include "brov/base/Vector3.h"
#include "brov/model/IndexedMeshInstance.h"

void FerroxCollectTransformedPositions(const Brov::IndexedMeshInstance& instance, std::vector<Brov::Vector3>& points,
                                       const Brov::Vector3& translation, const Brov::Matrix3& rotation);
