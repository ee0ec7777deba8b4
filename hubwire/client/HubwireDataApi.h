// hubwire exports of the data-server families: paged queries, list and
// configuration downloads, device configuration read and write, uploads,
// upgrade-file information and tracks. Included by HubwireApi.h.
//
// Handles are opaque pointers. Time records (16 bytes) and the records carried
// in frames and downloads pass through unchanged; records handed to callbacks
// are lent for the call. Callbacks run on the object's worker thread.
#pragma once

#include <cstdint>
#include <wchar.h>

// Gives a host paged queries, tracks, device configuration, uploads and downloads as plain C calls
// on opaque handles. The usual path is an Open that writes the handle, setters for callbacks and
// request values, Start, then Stop and Close of the same family; results arrive through the
// callback types declared first. Register callbacks before Start, since a delivery made earlier
// finds none to call. The commands at the end shorten this path: one call takes the data and the
// callback, starts at once and hands back a handle to release. Handles are untyped, so the
// compiler cannot catch one from another family.
typedef void (*HUBWIRE_WORKERMSG_CB)(int message, int parameter, void* user);
// length belongs to data; value is a separate integer and must not be taken for a size.
typedef void (*HUBWIRE_DEVCFGDATA_CB)(const void* data, int length, int value, void* user);
// Has the same signature as HUBWIRE_QUERYCOUNT_CB, so swapping a family's data and count callbacks
// compiles silently. No length is passed: the receiver must know the record layout of the family
// it registered for.
typedef void (*HUBWIRE_QUERYDATA_CB)(const void* data, void* user);
typedef void (*HUBWIRE_QUERYCOUNT_CB)(const void* data, void* user);
// Count callbacks that get the first u32 of the count record.
typedef void (*HUBWIRE_QUERYCOUNTV_CB)(uint32_t count, void* user);
// Carries the frame length, which the plain query callback lacks, so the receiver can bound its
// reads of data.
typedef void (*HUBWIRE_CUSTOMDATA_CB)(const void* data, int frameLength, void* user);
// Carries no length, so the receiver has to know from the family and the message how to read data.
typedef void (*HUBWIRE_DOWN_CB)(int message, void* data, void* user);
// The index sits between message and data, so a function written for HUBWIRE_DOWN_CB cannot be
// cast to this type: it would take the index for its data pointer.
typedef void (*HUBWIRE_DOWNINDEX_CB)(int message, int index, void* data, void* user);
// Here length follows data. A family that offers both this and the plain form, such as the device
// status download, has a separate setter for each.
typedef void (*HUBWIRE_DOWNLEN_CB)(int message, void* data, int length, void* user);
// One type serves the point, count and device-count callbacks of a track, so the setter used
// decides what record points to.
typedef void (*HUBWIRE_TRACK_CB)(const void* record, void* user);

#pragma pack(push, 1)
// Packed layout shared with hosts: name at 0, fileKind at 32 and fileSize at 36, which makes 40
// bytes.
struct _tagDevUpgradeFileInfo {
    char name[32];
    uint32_t fileKind;  // 1 upgrade file, 3 parameter file
    uint32_t fileSize;
};
// Offsets are head 0, fileSize 64, md5 68 and rest 108, so 64 + 4 + 40 + 124 = 232 bytes. The
// caller supplies head and rest.
struct _tagULFileInfoEx {
    uint8_t head[64];
    uint32_t fileSize;   // set by the library
    // The 32 hex digits and a terminator take 33 of the 40 bytes.
    char md5[40];        // set by the library
    uint8_t rest[124];
};
#pragma pack(pop)
// A field change that alters a total stops the build here. One that keeps the total, such as
// moving 4 bytes from rest to head, passes and has to be checked by hand.
static_assert(sizeof(_tagDevUpgradeFileInfo) == 40);
static_assert(sizeof(_tagULFileInfoEx) == 232);

// Paged queries.
HUBWIRE_API int HUBWIRE_OpenAlarmQuery(void** handle, int option1, int option2);
// CIDirQuery stores its data and count callbacks as void pointers, so the typed cb parameter of
// these setters is the last place where the compiler checks the signature.
HUBWIRE_API int HUBWIRE_SetAlarmQueryDataCB(void* handle, void* user, HUBWIRE_QUERYDATA_CB cb);
HUBWIRE_API int HUBWIRE_SetAlarmQueryCountCB(void* handle, void* user, HUBWIRE_QUERYCOUNT_CB cb);
HUBWIRE_API int HUBWIRE_SetAlarmQueryMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
// Takes two lists with independent lengths: n entries in idnos, packed in one char block, and m
// entries in items. begin and end each point to a 16-byte time record. StartQuery refuses with 1
// while a worker is held, so a running query must be stopped before it is started again.
HUBWIRE_API int HUBWIRE_StartAlarmQuery(void* handle, const char* idnos, int n, const void* items, int m,
                                        const void* begin, const void* end);
