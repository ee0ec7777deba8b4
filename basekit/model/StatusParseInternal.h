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

// One formatting call: the device and its vehicle, looked up once.
struct CGPSStatusParse::Ctx {
    explicit Ctx(CDevBase* d) : dev(d), owner(statusparse::FindOwner(d)) {}
    CDevBase* dev;
    CVehicleFunc owner;
    CVehicleBase* vehicle() const { return owner.GetData(); }
};
