/*
 * Gives the root class its run-time name, which IsClassName compares.
 */
#include "basekit/model/RefCount.h"

namespace {
const CModelRuntimeClass kObjectClass{"CObject"};
}

const CModelRuntimeClass* CModelObject::GetRuntimeClass() const { return &kObjectClass; }
CModelObject::~CModelObject() = default;