// Shares its arguments, handle, callbacks and Stop with HUBWIRE_StartAlarmQuery and the More form.
// One handle runs one query at a time, so a second start is refused, not queued.
HUBWIRE_API int HUBWIRE_StartAlarmQueryEx(void* handle, const char* idnos, int n, const void* items, int m,
                                          const void* begin, const void* end);
HUBWIRE_API int HUBWIRE_StartAlarmQueryMore(void* handle, const char* idnos, int n, const void* items, int m,
                                            const void* begin, const void* end);
// Keeps the handle and its callbacks, so the query can be started again with other arguments.
HUBWIRE_API int HUBWIRE_StopAlarmQuery(void* handle);
// The handle is dead afterwards. CIDirQuery's destructor calls Stop itself, so a query that still
// runs is stopped as it is destroyed.
HUBWIRE_API int HUBWIRE_CloseAlarmQuery(void* handle);
HUBWIRE_API int HUBWIRE_OpenUsrLogQuery(void** handle);
// CIDirQuery takes both options in its constructor and has no setter for them, so other options
// need a new handle. The setters, Start, Stop and Close are shared with the form without options.
HUBWIRE_API int HUBWIRE_OpenUsrLogQueryEx(void** handle, int option1, int option2);
HUBWIRE_API int HUBWIRE_SetUsrLogDataCB(void* handle, void* user, HUBWIRE_QUERYDATA_CB cb);
HUBWIRE_API int HUBWIRE_SetUsrLogCountCB(void* handle, void* user, HUBWIRE_QUERYCOUNT_CB cb);
HUBWIRE_API int HUBWIRE_SetUsrLogMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
// ids is an int array, not a char list, so n counts integers: n = 3 covers 12 bytes.
HUBWIRE_API int HUBWIRE_StartUsrLogQuery(void* handle, const int* ids, int n, const void* begin, const void* end);
HUBWIRE_API int HUBWIRE_StopUsrLogQuery(void* handle);
HUBWIRE_API int HUBWIRE_CloseUsrLogQuery(void* handle);
HUBWIRE_API int HUBWIRE_CPOpenCheckPostQuery(void** handle, int option1, int option2);
HUBWIRE_API int HUBWIRE_CPSetCheckPostQueryDataCB(void* handle, void* user, HUBWIRE_QUERYDATA_CB cb);
HUBWIRE_API int HUBWIRE_CPSetCheckPostQueryCountCB(void* handle, void* user, HUBWIRE_QUERYCOUNT_CB cb);
HUBWIRE_API int HUBWIRE_CPSetCheckPostQueryMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
// Selects by a single value, so there is no list and no count to keep in step.
HUBWIRE_API int HUBWIRE_CPStartCheckPostQuery(void* handle, int value, const void* begin, const void* end);
HUBWIRE_API int HUBWIRE_CPStopCheckPostQuery(void* handle);
HUBWIRE_API int HUBWIRE_CPCloseCheckPostQuery(void* handle);
HUBWIRE_API int HUBWIRE_OpenDloadTaskQuery(void** handle, int option1, int option2);
HUBWIRE_API int HUBWIRE_SetDloadTaskQueryDataCB(void* handle, void* user, HUBWIRE_QUERYDATA_CB cb);
// The count arrives by value here, not as a pointer to a record. A HUBWIRE_QUERYCOUNT_CB function
// forced in by a cast would treat the number as an address.
HUBWIRE_API int HUBWIRE_SetDloadTaskQueryCountCB(void* handle, void* user, HUBWIRE_QUERYCOUNTV_CB cb);
HUBWIRE_API int HUBWIRE_SetDloadTaskQueryMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
// The list and its count come first, then value. n and value are both int, so the compiler accepts
// them in the wrong order.
HUBWIRE_API int HUBWIRE_StartDloadTaskQuery(void* handle, const char* idnos, int n, int value, const char* text,
                                            const void* begin, const void* end);
