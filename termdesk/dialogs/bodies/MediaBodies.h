// The bodies of the multimedia dialogs: the stored-media search (0x8802) with
// its answer list, the upload of stored media by span (0x8803) and by id
// (0x8805), the camera shot (0x8801) and the sound recording (0x8804), and the
// JT/T 808 name tables they show. Each dialog takes its values from the
// controls at the press of its button; these functions give the input check's
// refusal, the parameter object and the result row's description from them.
//
// Numbers are sent as JSON integers read the _wtoi way; a number outside the
// range the terminal's field holds (the edits' bounds) is refused rather than
// sent cut. Pure functions but ConfirmMediaDelete (which asks the user); the
// dialogs call them on the UI thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "basekit/foundation/core/TimeUtils.h"
#include "termdesk/controls/TermdeskExport.h"
#include "termdesk/dialogs/bodies/BodyTexts.h"

// Name tables (empty text for other codes).
TERMDESK_API std::wstring MediaTypeName(int type);         // 0..2: texts 13456-13458
TERMDESK_API std::wstring MediaEventName(int code);        // 0..3: texts 13459-13462
TERMDESK_API std::wstring MediaDeleteFlagName(int flag);   // 0, 1: texts 13463, 13464
TERMDESK_API std::wstring SnapSaveFlagName(int flag);      // 0, 1: texts 13447, 13448; 2 "人脸抓拍"
TERMDESK_API std::wstring SnapResolutionName(int code);    // 1..8: "320*240" .. "704*576"
TERMDESK_API std::wstring SoundCommandName(int command);   // 0, 1: texts 13445, 13446
TERMDESK_API std::wstring SoundSaveFlagName(int flag);     // 0, 1: texts 13447, 13448
TERMDESK_API std::wstring SoundSampleRateName(int rate);   // 0..3: "8k", "11k", "23k", "32k"

// CDlgMediaSearch and CDlgMediaUpload share channel, type, event and span.
struct MediaSpanValues {
    std::wstring channel;  // edit 4290 (search) or 4247 (upload); bounds 0..255
    uint8_t mediaType = 0;
    uint8_t eventCode = 0;
    SYSTEMTIME begin;
    SYSTEMTIME end;
};
TERMDESK_API InputCheck CheckMediaSearch(const MediaSpanValues& v);
TERMDESK_API Json::Value BuildMediaSearchParam(const MediaSpanValues& v);
TERMDESK_API std::wstring DescribeMediaSearch(const MediaSpanValues& v, const std::wstring& answerText);

// One answer of the search: the list's rows (six cells each, in the answer's
// order) and the answer text (header and rows as tab-separated lines).
struct MediaSearchAnswer {
    std::vector<std::vector<std::wstring>> rows;
    std::wstring text;
};
// False (empty answer) for a body that is no JSON or has no "Item".
TERMDESK_API bool ParseMediaSearchAnswer(const char* body, MediaSearchAnswer* out);

// CDlgMediaUpload: the span must be non-empty (begin strictly earlier).
struct MediaUploadValues {
    MediaSpanValues span;
    uint8_t deleteFlag = 0;
};
TERMDESK_API InputCheck CheckMediaUpload(const MediaUploadValues& v);
TERMDESK_API Json::Value BuildMediaUploadParam(const MediaUploadValues& v);
TERMDESK_API std::wstring DescribeMediaUpload(const MediaUploadValues& v);

// CDlgSingleMediaUpload: the id as typed (described as typed, "042").
struct SingleMediaUploadValues {
    std::wstring mediaId;  // edit 4322; 1..999999999
    uint8_t deleteFlag = 0;
};
TERMDESK_API InputCheck CheckSingleMediaUpload(const SingleMediaUploadValues& v);
TERMDESK_API Json::Value BuildSingleMediaUploadParam(const SingleMediaUploadValues& v);
TERMDESK_API std::wstring DescribeSingleMediaUpload(const SingleMediaUploadValues& v);

// CDlgSetupSnapShot.
struct SnapShotValues {
    std::wstring channel;      // 4247, 1..255; may be empty with face capture (item 644)
    std::wstring command;      // 4249 "SNOR", 0..65535
    std::wstring interval;     // 4251 "SNBT", 0..65535
    uint8_t saveFlag = 0;      // "SALA"
    uint8_t resolution = 1;    // "PIX"
    std::wstring quality;      // 4260 "PIC", 1..10
    std::wstring brightness;   // 4263 "BRI", 0..255
    std::wstring contrast;     // 4265 "CT", 0..127
    std::wstring saturation;   // 4271 "HUE", 0..127
    std::wstring chroma;       // 4274 "COLOR", 0..255
};
// xinJiang: item 644, under which the channel is not required.
TERMDESK_API InputCheck CheckSnapShot(const SnapShotValues& v, bool xinJiang);
TERMDESK_API Json::Value BuildSnapShotParam(const SnapShotValues& v);
TERMDESK_API std::wstring DescribeSnapShot(const SnapShotValues& v);

// CDlgSound.
struct SoundValues {
    std::wstring seconds;    // 4282 "SOTI", 0..65535 (0: until told to stop)
    uint8_t command = 0;     // "SOOR"
    uint8_t saveFlag = 0;    // "SALA"
    uint8_t sampleRate = 0;  // "VOICE"
};
TERMDESK_API InputCheck CheckSound(const SoundValues& v);
TERMDESK_API Json::Value BuildSoundParam(const SoundValues& v);
TERMDESK_API std::wstring DescribeSound(const SoundValues& v);

// The question asked before a command that has the terminal delete the stored
// items it uploads (delete flag 1): text 13478, or the fixed text without one.
TERMDESK_API std::wstring MediaDeleteConfirmText();
// True for a delete flag other than 1; for 1 asks that question (ShowMsgTipEx,
// empty caption, flags 1) and gives whether the user chose OK. UI thread.
TERMDESK_API bool ConfirmMediaDelete(int deleteFlag);
