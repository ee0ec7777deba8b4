// Fixture of the status-text tests: the model's fixture (vehicles, devices, the
// fixed clock, its owner lookups) with a language whose texts show their ids
// ("T<id>") and whose words of the vocabulary terms show the terms ("<term N>"),
// and a host alarm-name formatter that shows the codes ("A<code>").
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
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
inline std::wstring HostAlarmName(int, int type, int) { return platform::Format(L"A%d", type); }

// A language file of the fixture, in a private folder removed with the object:
// "<id>=T<id>" for every id the texts use, except that the words GetLanguageStr
// chooses for the terms the status texts name (13 to 16 on a server of vehicles)
// read "<term N>", and that `texts` replaces the texts it names (UTF-8 bytes,
// written as they are; an empty one makes the text missing).
class IdLanguage {
public:
    explicit IdLanguage(const std::map<int, std::string>& texts = {}) {
        char pattern[] = "/tmp/basekit_status_lang.XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        m_folder = pattern;
        m_path = m_folder + "/ids";
        const std::map<int, int> terms = {{63024, 13}, {30056, 14}, {11003, 15}, {19992, 16}};
        std::ofstream out(m_path, std::ios::binary);
        out << "[STRING]\n";
        for (int id = 0; id < 100000; ++id) {
            out << id << '=';
            if (const auto text = texts.find(id); text != texts.end()) out << text->second;
            else if (const auto term = terms.find(id); term != terms.end()) out << "<term " << term->second << '>';
            else out << 'T' << id;
            out << '\n';
        }
    }
    ~IdLanguage() {
        std::remove(m_path.c_str());
        rmdir(m_folder.c_str());
    }
    IdLanguage(const IdLanguage&) = delete;
    IdLanguage& operator=(const IdLanguage&) = delete;
    std::wstring Path() const { return platform::Utf8ToWide(m_path); }

private:
    std::string m_folder, m_path;
};
inline const IdLanguage& FixtureLanguage() {
    static const IdLanguage language;
    return language;
}

class StatusTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        modeltest::ModelTest::SetUp();
        ASSERT_EQ(CLanguage::GetInstance()->LoadLangFile(FixtureLanguage().Path()), 1);
        SetFormatAlarmString(&HostAlarmName);
    }
    void TearDown() override {
        SetFormatAlarmString(nullptr);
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