HUBWIRE_API int HUBWIRE_StopDloadTaskQuery(void* handle);
HUBWIRE_API int HUBWIRE_CloseDloadTaskQuery(void* handle);
HUBWIRE_API int HUBWIRE_FTPOpenFtpTaskQuery(void** handle, int option1, int option2);
HUBWIRE_API int HUBWIRE_FTPSetFtpTaskQueryDataCB(void* handle, void* user, HUBWIRE_QUERYDATA_CB cb);
HUBWIRE_API int HUBWIRE_FTPSetFtpTaskQueryCountCB(void* handle, void* user, HUBWIRE_QUERYCOUNT_CB cb);
HUBWIRE_API int HUBWIRE_FTPSetFtpTaskQueryMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
// value stands before the list here, but after it in the download-task and transparent-port
// starts; take care when copying a call from one family to another.
HUBWIRE_API int HUBWIRE_FTPStartFtpTaskQuery(void* handle, int value, const char* idnos, int n, const void* begin,
                                             const void* end);
HUBWIRE_API int HUBWIRE_FTPStopFtpTaskQuery(void* handle);
HUBWIRE_API int HUBWIRE_FTPCloseFtpTaskQuery(void* handle);
HUBWIRE_API int HUBWIRE_TPOpenTransPortData(void** handle, int option1, int option2);
HUBWIRE_API int HUBWIRE_TPSetTransPortDataCB(void* handle, void* user, HUBWIRE_QUERYDATA_CB cb);
HUBWIRE_API int HUBWIRE_TPSetTransPortDataCountCB(void* handle, void* user, HUBWIRE_QUERYCOUNT_CB cb);
HUBWIRE_API int HUBWIRE_TPSetTransPortMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
// Order is list, count, value, as in HUBWIRE_StartDloadTaskQuery but without the text.
HUBWIRE_API int HUBWIRE_TPStartTransPort(void* handle, const char* idnos, int n, int value, const void* begin,
                                         const void* end);
HUBWIRE_API int HUBWIRE_TPStopTransPort(void* handle);
HUBWIRE_API int HUBWIRE_TPCloseTransPort(void* handle);
// Takes no options. The two track classes, which also use the Custom kind, set both options to 0.
HUBWIRE_API int HUBWIRE_OpenQueryCustom(void** handle);
HUBWIRE_API int HUBWIRE_SetCustomDataCB(void* handle, void* user, HUBWIRE_CUSTOMDATA_CB cb);
HUBWIRE_API int HUBWIRE_SetCustomCountCB(void* handle, void* user, HUBWIRE_QUERYCOUNTV_CB cb);
HUBWIRE_API int HUBWIRE_SetCustomMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
// query and type are both plain text, so swapping them is not caught at compile time.
HUBWIRE_API int HUBWIRE_StartCustomQuery(void* handle, const int* ids, int n, int value, const char* query,
                                         const char* type);
HUBWIRE_API int HUBWIRE_StopCustomQuery(void* handle);
HUBWIRE_API int HUBWIRE_CloseCustomQuery(void* handle);

// Tracks.
HUBWIRE_API int HUBWIRE_VTOpenVehiTrack(void** handle);
HUBWIRE_API int HUBWIRE_VTSetVTrackDataCB(void* handle, void* user, HUBWIRE_TRACK_CB cb);
HUBWIRE_API int HUBWIRE_VTSetVTrackCountCB(void* handle, void* user, HUBWIRE_TRACK_CB cb);
// A track has two counts with a setter each. CIVehiTrack keeps this callback itself, under the
// same lock as the data and count callbacks it inherits from CIDirQuery.
HUBWIRE_API int HUBWIRE_VTSetVTrackDevCountCB(void* handle, void* user, HUBWIRE_TRACK_CB cb);
HUBWIRE_API int HUBWIRE_VTSetVTrackMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
// One track covers one device, so devIdno is a single text without a count. begin and end are
// 16-byte time records.
HUBWIRE_API int HUBWIRE_VTStartVehiTrack(void* handle, const char* devIdno, const void* begin, const void* end,
                                         int value1, int value2, int value3);
HUBWIRE_API int HUBWIRE_VTStopVehiTrack(void* handle);
HUBWIRE_API int HUBWIRE_VTCloseVehiTrack(void* handle);
// Fence tracks have setters for data and messages but none for counts, so a host cannot learn a
// total through a callback of its own.
HUBWIRE_API int HUBWIRE_VTOpenVehiTrackInFence(void** handle);
HUBWIRE_API int HUBWIRE_VTSetVTrackInFenceDataCB(void* handle, void* user, HUBWIRE_TRACK_CB cb);
HUBWIRE_API int HUBWIRE_VTSetVTrackInFenceMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
// Selects by n integer ids, where HUBWIRE_VTStartVehiTrack takes one device text. text1 and text2
// sit between value2 and value3, and the two texts can be swapped unnoticed.
HUBWIRE_API int HUBWIRE_VTStartVehiTrackInFence(void* handle, const int* ids, int n, const void* begin,
                                                const void* end, int value1, int value2, const char* text1,
                                                const char* text2, int value3);
