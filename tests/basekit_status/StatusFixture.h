// Fixture of the status-text tests: the model's fixture (vehicles, devices, the
// fixed clock) with texts shown by id ("T<id>"), vocabulary terms as
// "<term N>", alarm names from a host formatter as "A<code>", and the model
// fixture's owner lookups.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "basekit/model/AlarmCodes.h"
#include "basekit/model/GPSStatusParse.h"
#include "ModelFixture.h"
#include "basekit/model/StatusEnv.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"

namespace statustest {

inline std::wstring IdText(int id) { return platform::Format(L"T%d", id); }
inline std::wstring TermText(int term) { return platform::Format(L"<term %d>", term); }
inline std::wstring HostAlarmName(int, int type, int) { return platform::Format(L"A%d", type); }
// The texts by id never change, so the formatter keeps them as the library does.
inline uint64_t FixedTextGeneration() { return 1; }

class StatusTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        modeltest::ModelTest::SetUp();
        model::EnvSource source;
        source.langText = &IdText;
        source.langGeneration = &FixedTextGeneration;
        source.languageTerm = &TermText;
        model::SetEnvSource(source);
        status::ResetStatusSettings();
        status::StatusSource s;
        s.formatAlarmName = &HostAlarmName;
        status::SetStatusSource(s);
    }
    void TearDown() override {
        status::SetStatusSource(status::StatusSource{});
        status::ResetStatusSettings();
        model::SetEnvSource(model::EnvSource{});
        modeltest::ModelTest::TearDown();
    }

    // One vehicle with one device of the given kind, protocol and disk type.
    CDevBase* OneDevice(int kind = 1, int protocol = 0, int diskType = 1, int ioCount = 0) {
        _tagGPSVehiDevRelation r = modeltest::DevRecord("D1", 1);
        r.DevKind = kind;
        r.Protocol = static_cast<int8_t>(protocol);
        r.DiskType = static_cast<int8_t>(diskType);
        r.Online = 1;
        CVehicleBase* v = MakeVehicle("V1", {r}, kind == 3 ? 3 : 1);
        if (ioCount) v->GetDeviceInfo()->Layout[0] = static_cast<uint8_t>(ioCount);
        return v->GetDevList().front();
    }

    struct Texts {
        std::wstring status, alarm, extra;
    };
    static Texts Format(const _tagGPSVehicleGps& g, CDevBase* dev, int alarmOnly = 0) {
        Texts t;
        CGPSStatusParse(g).FormatStatus2String(dev, t.status, t.alarm, t.extra, 0, alarmOnly);
        return t;
    }
};

inline _tagGPSVehicleGps Zero() {
    _tagGPSVehicleGps g;
    std::memset(&g, 0, sizeof(g));
    return g;
}

inline std::string Narrow(const std::wstring& w) { return platform::WideToUtf8(w); }

}  // namespace statustest
