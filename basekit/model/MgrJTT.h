// CMgrJTT: texts of the codes and bit words of JT/T 808 location reports and of
// the JT/T 1078 video extension (alarm flags, video alarms, media, stream and
// storage types, lost or blocked channels, faulty storage units, abnormal
// driving). Stateless; one instance, CStaticObject<CMgrJTT>::m_Instance.
#pragma once

#include <cstdint>
#include <string>

#include "basekit/model/ModelExport.h"
#include "basekit/foundation/core/StaticObject.h"

class BASEKIT_API CMgrJTT : public CStaticObject<CMgrJTT> {
    friend class CStaticObject<CMgrJTT>;

public:
    using CStaticObject<CMgrJTT>::GetInstance;

    std::wstring GetAlarmBitString(int bit);
    std::wstring GetAlarmMaskString(uint32_t mask);
    std::wstring GetVideoAlarmBitString(int bit);
    std::wstring GetVideoAlarmMaskString(uint32_t mask);
    std::wstring GetMediaType(int code);
    std::wstring GetCodeStreamType(int code);
    std::wstring GetStorageType(int code);
    // Text 10004 followed by the channel numbers (bit + 1) joined by ",".
    std::wstring GetVideoLostString(uint32_t mask);
    std::wstring GetVideoMaskString(uint32_t mask);
    // Units 1-12 of bits 0-11 after text 63179; units 1-4 of bits 12-15 after 63180.
    std::wstring GetMainStorage(uint32_t mask);
    std::wstring GetDisasterRecoveryStorage(uint32_t mask);
    std::wstring GetAbnormalDrive(uint32_t bits, int degree);

private:
    CMgrJTT() = default;
};

template <>
BASEKIT_API CMgrJTT CStaticObject<CMgrJTT>::m_Instance;
template <>
BASEKIT_API CMgrJTT* CStaticObject<CMgrJTT>::GetInstance();