HUBWIRE_API int HUBWIRE_VTStopVehiTrackInFence(void* handle);
HUBWIRE_API int HUBWIRE_VTCloseVehiTrackInFence(void* handle);

// Device configuration.
HUBWIRE_API int HUBWIRE_DLOpenGetDevCfg(void** handle, const char* devIdno);
HUBWIRE_API int HUBWIRE_DLSetGetDCfgMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
// The configuration bytes come through this callback; progress and the end are reported through
// the message callback, so a host normally sets both.
HUBWIRE_API int HUBWIRE_DLSetGetDCfgDataCB(void* handle, void* user, HUBWIRE_DEVCFGDATA_CB cb);
// Names no device, because CIGetDevCfg puts devIdno into its request when it is constructed.
// Reading another device needs another handle.
HUBWIRE_API int HUBWIRE_DLStartGetDevCfg(void* handle);
HUBWIRE_API int HUBWIRE_DLStopGetDevCfg(void* handle);
HUBWIRE_API int HUBWIRE_DLCloseGetDevCfg(void* handle);
// The whole request is given at open, so Start needs the handle alone. The write streams no file;
// CISetDevCfg learns the outcome from answer frames 19 and 20.
HUBWIRE_API int HUBWIRE_ULOpenSetDevCfg(void** handle, const char* devIdno, int value, const char* text);
HUBWIRE_API int HUBWIRE_ULSetSetDCfgMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
HUBWIRE_API int HUBWIRE_ULStartSetDevCfg(void* handle);
HUBWIRE_API int HUBWIRE_ULStopSetDevCfg(void* handle);
HUBWIRE_API int HUBWIRE_ULCloseSetDevCfg(void* handle);

// Uploads and device commands.
HUBWIRE_API int HUBWIRE_GetDevUpgradeFileInfo(const char* path, _tagDevUpgradeFileInfo* info);
// Wide-path twin of the call above. Files are opened by a narrow path, which NarrowPath produces
// as UTF-8.
HUBWIRE_API int HUBWIRE_GetDevUpgradeFileInfoW(const wchar_t* path, _tagDevUpgradeFileInfo* info);
// info is input here, so a record filled by HUBWIRE_GetDevUpgradeFileInfo can be passed on, and
// the same record also fits HUBWIRE_DUOpenDevUpgrade.
HUBWIRE_API int HUBWIRE_ULOpenDevUpgradeFile(void** handle, const _tagDevUpgradeFileInfo* info, const char* path);
HUBWIRE_API int HUBWIRE_ULOpenDevUpgradeFileW(void** handle, const _tagDevUpgradeFileInfo* info,
                                              const wchar_t* path);
// Unlike the upgrade-file upload, this one asks for no info record, only the path.
HUBWIRE_API int HUBWIRE_ULOpenDevParamFile(void** handle, const char* path);
HUBWIRE_API int HUBWIRE_ULOpenDevParamFileW(void** handle, const wchar_t* path);
// Path and value are fixed at open, so no file-info call is needed before Start.
HUBWIRE_API int HUBWIRE_ULOpenFile2SvrMD5(void** handle, const char* path, int value);
HUBWIRE_API int HUBWIRE_ULOpenFile2SvrMD5W(void** handle, const wchar_t* path, int value);
// Opens an upload with no file yet. HUBWIRE_ULSetFileInfoMD5Ex or its wide form has to name the
// file before HUBWIRE_ULStartUpload.
HUBWIRE_API int HUBWIRE_ULOpenFile2SvrMD5Ex(void** handle);
// Also opens without a path, so the file must be set before the start. The destination is read
// back with HUBWIRE_ULGetDestFileFtpInfo.
HUBWIRE_API int HUBWIRE_ULOpenFile2FtpSvrMD5(void** handle);
// info is const: the size and digest that the library sets are not handed back through the
// caller's record.
HUBWIRE_API int HUBWIRE_ULSetFileInfoMD5Ex(void* handle, const char* path, const _tagULFileInfoEx* info);
// When both path forms are set on one handle, CULFile opens the file by the one set last.
HUBWIRE_API int HUBWIRE_ULSetFileInfoMD5ExW(void* handle, const wchar_t* path, const _tagULFileInfoEx* info);
HUBWIRE_API int HUBWIRE_ULSetUploadMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
// CULFile cannot open a file that is missing or already open. It keeps a size of at least 1, so an
// empty file is held with size 1, not 0.
HUBWIRE_API int HUBWIRE_ULStartUpload(void* handle);
HUBWIRE_API int HUBWIRE_ULStopUpload(void* handle);
// Meaningful only after the server has answered the upload. No buffer length is passed, and the
// name field in _tagULFileResult is 256 bytes, so provide at least that much.
HUBWIRE_API int HUBWIRE_ULGetDestFileName(void* handle, int* serverId, char* name);
HUBWIRE_API int HUBWIRE_ULGetDestFileID(void* handle, int* fileId);
// No buffer lengths are passed. The matching fields of _tagULFtpInfo are 32 bytes each for server,
// user and password and 260 for path; size the four buffers by these.
HUBWIRE_API int HUBWIRE_ULGetDestFileFtpInfo(void* handle, char* server, int* port, char* user, char* password,
                                             char* path);
