// The wire records of remote playback: the two request payloads sent to the
// directory and media servers and the recording head the media server sends
// first. The records the host sees (_tagPlaybackParamEx, _tagPlaybackGpsInfo)
// are in StreamioApi.h. All are little-endian and packed; their sizes and
// offsets are fixed by the peers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "basekit/foundation/records/GPSFile.h"
#include "streamio/StreamioApi.h"

#pragma pack(push, 1)

// Request of a single-file playback (kind 5), a multi-file playback or a
// download (kind 9).
struct _tagPlaybackReq {
    uint32_t dwKind;
    char szDevIDNO[32];
    uint32_t dwRecordKind;
    uint32_t dwServer324;
    uint8_t zero44[4];
    uint32_t dwChannel;
    uint32_t dwStartMs;
    uint32_t dwEndMs;
    uint32_t dwIFrameOnly;
    char szFile[256];
    uint8_t AttrA;
    uint8_t AttrB;
    uint8_t FileNumber;
    uint8_t PlayMode;
    uint8_t Year;  // year - 2000
    uint8_t Month;
    uint8_t Day;
    uint8_t PlayRate;
    uint32_t dwBegTime;  // seconds since midnight
    uint8_t zero332[292];
};

// The extended request (media request sub type 36): every file's name
// joined by ';' and every file's channel.
struct _tagPlaybackReqEx {
    uint32_t dwKind;
    char szDevIDNO[32];
    uint32_t dwRecordKind;
    uint32_t dwServer324;
    uint32_t dwStartMs;
    uint32_t dwEndMs;
    uint8_t AttrA;
    uint8_t AttrB;
    uint8_t FileNumber;
    uint8_t Year;
    uint8_t Month;
    uint8_t Day;
    uint8_t PlayMode;
    uint8_t PlayRate;
    uint32_t dwBegTime;
    uint8_t zero64[4];
    char szFiles[1280];
    uint8_t Channels[16];
};

// The recording head: the first data frame of a recording (frame type 2).
struct _tagRecFileHead {
    int32_t nYear;
    int32_t nMonth;
    int32_t nDay;
    int32_t nHour;
    int32_t nMinute;
    int32_t nSecond;
    uint64_t u64BaseStamp;  // stamp of the recording's start, microseconds
    uint32_t dw32;
    uint32_t dw36;  // copied into framekit's file head at 8
    uint32_t dw40;  // at 16
    uint32_t dw44;  // at 20
    uint32_t dw48;  // at 24
    uint32_t dwUserDataLayout;  // 18: GPS blocks of layout A, else layout B
    uint32_t dw56;  // at 4
    uint8_t b60;    // at 100
    uint8_t rest[59];
};

#pragma pack(pop)

static_assert(sizeof(_tagPlaybackReq) == 624);
static_assert(offsetof(_tagPlaybackReq, dwChannel) == 48 && offsetof(_tagPlaybackReq, dwStartMs) == 52 &&
              offsetof(_tagPlaybackReq, szFile) == 64 && offsetof(_tagPlaybackReq, AttrA) == 320 &&
              offsetof(_tagPlaybackReq, Year) == 324 && offsetof(_tagPlaybackReq, dwBegTime) == 328);
static_assert(sizeof(_tagPlaybackReqEx) == 1364);
static_assert(offsetof(_tagPlaybackReqEx, dwStartMs) == 44 && offsetof(_tagPlaybackReqEx, AttrA) == 52 &&
              offsetof(_tagPlaybackReqEx, dwBegTime) == 60 && offsetof(_tagPlaybackReqEx, szFiles) == 68 &&
              offsetof(_tagPlaybackReqEx, Channels) == 1348);
static_assert(sizeof(_tagRecFileHead) == 120);
static_assert(offsetof(_tagRecFileHead, u64BaseStamp) == 24 && offsetof(_tagRecFileHead, dw36) == 36 &&
              offsetof(_tagRecFileHead, dwUserDataLayout) == 52 && offsetof(_tagRecFileHead, b60) == 60);
