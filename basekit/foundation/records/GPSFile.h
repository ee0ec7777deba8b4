// _tagGPSFile: the 328-byte recording file record of record searches, handed by the
// host to playback, download and the local image table. Little-endian, packed.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef FLEET_TAG_GPSFILE_DEFINED
#define FLEET_TAG_GPSFILE_DEFINED
#pragma pack(push, 1)
struct _tagGPSFile {
    char szFile[230];       // file name on the device, NUL-terminated
    uint8_t FileNumber;     // file number byte of the server's entry
    uint8_t Reserve231;
    uint32_t Server232;
    uint32_t Server236;
    uint8_t AttrA;          // sent back in the playback request
    uint8_t AttrB;
    uint8_t Attr242;
    uint8_t Attr243;
    uint32_t BaseOffset;    // base offset of the file's data
    uint32_t Server248;
    uint32_t AlarmInfo;     // alarm information of the recording
    int32_t nYear;
    int32_t nMonth;
    int32_t nDay;
    int32_t nBegTime;       // seconds since midnight
    int32_t nEndTime;
    char szDevIDNO[32];     // device number
    uint32_t nChn;
    uint32_t nFileLen;
    uint32_t nFileType;
    uint32_t nRecordKind;
    uint32_t Server324;
};
#pragma pack(pop)
static_assert(sizeof(_tagGPSFile) == 328, "_tagGPSFile is 328 bytes");
static_assert(offsetof(_tagGPSFile, nYear) == 256 && offsetof(_tagGPSFile, szDevIDNO) == 276 &&
                  offsetof(_tagGPSFile, nFileType) == 316,
              "_tagGPSFile layout");
#endif