HUBWIRE_API int HUBWIRE_ULCloseUpload(void* handle);
// A command to the device: it sends no file bytes itself, so the file has to reach the server
// through one of the uploads above.
HUBWIRE_API int HUBWIRE_DUOpenDevUpgrade(void** handle, const char* devIdno, const _tagDevUpgradeFileInfo* info,
                                         int value, const char* text);
// The two value and text pairs have the same types, so exchanging one pair for the other compiles.
HUBWIRE_API int HUBWIRE_DUOpenDevUploadFile(void** handle, const char* devIdno, int value1, const char* text1,
                                            int value2, const char* text2);
HUBWIRE_API int HUBWIRE_DUSetDevUpMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
HUBWIRE_API int HUBWIRE_DUSetDevUploadFileMsgCB(void* handle, void* user, HUBWIRE_WORKERMSG_CB cb);
HUBWIRE_API int HUBWIRE_DUStartDevUpgrade(void* handle);
HUBWIRE_API int HUBWIRE_DUStartDevUploadFile(void* handle);
// Exported with C linkage under exactly this spelling. Hosts bind to the name, so changing it
// would break them.
HUBWIRE_API int HUBWIRE_DUStopDevUgprade(void* handle);
HUBWIRE_API int HUBWIRE_DUStopDevUploadFile(void* handle);
HUBWIRE_API int HUBWIRE_DUCloseDevUpgrade(void* handle);
HUBWIRE_API int HUBWIRE_DUCloseDevUploadFile(void* handle);

