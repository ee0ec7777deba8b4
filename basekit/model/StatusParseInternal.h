// Helpers shared by the formatter's sources (not installed, not exported).
#pragma once

#include <string>

#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/VehicleFunc.h"


namespace statusparse {

inline const std::wstring& Text(int id) { return model::LangTextRef(id); }

// Device kind 1, or kind 2 with a protocol other than 2.
bool IsRecorder(CDevBase* dev);
// Kind 2 with protocol 2.
bool IsMobile(CDevBase* dev);
// The vehicle that holds the device (empty handle when none).
CVehicleFunc FindOwner(CDevBase* dev);

}  // namespace statusparse

// One formatting call: the device and its owner, as the entry was given it (the
// entry's caller holds the owner), or looked up here once for an entry that
// takes the device alone.
struct CGPSStatusParse::Ctx {
    Ctx(CVehicleBase* owner, CDevBase* d) : dev(d), m_owner(owner) {}
    explicit Ctx(CDevBase* d) : dev(d), m_held(statusparse::FindOwner(d)), m_owner(m_held.GetData()) {}
    CDevBase* dev;
    CVehicleBase* vehicle() const { return m_owner; }

private:
    CVehicleFunc m_held;
    CVehicleBase* m_owner;
};
