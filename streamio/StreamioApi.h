// The exported media interface of libstreamio.so.
//
// Calling order: STREAMIO_Initialize once; STREAMIO_SetDirSvr before any
// stream starts and STREAMIO_SetSession after the login; the families'
// Open / Set...CB / Start / Stop / Close; STREAMIO_UnInitialize once after
// every handle is closed (the library's unload runs it as well).
// Every export returns 0 when done; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "basekit/foundation/records/GPSFile.h"
#include "framekit/framekit.h"

#if defined(STREAMIO_BUILDING)
#define STREAMIO_API __attribute__((visibility("default")))
#else
#define STREAMIO_API
#endif

extern "C" {

// Starts the socket pool (connections, buffers) and the task pool (threads).
// Counts above 100000 connections, 100000 buffers or 200 threads (compared
// unsigned, so negative values too) take the defaults 128, 2000 and 2.
// A second call while initialised does nothing. Returns 0.
STREAMIO_API int STREAMIO_Initialize(int decoderArg, int connections, int buffers, int threads);
// Stops the pools; does nothing when not initialised. Returns 0.
STREAMIO_API int STREAMIO_UnInitialize();
// The login session id (at most 39 characters are kept). Returns 0.
STREAMIO_API int STREAMIO_SetSession(const char* session);
// The directory server that address requests go to (at most 79 characters
// of address text). Returns 0.
STREAMIO_API int STREAMIO_SetDirSvr(const char* addr, unsigned short port);
// Reads back what the two calls above stored (for tests and diagnostics): the
// address text into addr[addrSize], the port, and the session text into
// session[sessionSize], each terminated; any pointer may be null. Returns 0.
STREAMIO_API int STREAMIO_GetDirSvr(char* addr, int addrSize, unsigned short* port, char* session,
                                    int sessionSize);


// ---- Handles and callbacks of the families below ----
// A handle is the address of the object the family's Open made; the library
// keeps a table of the handles it gave out, so a null, -1, closed or made-up
// handle is answered with 1 and never dereferenced.
typedef void* STREAMIO_HANDLE;
typedef int (*STREAMIO_MsgCallBack)(int code, void* user);
// Live frames: bytes, length, frame code, stamp low and high words.
typedef int (*STREAMIO_DataCallBack)(const char* frame, int length, int code, uint32_t stampLow, uint32_t stampHigh,
                                     void* user);
typedef int (*STREAMIO_QTDataCallBack)(const char* data, int length, void* user);
typedef int (*STREAMIO_TPDataCallBack)(uint32_t port, const char* data, int length, void* user);

// ---- Library-wide ----
STREAMIO_API int STREAMIO_GetDecHandle(int unused);
STREAMIO_API int STREAMIO_SetAudioGain(double gain);
// These three take the handle of any IO object (live audio, transparent
// query, transparent port); 1 for a handle that is none of them.
STREAMIO_API int STREAMIO_GetIOTime(STREAMIO_HANDLE h, int* tick);
STREAMIO_API int STREAMIO_SetIOTime(STREAMIO_HANDLE h, int tick);
STREAMIO_API int STREAMIO_GetFolwTotal(STREAMIO_HANDLE h, int* seconds, int* kbytes);

// ---- Live view ----
// Open: an own transmitter (OpenRealPlay; streamio.ini [CONFIG]
// RealPlayStreamEnable=1 replaces the stream type by RealPlayStreamType,
// default 1) or one shared by every handle of the same device and stream
// type (OpenRealPlayEx). A channel outside 0-15 is refused (1).
STREAMIO_API int STREAMIO_OpenRealPlay(const char* devIdno, int channel, int streamType, int devValue, int unused,
                                       STREAMIO_HANDLE* out);
STREAMIO_API int STREAMIO_OpenRealPlayEx(const char* devIdno, int channel, int streamType, int devValue, int unused,
                                         STREAMIO_HANDLE* out);
STREAMIO_API int STREAMIO_SetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session);
STREAMIO_API int STREAMIO_SetRealMsgCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb);
STREAMIO_API int STREAMIO_SetRealDataCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_DataCallBack cb);
STREAMIO_API int STREAMIO_SetRealDataCallBackEx(STREAMIO_HANDLE h, void* user, STREAMIO_DataCallBack cb);
STREAMIO_API int STREAMIO_SetRealDecCallBack(STREAMIO_HANDLE h, void* user, FRAMEKIT_DecCallBack cb);
STREAMIO_API int STREAMIO_SetRealDisplayCallBack(STREAMIO_HANDLE h, void* user, FRAMEKIT_DisplayCallBack cb);
STREAMIO_API int STREAMIO_SetRealDecUsrDataCallBack(STREAMIO_HANDLE h, void* user, FRAMEKIT_UsrDataCallBack cb);
STREAMIO_API int STREAMIO_SetRealParam(STREAMIO_HANDLE h, int flag, int unused1, int unused2);
STREAMIO_API int STREAMIO_SetUseRtsp(STREAMIO_HANDLE h, int flag);
STREAMIO_API int STREAMIO_StartRealPlay(STREAMIO_HANDLE h, void* window, int streamOption);
STREAMIO_API int STREAMIO_StopRealPlay(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_StartView(STREAMIO_HANDLE h, void* window, int streamOption);
STREAMIO_API int STREAMIO_StopView(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_SetStreamMode(STREAMIO_HANDLE h, int mode);
STREAMIO_API int STREAMIO_SetDelayTime(STREAMIO_HANDLE h, int minMs, int maxMs);
STREAMIO_API int STREAMIO_AdjustedWndRect(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_PlaySound(STREAMIO_HANDLE h, int on);
STREAMIO_API int STREAMIO_SetVolume(STREAMIO_HANDLE h, int volume);
STREAMIO_API int STREAMIO_RequireAudio(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_CaptureBMP(STREAMIO_HANDLE h, const char* path);
STREAMIO_API int STREAMIO_CaptureJPEG(STREAMIO_HANDLE h, const char* path);
STREAMIO_API int STREAMIO_FlashWnd(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_SetDivRect(STREAMIO_HANDLE h, int a, int b);
STREAMIO_API int STREAMIO_SetDivHwnd(STREAMIO_HANDLE h, int a, int b);
STREAMIO_API int STREAMIO_SetDivPlay(STREAMIO_HANDLE h, int a, int b);
STREAMIO_API int STREAMIO_GetDivRect(STREAMIO_HANDLE h, int a, int b);
STREAMIO_API int STREAMIO_GetDivPlay(STREAMIO_HANDLE h, int a, int b);
STREAMIO_API int STREAMIO_GetFlowRate(STREAMIO_HANDLE h, int* kbps);
STREAMIO_API int STREAMIO_GetRealIOTime(STREAMIO_HANDLE h, int* tick);
STREAMIO_API int STREAMIO_SetRealIOTime(STREAMIO_HANDLE h, int tick);
STREAMIO_API int STREAMIO_GetRealFolwTotal(STREAMIO_HANDLE h, int* seconds, int* kbytes);
STREAMIO_API int STREAMIO_PtzCtrl(STREAMIO_HANDLE h, int value1, int value2, int value3);
STREAMIO_API int STREAMIO_ShowOSDText(STREAMIO_HANDLE h, int x, int y, const char* text, uint32_t rgb, int pointSize,
                                      int reserved);
// Stops the handle's view, then deletes an own transmitter or drops one
// reference of a shared one (the last reference deletes it).
STREAMIO_API int STREAMIO_CloseRealPlay(STREAMIO_HANDLE h);

// ---- Live audio (RA) ----
STREAMIO_API int STREAMIO_RAOpenRealAudio(const char* devIdno, int channel, int streamType, int devValue, int unused,
                                          STREAMIO_HANDLE* out);
STREAMIO_API int STREAMIO_RASetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session);
STREAMIO_API int STREAMIO_RASetRAudioMsgCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb);
STREAMIO_API int STREAMIO_RAStartRealAudio(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_RAStopRealAudio(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_RAPlaySound(STREAMIO_HANDLE h, int flag);
STREAMIO_API int STREAMIO_RASetVolume(STREAMIO_HANDLE h, int volume);
STREAMIO_API int STREAMIO_RASetGain(STREAMIO_HANDLE h, double gain);
STREAMIO_API int STREAMIO_RACloseRealAudio(STREAMIO_HANDLE h);

// ---- Transparent queries (QT) ----
STREAMIO_API int STREAMIO_QTOpenQueryTransparent(STREAMIO_HANDLE* out, const char* devIdno);
STREAMIO_API int STREAMIO_QTSetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session);
STREAMIO_API int STREAMIO_QTSetQueryTransparentMsgCB(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb);
STREAMIO_API int STREAMIO_QTSetQueryTransparentDataCB(STREAMIO_HANDLE h, void* user, STREAMIO_QTDataCallBack cb);
STREAMIO_API int STREAMIO_QTStartQueryTransparent(STREAMIO_HANDLE h, int type, const char* param);
STREAMIO_API int STREAMIO_QTStartQueryTransparentEX(STREAMIO_HANDLE h, int type, const char* param);
STREAMIO_API int STREAMIO_QTStopQueryTransparent(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_QTCloseQueryTransparent(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_QTStartQueryTransparentMgr();
STREAMIO_API int STREAMIO_QTStopQueryTransparentMgr();

// ---- Transparent serial port (TP) ----
STREAMIO_API int STREAMIO_TPOpenTransparentPort(STREAMIO_HANDLE* out, const char* devIdno);
STREAMIO_API int STREAMIO_TPSetTranPortMsgCB(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb);
STREAMIO_API int STREAMIO_TPSetTranPortDataCB(STREAMIO_HANDLE h, void* user, STREAMIO_TPDataCallBack cb);
STREAMIO_API int STREAMIO_TPStartTran(STREAMIO_HANDLE h, int port, int unused);
STREAMIO_API int STREAMIO_TPSendTranPort(STREAMIO_HANDLE h, uint32_t portWord, const char* data, int length);
STREAMIO_API int STREAMIO_TPStopTran(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_TPCloseTransparentPort(STREAMIO_HANDLE h);
// ---- Remote playback (PB) ----
// Plays back, or downloads to a local file, a recording a device holds on its
// media server. Every export but the Open takes the handle first and returns
// 1 for a null, -1 or unknown handle. Messages come to the message callback
// as (code, user): the address and session codes of the other families, -12
// the server has sent everything, -11 a server error before the end (the job
// resumes from the last position received), -16 the played recording ended
// (the player drained after -12), -18 the local file of a download could not
// be written (the download stops; what was written is not a whole copy).
#pragma pack(push, 1)
// Up to 16 recordings played at once (STREAMIO_PBStartPlaybackEx).
struct _tagPlaybackParamEx {
    _tagGPSFile files[16];
    int32_t nChannel[16];  // channel of each file
    int32_t nFileCount;    // 1 to 16
    int32_t nStartMs;      // position in the files, ms (a time of day is shifted by the first file's begin)
    int32_t nEndMs;
    int32_t nPlayMode;  // 0 normal, 1 forward at the rate, 2 backward key frames, 3 key frames only, 4
    int32_t nPlayRate;
    uint8_t reserved[32];
};
// One position of the recording's track (STREAMIO_PBSetGPSInfoCallBack).
struct _tagPlaybackGpsInfo {
    int32_t nValid;   // always 1
    int32_t nStatus;  // the block's status byte (layout A), 1 (layout B)
    uint16_t wCourse;
    uint16_t wValue;     // the block's word at offset 2
    double dLongitude;   // degrees, negative for west
    double dLatitude;    // degrees, negative for south
    uint8_t zero28[16];
};
#pragma pack(pop)
static_assert(sizeof(_tagPlaybackParamEx) == 5364 && offsetof(_tagPlaybackParamEx, nChannel) == 5248 &&
                  offsetof(_tagPlaybackParamEx, nFileCount) == 5312 && offsetof(_tagPlaybackParamEx, nPlayRate) == 5328,
              "_tagPlaybackParamEx layout");
static_assert(sizeof(_tagPlaybackGpsInfo) == 44 && offsetof(_tagPlaybackGpsInfo, dLongitude) == 12 &&
                  offsetof(_tagPlaybackGpsInfo, dLatitude) == 20,
              "_tagPlaybackGpsInfo layout");
// The track of the recording, on framekit's playback thread (or, without a
// player, the receive thread): a _tagPlaybackGpsInfo for records of kind 1,
// the 44 bytes the recording carries for kinds 2 and 4; the stamp is
// microseconds since 1970.
typedef int (*STREAMIO_PBGPSInfoCallBack)(const void* info, uint32_t stampLow, uint32_t stampHigh, void* user);

STREAMIO_API int STREAMIO_PBOpenPlayBack(STREAMIO_HANDLE* out);
STREAMIO_API int STREAMIO_PBSetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session);
STREAMIO_API int STREAMIO_PBSetPlayMsgCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb);
// The last message once; 1 when none is new.
STREAMIO_API int STREAMIO_PBGetPlayMsg(STREAMIO_HANDLE h, int* code);
// Every media frame as it arrives (frame code, stamp in microseconds).
STREAMIO_API int STREAMIO_PBSetFrameDataCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_DataCallBack cb);
STREAMIO_API int STREAMIO_PBSetRealDecCallBack(STREAMIO_HANDLE h, void* user, FRAMEKIT_DecCallBack cb);
STREAMIO_API int STREAMIO_PBSetGPSInfoCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_PBGPSInfoCallBack cb);
// Single-file playback into a window (a QWidget*; null: no player, the
// frames reach the frame callback only). A start above the file's begin time
// in ms is a time of day. 0 started, 1 running already.
STREAMIO_API int STREAMIO_PBStartPlayback(STREAMIO_HANDLE h, const _tagGPSFile* file, int channel, int startMs,
                                          int endMs, int iFrameOnly, void* window, int streamOption);
// 1 as well for a file count outside 1-16 or names that do not fit the request.
STREAMIO_API int STREAMIO_PBStartPlaybackEx(STREAMIO_HANDLE h, const _tagPlaybackParamEx* param, void* window,
                                            int streamOption);
// Download into a recording file (framekit's writer layout). 1 while
// running, for a null path or a file that does not open.
STREAMIO_API int STREAMIO_PBStartDown(STREAMIO_HANDLE h, const _tagGPSFile* file, int channel, int startMs, int endMs,
                                      int iFrameOnly, const char* path, int unused);
STREAMIO_API int STREAMIO_PBStartDownW(STREAMIO_HANDLE h, const _tagGPSFile* file, int channel, int startMs,
                                       int endMs, int iFrameOnly, const char16_t* path, int unused);
STREAMIO_API int STREAMIO_PBStopPlayback(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_PBStopDown(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_PBGetFlowRate(STREAMIO_HANDLE h, int* kbps);
STREAMIO_API int STREAMIO_PBPlaySound(STREAMIO_HANDLE h, int on);
STREAMIO_API int STREAMIO_PBPlaySoundEx(STREAMIO_HANDLE h, int index, int on);
STREAMIO_API int STREAMIO_PBSetVolume(STREAMIO_HANDLE h, int volume);
STREAMIO_API int STREAMIO_PBPause(STREAMIO_HANDLE h, int pause);
// High 16 bits: 0 forward, 1 backward key frames, -1 slower; low 16 bits:
// the rate. Another high half is refused (1).
STREAMIO_API int STREAMIO_PBSetPlayRate(STREAMIO_HANDLE h, int rateWord);
// Seek to a position in ms: 0 when done or asked of the server, 1 before the
// recording head came or past the recording's end.
STREAMIO_API int STREAMIO_PBSetPlayTime(STREAMIO_HANDLE h, int ms);
STREAMIO_API int STREAMIO_PBSetPlayIFrame(STREAMIO_HANDLE h, int flag);
STREAMIO_API int STREAMIO_PBSetPlayBackIFrame(STREAMIO_HANDLE h, int flag);
// Positions in ms of what is played and of what has arrived; 1 without a
// player or writer.
STREAMIO_API int STREAMIO_PBGetPlayTime(STREAMIO_HANDLE h, int* ms);
STREAMIO_API int STREAMIO_PBGetDownTime(STREAMIO_HANDLE h, int* ms);
STREAMIO_API int STREAMIO_PBCaptureBMP(STREAMIO_HANDLE h, const char* path);
STREAMIO_API int STREAMIO_PBCaptureBMPEx(STREAMIO_HANDLE h, int index, const char* path);
STREAMIO_API int STREAMIO_PBPlayOneFrame(STREAMIO_HANDLE h, int a, int b);
STREAMIO_API int STREAMIO_PBAdjustedWndRect(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_PBStartPlayRecord(STREAMIO_HANDLE h, int index, const char* path);
STREAMIO_API int STREAMIO_PBStopPlayRecord(STREAMIO_HANDLE h, int index);
STREAMIO_API int STREAMIO_PBIsPlayRecord(STREAMIO_HANDLE h, int index);
// Stops the playback and a download (its file is closed) and deletes the object.
STREAMIO_API int STREAMIO_PBClosePlayback(STREAMIO_HANDLE h);
// ---- end of remote playback ----

// ---- Record search (SF) and record download (DF) ----
// Handles are opaque. Every export but the two Opens takes the handle first
// and returns 1 for a null, -1 or unknown handle. Messages come to the message
// callback as (code, value, user): (1, error), (3, 0) done, and for downloads
// (4, bytes written) at most once a second; the Get...Msg exports give the
// last one once (1 when none is new).
typedef void (*STREAMIO_FileMsgCB)(int code, int value, void* user);
typedef void (*STREAMIO_SearchFileCB)(_tagGPSFile* file, void* user);

// kind 1: search by date through the data server; 2 or 4: directory search.
// Another kind writes a null handle. Returns 0 (1 for a null handle pointer).
STREAMIO_API int STREAMIO_SFOpenSrchFile(void** handle, const char* devIdno, int searchKind, int fileType);
// A server of the host's choice (at most 31 characters); the session text is
// not kept (requests to it carry an empty session). Returns 0.
STREAMIO_API int STREAMIO_SFSetRealServer(void* handle, const char* addr, unsigned short port, const char* session);
STREAMIO_API int STREAMIO_SFSetSearchMsgCB(void* handle, void* user, STREAMIO_FileMsgCB cb);
STREAMIO_API int STREAMIO_SFGetSearchMsg(void* handle, int* code, int* value);
// Called on the search's thread for every file found.
STREAMIO_API int STREAMIO_SFSetSearchFileCB(void* handle, void* user, STREAMIO_SearchFileCB cb);
// The starts return 0 when the search runs, 1 while one is running already.
STREAMIO_API int STREAMIO_SFStartSearchFile(void* handle, int year, int month, int day, int value1, int value2,
                                            int beginSec, int endSec, int value3);
STREAMIO_API int STREAMIO_SFStartSearchFileEx(void* handle, int year1, int month1, int day1, int beginSec,
                                              int year2, int month2, int day2, int endSec, int value1, int value2,
                                              int value3);
// `param` is the 92-byte search parameter block.
STREAMIO_API int STREAMIO_SFStartSearchFileMoreEx(void* handle, const void* param);
STREAMIO_API int STREAMIO_SFSetSearchParam(void* handle, int value);
STREAMIO_API int STREAMIO_SFSetSearchCompanyID(void* handle, int id);
STREAMIO_API int STREAMIO_SFStopSearchFile(void* handle);
STREAMIO_API int STREAMIO_SFCloseSearchFile(void* handle);

// Returns 0 with a handle, 1 when none could be made.
STREAMIO_API int STREAMIO_DFOpenDownFile(void** handle, int value);
STREAMIO_API int STREAMIO_DFSetRealServer(void* handle, const char* addr, unsigned short port, const char* session);
STREAMIO_API int STREAMIO_DFSetDFileMsgCB(void* handle, void* user, STREAMIO_FileMsgCB cb);
STREAMIO_API int STREAMIO_DFGetDFileMsg(void* handle, int* code, int* value);
STREAMIO_API int STREAMIO_DFGetFlowRate(void* handle, int* rate);
// Downloads `file` into `path`, resuming from the size the local file has.
// 1 while running, when the path does not open, or when the local file is
// longer than the record.
STREAMIO_API int STREAMIO_DFStartDownFile(void* handle, const _tagGPSFile* file, const char* path);
STREAMIO_API int STREAMIO_DFStartDownFileW(void* handle, const _tagGPSFile* file, const wchar_t* path);
// Stops and closes the local file (an empty one is deleted). Returns 0.
STREAMIO_API int STREAMIO_DFStopDownFile(void* handle);
STREAMIO_API int STREAMIO_DFCloseDownFile(void* handle);
// ---- end of record search and download ----


// ---- Talkback (TB) and broadcast (BC) ----
// Every export but the Opens takes the handle first and returns 1 for a
// null, -1, closed or unknown handle. A talkback handle (either Open) is
// not a broadcast handle. Messages come to the message callback as (code,
// user), on the media library's threads.
// Device audio of the transit talkback: type 4 gives the encoded data (after
// the frame info), the info's first word and the stamps; type 12 the head
// and (12, 0, 0).
typedef int (*STREAMIO_TBAudioDataCB)(const char* data, int length, int type, uint32_t stampLow, uint32_t stampHigh,
                                      void* user);
// Talkback (the microphone through framekit's capture and encoder; the
// device's audio to a framekit player) and transit talkback (the host
// gives the encoded audio, STREAMIO_TBInputAudioData, and gets the device's
// through STREAMIO_TBSetAudioDataCB). 0, or 1 when none could be made.
STREAMIO_API int STREAMIO_TBOpenTalkback(const char* devIdno, int channel, int devValue, STREAMIO_HANDLE* out);
STREAMIO_API int STREAMIO_TBOpenTalkbackTran(const char* devIdno, int channel, int devValue, STREAMIO_HANDLE* out);
STREAMIO_API int STREAMIO_TBSetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session);
STREAMIO_API int STREAMIO_TBSetTalkbackMsgCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb);
// 1 when running, or when no audio capture can be opened.
STREAMIO_API int STREAMIO_TBStartTalkback(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_TBStopTalkback(STREAMIO_HANDLE h);
// The player controls give framekit's result.
STREAMIO_API int STREAMIO_TBPlaySound(STREAMIO_HANDLE h, int on);
STREAMIO_API int STREAMIO_TBSetVolume(STREAMIO_HANDLE h, int volume);
STREAMIO_API int STREAMIO_TBSetGain(STREAMIO_HANDLE h, double gain);
// Transit talkback only (1 for a plain talkback handle).
STREAMIO_API int STREAMIO_TBSetAudioDataCB(STREAMIO_HANDLE h, void* user, STREAMIO_TBAudioDataCB cb);
// type 12: the head (below 2048 bytes; longer ones are ignored); type 4: a
// frame of at most 2048 bytes (longer: 1); other types are ignored.
STREAMIO_API int STREAMIO_TBInputAudioData(STREAMIO_HANDLE h, const char* data, int length, int type,
                                           uint32_t stampLow, uint32_t stampHigh);
// Either close takes either kind of talkback handle: stopped, then deleted.
STREAMIO_API int STREAMIO_TBCloseTalkback(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_TBCloseTalkbackTran(STREAMIO_HANDLE h);

STREAMIO_API int STREAMIO_BCOpenBroadcast(STREAMIO_HANDLE* out);
STREAMIO_API int STREAMIO_BCSetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session);
STREAMIO_API int STREAMIO_BCSetBroadcastMsgCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb);
STREAMIO_API int STREAMIO_BCStartBroadcast(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_BCStopBroadcast(STREAMIO_HANDLE h);
// 1 for a channel present already, a device number that is empty or of 32
// characters or more, or a full list (8192 devices).
STREAMIO_API int STREAMIO_BCAddDevice(STREAMIO_HANDLE h, const char* devIdno, int channel);
// 1 for an absent one.
STREAMIO_API int STREAMIO_BCDelDevice(STREAMIO_HANDLE h, const char* devIdno, int channel);
STREAMIO_API int STREAMIO_BCCloseBroadcast(STREAMIO_HANDLE h);

// ---- Snapshots (SN) ----
// Picture pieces (in any order): bytes, length, the piece's offset in the
// picture. The message callback gets -12 when the whole picture was sent and
// -11 on a server error; the job then ends by itself.
typedef int (*STREAMIO_SNDataCB)(const char* piece, int length, uint32_t offset, void* user);
// A picture of the timer service: device number, channel, bytes, length.
typedef int (*STREAMIO_SNTimerDataCB)(const char* devIdno, int channel, const char* picture, int length, void* user);
STREAMIO_API int STREAMIO_SNOpenSnapshot(STREAMIO_HANDLE* out, const char* devIdno, int channel);
// The parameter byte goes to byte 40 of the request.
STREAMIO_API int STREAMIO_SNOpenSnapshotEx(STREAMIO_HANDLE* out, const char* devIdno, int channel, int param);
STREAMIO_API int STREAMIO_SNSetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session);
STREAMIO_API int STREAMIO_SNSetSnapMsgCB(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb);
STREAMIO_API int STREAMIO_SNSetSnapDataCB(STREAMIO_HANDLE h, void* user, STREAMIO_SNDataCB cb);
// 1 when running already (also after the job ended by itself, until a stop).
STREAMIO_API int STREAMIO_SNStartSnapshot(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_SNStopSnapshot(STREAMIO_HANDLE h);
STREAMIO_API int STREAMIO_SNCloseSnapshot(STREAMIO_HANDLE h);
// The timer service (no handle; each returns 0): pictures of the channels
// SNSetSnapshotDev names, on their schedules, delivered to the timer data
// callback on the service's delivery thread, at most one per 100 ms.
STREAMIO_API int STREAMIO_SNOpenSnapshotTimer();
// The timer step in ms (100 by default; the steps run at 1000 ms waits).
STREAMIO_API int STREAMIO_SNSetSnapshotTimerInterval(int ms);
STREAMIO_API int STREAMIO_SNSetSnapshotTimerDataCB(void* user, STREAMIO_SNTimerDataCB cb);
// action 0 add, 2 change the schedule, 1 delete; intervals in seconds
// (between bursts, between the pictures of a burst), pictures per burst.
// 0 done, 1 not done.
STREAMIO_API int STREAMIO_SNSetSnapshotDev(const char* devIdno, int channel, int action, int intervalSec,
                                           int burstIntervalSec, int burstCount);
// Removes every channel, drops the pictures not yet delivered and stops.
STREAMIO_API int STREAMIO_SNStopSnapshotTimer();
// ---- end of talkback, broadcast and snapshots ----

}