// Downloads.
HUBWIRE_API int HUBWIRE_DOWNOpenAppInfo(void** handle);
HUBWIRE_API int HUBWIRE_DEVOpenDevDownEx(void** handle);
HUBWIRE_API int HUBWIRE_DEVSetCharEx(void* handle, int value);
// Both integers are marked as ignored in the signature; the request value is set beforehand with
// HUBWIRE_DEVSetCharEx.
HUBWIRE_API int HUBWIRE_DEVStartDevDownEx(void* handle, int ignored1, int ignored2);
// The rest of this family is named PttDown: callback, Start, Stop and Close all take the handle
// opened here.
HUBWIRE_API int HUBWIRE_DEVOpenPttDev(void** handle);
HUBWIRE_API int HUBWIRE_DEVOpenDevStatusDown(void** handle);
// The device list is given apart from the start, so call this before
// HUBWIRE_DEVStartDevStatusDown. n counts entries, not bytes.
HUBWIRE_API int HUBWIRE_DEVSetStatusDevice(void* handle, const char* idnos, int n);
HUBWIRE_API int HUBWIRE_DEVOpenArmShieldDown(void** handle);
HUBWIRE_API int HUBWIRE_DEVOpenMapTabDown(void** handle);
HUBWIRE_API int HUBWIRE_DEVOpenUserInfoDown(void** handle);
HUBWIRE_API int HUBWIRE_DEVSetUserInfoConfigDown(void* handle, int value);
HUBWIRE_API int HUBWIRE_DEVOpenGetDevIP(void** handle);
// The device list is part of the start call here, so there is no separate setter as the status
// download has.
HUBWIRE_API int HUBWIRE_DEVStartGetDevIP(void* handle, const char* idnos, int n);
HUBWIRE_API int HUBWIRE_OpenUserTransparent(void** handle);
// length is needed because data may hold zero bytes and has no terminator to go by.
HUBWIRE_API int HUBWIRE_SetUserTransData(void* handle, const void* data, int length);
HUBWIRE_API int HUBWIRE_USROpenDownUsrList(void** handle, int value, int ignored);
// Has no Ex versions of the later calls: callback, Start, Stop and Close are those of
// HUBWIRE_USROpenDownUsrList.
HUBWIRE_API int HUBWIRE_USROpenDownUsrListEx(void** handle, int value, int ignored);
HUBWIRE_API int HUBWIRE_USROpenDevOliResistance(void** handle);
HUBWIRE_API int HUBWIRE_USROpenDevSnapshotPlan(void** handle);
HUBWIRE_API int HUBWIRE_USROpenDevFence(void** handle);
HUBWIRE_API int HUBWIRE_USROpenVehiDirveStatus(void** handle);
HUBWIRE_API int HUBWIRE_OFLOpenGetFileInfo(void** handle);
// Five integers of the same type in a row, so their order is the caller's responsibility. The text
// and time range of the same handle go through HUBWIRE_OFLSetQueryInfo.
HUBWIRE_API int HUBWIRE_OFLSetGetFileInfo(void* handle, int v1, int v2, int v3, int v4, int v5);
HUBWIRE_API int HUBWIRE_OFLSetQueryInfo(void* handle, const char* text, const void* begin, const void* end);
HUBWIRE_API int HUBWIRE_OFLOpenGetDevOflTask(void** handle);
HUBWIRE_API int HUBWIRE_OFLSetGetDevTaskInfo(void* handle, const char* text, int value);
// Text and value are fixed at open; no later call changes them, so another query needs a new
// handle.
HUBWIRE_API int HUBWIRE_CUOpenOnlineStatusQuery(void** handle, const char* text, int value);
// Kind and time are fixed here, while the ids are added with HUBWIRE_RMSetRemindIDs before the
// start.
HUBWIRE_API int HUBWIRE_RMOpenRemindInfo(void** handle, int kind, const void* time);
HUBWIRE_API int HUBWIRE_RMSetRemindIDs(void* handle, const int* ids, int n);

HUBWIRE_API int HUBWIRE_DOWNRegAppInfoCB(void* handle, void* user, HUBWIRE_DOWN_CB cb);
HUBWIRE_API int HUBWIRE_DEVRegDevDownCBEx(void* handle, void* user, HUBWIRE_DOWN_CB cb);
HUBWIRE_API int HUBWIRE_DEVRegArmShieldDownCB(void* handle, void* user, HUBWIRE_DOWN_CB cb);
HUBWIRE_API int HUBWIRE_DEVRegDevStatusCB(void* handle, void* user, HUBWIRE_DOWN_CB cb);
HUBWIRE_API int HUBWIRE_DEVRegMapTabDownCB(void* handle, void* user, HUBWIRE_DOWN_CB cb);
HUBWIRE_API int HUBWIRE_DEVSetGetDevIPCB(void* handle, void* user, HUBWIRE_DOWN_CB cb);
HUBWIRE_API int HUBWIRE_USRSetDownUsrListCB(void* handle, void* user, HUBWIRE_DOWN_CB cb);
HUBWIRE_API int HUBWIRE_USRSetDevOliResistanceCB(void* handle, void* user, HUBWIRE_DOWN_CB cb);
HUBWIRE_API int HUBWIRE_USRSetDevSnapshotPlanCB(void* handle, void* user, HUBWIRE_DOWN_CB cb);
// Registers a callback in spite of its name. Sending a fence to devices is the job of
// HUBWIRE_MCSetDevFence.
HUBWIRE_API int HUBWIRE_USRSetDevFence(void* handle, void* user, HUBWIRE_DOWN_CB cb);
// Like the fence setter above, this registers the callback and sends nothing.
HUBWIRE_API int HUBWIRE_USRSetVehiDirveStatus(void* handle, void* user, HUBWIRE_DOWN_CB cb);
HUBWIRE_API int HUBWIRE_OFLSetGetFileInfoCB(void* handle, void* user, HUBWIRE_DOWN_CB cb);
HUBWIRE_API int HUBWIRE_OFLSetGetDevTaskCB(void* handle, void* user, HUBWIRE_DOWN_CB cb);
HUBWIRE_API int HUBWIRE_CUSetOnlineStatusQueryDataCB(void* handle, void* user, HUBWIRE_DOWN_CB cb);
HUBWIRE_API int HUBWIRE_DEVRegUserInfoDownCB(void* handle, void* user, HUBWIRE_DOWNINDEX_CB cb);
HUBWIRE_API int HUBWIRE_RMSetRemindInfoCB(void* handle, void* user, HUBWIRE_DOWNINDEX_CB cb);
HUBWIRE_API int HUBWIRE_RegUserTransparentCB(void* handle, void* user, HUBWIRE_DOWNLEN_CB cb);
HUBWIRE_API int HUBWIRE_DEVRegDevDownDataCBEx(void* handle, void* user, HUBWIRE_DOWNLEN_CB cb);
// Same handle as HUBWIRE_DEVRegDevStatusCB, but the callback also receives the length of data.
HUBWIRE_API int HUBWIRE_DEVRegDevStatusCBEx(void* handle, void* user, HUBWIRE_DOWNLEN_CB cb);
HUBWIRE_API int HUBWIRE_DEVRegPttDownDataCB(void* handle, void* user, HUBWIRE_DOWNLEN_CB cb);

