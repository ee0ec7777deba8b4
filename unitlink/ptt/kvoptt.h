// Push-to-talk exports of unitlink.
//
// A device program registers its CKVOPttWork adapter, starts the talk link
// with KVOPTT_StartWork (after KVONET_StartWork or KVONET_SetServerInfo gave
// the platform server), requests and releases the floor, sends encoded AAC
// frames, and reads group lists, members and talk files from the
// information server through handles it closes with KVOPTT_CloseReadHandle.
#pragma once

#include "../unitlink.h"

// Result of a request that had no answer in time, or of a call while the
// talk link is not logged in.
#define KVOPTT_ERR_NOT_ANSWERED 213

// Kinds of the HTTP callback.
enum {
    KVOPTT_HTTP_FINISHED = 1,
    KVOPTT_HTTP_FAILED = 2,
    KVOPTT_HTTP_GROUP = 3,
    KVOPTT_HTTP_MEMBER = 4,
    KVOPTT_HTTP_BUFFER = 5,
};

#pragma pack(push, 1)
struct tagKVOPttGroup {
    int32_t nID;
    char szName[64];
    int32_t nCompanyID;
    uint8_t ucType;
    uint8_t reserved1[3];
    int32_t nCreater;
    char szRemarks[64];
};
struct tagKVOPttMember {
    int32_t nDispID;
    int32_t nTerminalID;
    char szDevIDNO[64];
    char szName[64];
    uint8_t ucStatus;
    uint8_t ucLevel;
    uint8_t ucTerminalType;
    uint8_t reserved[9];
};
#pragma pack(pop)
static_assert(sizeof(tagKVOPttGroup) == 144);
static_assert(sizeof(tagKVOPttMember) == 148);

// Natural alignment: 48 bytes on 64-bit systems.
struct tagKVOPttBuffer {
    const char *pData;
    int32_t nLength;
    uint8_t reserved[32];
};

typedef void (*KVOPTT_HTTP_CALLBACK)(int kind, void *data, int user);
typedef void *KVOPTT_HANDLE;

extern "C" {
UNITLINK_API int KVOPTT_SetPttAdapter(CKVOPttWork *adapter);
// 0 started; -3 already working; -4 the link did not start.
UNITLINK_API int KVOPTT_StartWork();
UNITLINK_API int KVOPTT_StopWork();
UNITLINK_API int KVOPTT_IsLoginSuc();
UNITLINK_API int KVOPTT_SetRequireTimeout(int ms);
UNITLINK_API int KVOPTT_RequestTalk(bool talk);
// 0 taken (a frame of 0 bytes too); 213 not logged in; -1 the frame is refused
// (negative length, no bytes, or longer than a packet holds) and not sent.
UNITLINK_API int KVOPTT_SendAudio(const char *frame, int length, unsigned int tsLow, unsigned int tsHigh);
UNITLINK_API int KVOPTT_SendTts(int a, int b, int c, const char *text);
UNITLINK_API int KVOPTT_SwitchGroup(int a, int b, int c);
UNITLINK_API int KVOPTT_CreateTempGroup(const char *name, int first, int second, int *groupOut);
UNITLINK_API int KVOPTT_AddTempGroupMember(int group, const int *members, int count);
UNITLINK_API int KVOPTT_DelTempGroupMember(int group, const int *members, int count);
UNITLINK_API int KVOPTT_RemoveTempGroup(int group);
UNITLINK_API int KVOPTT_ReadGroupList(KVOPTT_HANDLE *handle, int user, KVOPTT_HTTP_CALLBACK callback);
UNITLINK_API int KVOPTT_ReadGroupMember(KVOPTT_HANDLE *handle, const int *groups, int count, int user,
                                        KVOPTT_HTTP_CALLBACK callback);
UNITLINK_API int KVOPTT_UploadFile(KVOPTT_HANDLE *handle, int group, int terminal, int fileType, const char *path,
                                   int totalSeconds, int user, KVOPTT_HTTP_CALLBACK callback);
UNITLINK_API int KVOPTT_UploadBuffer(KVOPTT_HANDLE *handle, int group, int terminal, int fileType,
                                     const char *data, int length, int totalSeconds, int user,
                                     KVOPTT_HTTP_CALLBACK callback);
UNITLINK_API int KVOPTT_DownFile(KVOPTT_HANDLE *handle, const char *urlPath, const char *localPath, int user,
                                 KVOPTT_HTTP_CALLBACK callback);
UNITLINK_API int KVOPTT_DownBuffer(KVOPTT_HANDLE *handle, const char *urlPath, int user,
                                   KVOPTT_HTTP_CALLBACK callback);
UNITLINK_API int KVOPTT_CloseReadHandle(KVOPTT_HANDLE handle);
UNITLINK_API kvo_uint64_t KVOPTT_GetTimeNoRecvData();
}