HUBWIRE_API int HUBWIRE_DOWNStartAppInfo(void* handle);
HUBWIRE_API int HUBWIRE_DEVStartPttDown(void* handle);
HUBWIRE_API int HUBWIRE_DEVStartDevStatusDown(void* handle);
HUBWIRE_API int HUBWIRE_DEVStartArmShieldDown(void* handle);
HUBWIRE_API int HUBWIRE_DEVStartMapTabDown(void* handle);
HUBWIRE_API int HUBWIRE_DEVStartUserInfoDown(void* handle);
HUBWIRE_API int HUBWIRE_StartUserTransparent(void* handle);
HUBWIRE_API int HUBWIRE_USRStartDownUsrList(void* handle);
HUBWIRE_API int HUBWIRE_USRStartDevOliResistance(void* handle);
HUBWIRE_API int HUBWIRE_USRStartDevSnapshotPlan(void* handle);
HUBWIRE_API int HUBWIRE_USRStartDevFence(void* handle);
HUBWIRE_API int HUBWIRE_USRStartVehiDirveStatus(void* handle);
HUBWIRE_API int HUBWIRE_OFLStartGetOflFileInfo(void* handle);
HUBWIRE_API int HUBWIRE_OFLStartGetDevTask(void* handle);
HUBWIRE_API int HUBWIRE_CUStartOnlineStatusQuery(void* handle);
HUBWIRE_API int HUBWIRE_RMStartRemindInfo(void* handle);

HUBWIRE_API int HUBWIRE_DOWNStopAppInfo(void* handle);
// Any download handle, after its end message: 0 when its last try's reply was
// cut (the head came, then the connection ended; the end message is 2 with
// code 110), with the reply's bytes that came (head included) and its total
// length; 1 otherwise (the handle may be null: then nothing is written).
HUBWIRE_API int HUBWIRE_DOWNGetLastCut(void* handle, unsigned int* received, unsigned int* expected);
HUBWIRE_API int HUBWIRE_DEVStopDevDownEx(void* handle);
HUBWIRE_API int HUBWIRE_DEVStopPttDown(void* handle);
HUBWIRE_API int HUBWIRE_DEVStopDevStatusDown(void* handle);
HUBWIRE_API int HUBWIRE_DEVStopArmShieldDown(void* handle);
HUBWIRE_API int HUBWIRE_DEVStopMapTabDown(void* handle);
HUBWIRE_API int HUBWIRE_DEVStopUserInfoDown(void* handle);
// The trailing t is part of the exported name and has to stay for hosts that bind to it.
HUBWIRE_API int HUBWIRE_DEVStopGetDevIPt(void* handle);
HUBWIRE_API int HUBWIRE_StopUserTransparent(void* handle);
HUBWIRE_API int HUBWIRE_USRStopDownUsrList(void* handle);
HUBWIRE_API int HUBWIRE_USRStopDevOliResistance(void* handle);
HUBWIRE_API int HUBWIRE_USRStopDevSnapshotPlan(void* handle);
HUBWIRE_API int HUBWIRE_USRStopDevFence(void* handle);
HUBWIRE_API int HUBWIRE_USRStopVehiDirveStatus(void* handle);
HUBWIRE_API int HUBWIRE_OFLStopGetFileInfo(void* handle);
HUBWIRE_API int HUBWIRE_OFLStopGetDevTask(void* handle);
HUBWIRE_API int HUBWIRE_CUStopOnlineStatusQuery(void* handle);
HUBWIRE_API int HUBWIRE_RMStopRemindInfo(void* handle);

HUBWIRE_API int HUBWIRE_DOWNCloseAppInfo(void* handle);
HUBWIRE_API int HUBWIRE_DEVCloseDevDownEx(void* handle);
HUBWIRE_API int HUBWIRE_DEVClosePttDown(void* handle);
HUBWIRE_API int HUBWIRE_DEVCloseDevStatusDown(void* handle);
HUBWIRE_API int HUBWIRE_DEVCloseArmShieldDown(void* handle);
HUBWIRE_API int HUBWIRE_DEVCloseMapTabDown(void* handle);
HUBWIRE_API int HUBWIRE_DEVCloseUserInfoDown(void* handle);
HUBWIRE_API int HUBWIRE_DEVCloseGetDevIP(void* handle);
HUBWIRE_API int HUBWIRE_CloseUserTransparent(void* handle);
HUBWIRE_API int HUBWIRE_USRCloseDownUsrList(void* handle);
HUBWIRE_API int HUBWIRE_USRCloseDevOliResistance(void* handle);
HUBWIRE_API int HUBWIRE_USRCloseDevSnapshotPlan(void* handle);
HUBWIRE_API int HUBWIRE_USRCloseDevFence(void* handle);
HUBWIRE_API int HUBWIRE_USRCloseVehiDirveStatus(void* handle);
HUBWIRE_API int HUBWIRE_OFLCloseGetFileInfo(void* handle);
HUBWIRE_API int HUBWIRE_OFLCloseGetDevTask(void* handle);
HUBWIRE_API int HUBWIRE_CUCloseOnlineStatusQuery(void* handle);
HUBWIRE_API int HUBWIRE_RMCloseRemindInfo(void* handle);
// Releases any download handle, also those of the commands below.
HUBWIRE_API int HUBWIRE_CMDReleaseHandle(void* handle);

// Commands that run as downloads (started at once).
HUBWIRE_API int HUBWIRE_CMDAddMapLine(const void* line220672, void* user, HUBWIRE_DOWN_CB cb, void** handle);
// n counts records, not bytes. The callback is given in the call because the command starts at
// once and may report before a later setter could run.
HUBWIRE_API int HUBWIRE_MCSetDevOliResistance(const void* records1064, int n, void* user, HUBWIRE_DOWN_CB cb,
                                              void** handle);
// The parameter name gives the size of one record, so n = 2 reads 312 bytes.
HUBWIRE_API int HUBWIRE_MCSetDevSnapshotPlan(const void* records156, int n, void* user, HUBWIRE_DOWN_CB cb,
                                             void** handle);
// One fence goes to n devices, so n counts the entries in idnos and not fences.
HUBWIRE_API int HUBWIRE_MCSetDevFence(const void* fence604, const char* idnos, int n, void* user,
                                      HUBWIRE_DOWN_CB cb, void** handle);
// Deletes by n integer ids, where the set call works from a fence record and a device list.
HUBWIRE_API int HUBWIRE_MCDelDevFence(const int* ids, int n, void* user, HUBWIRE_DOWN_CB cb, void** handle);
HUBWIRE_API int HUBWIRE_MCSetDevOflTask(const void* task100, void* user, HUBWIRE_DOWN_CB cb, void** handle);
// value stands between idnos and its count n. HUBWIRE_MCSetMulDevOflTask puts n directly after the
// list, and a mix-up of these integers compiles.
HUBWIRE_API int HUBWIRE_MCCopyDevOflTask(const char* idnos, int value, int n, const char* text, void* user,
                                         HUBWIRE_DOWN_CB cb, void** handle);
HUBWIRE_API int HUBWIRE_MCSetMulDevOflTask(const char* idnos, int n, int value1, int value2, void* user,
                                           HUBWIRE_DOWN_CB cb, void** handle);
HUBWIRE_API int HUBWIRE_MCDelDevOflTask(const void* items32, int n, void* user, HUBWIRE_DOWN_CB cb, void** handle);
HUBWIRE_API int HUBWIRE_MCAddDevDloadTask(const void* records688, int n, void* user, HUBWIRE_DOWN_CB cb,
                                          void** handle);
HUBWIRE_API int HUBWIRE_MCDelDevDloadTask(const int* ids, int n, void* user, HUBWIRE_DOWN_CB cb, void** handle);
// Uses the callback form with a length, unlike the other commands here, which take
// HUBWIRE_DOWN_CB.
HUBWIRE_API int HUBWIRE_MCDownBatchData(int ignored, void* user, HUBWIRE_DOWNLEN_CB cb, void** handle);
