// framekit: the audio and video layer of the media library. It decodes
// H.264 and H.265 video and the device audio codecs (FFmpeg), shows pictures
// in a Qt widget or keeps them as an RGB image in memory, takes BMP and JPEG
// snapshots, plays and captures audio through a device interface (a null
// device by default, Qt Multimedia when chosen), encodes talkback audio,
// writes recording files and paces file playback (single and multi-file).
//
// Conventions: every function returns 0 when done and non-zero when not
// (FRAMEKIT_GetVideoFrameNum and FRAMEKIT_MPBGetVideoFrameNum are the
// exception, see there). Handles are opaque; a null or unknown handle is
// refused with FRAMEKIT_ERR_HANDLE and never dereferenced (handles are looked
// up in a table of live handles). Nothing throws.
//
// Threads: the input functions run on the caller's thread (the media
// library's socket threads) and decode there; live pictures reach a window
// through the Qt event loop of the UI thread. File playback runs one
// playback thread per play handle. Callbacks run on the thread that decodes
// (the input thread in stream mode 0, the playback thread in mode 1), the
// capture callback on the capture thread. A handle must not be closed from
// inside one of its own callbacks.
#pragma once

#include <cstdint>

#if defined(FRAMEKIT_BUILDING)
#define FRAMEKIT_API __attribute__((visibility("default")))
#else
#define FRAMEKIT_API
#endif

extern "C" {

typedef void* FRAMEKIT_HANDLE;

// Results.
enum {
    FRAMEKIT_OK = 0,
    FRAMEKIT_ERR = 1,          // bad argument, wrong state, nothing to do
    FRAMEKIT_ERR_HANDLE = 2,   // null or unknown handle
    FRAMEKIT_ERR_FILE = 3,     // a file could not be written
    FRAMEKIT_ERR_DECODE = -7,  // the video decoder failed: reset the stream, wait for a key frame
};

// Frame types of FRAMEKIT_InputFrameData (FRAMEKIT_GetFrmType maps the
// media library's frame codes onto them).
enum {
    FRAMEKIT_FRAME_HEAD = 1,   // 284-byte media head (0x40000001)
    FRAMEKIT_FRAME_I = 2,      // key frame: parameter sets and an IDR picture, Annex B
    FRAMEKIT_FRAME_P = 3,      // predicted picture, Annex B
    FRAMEKIT_FRAME_AUDIO = 4,  // audio frame, optionally led by the 4-byte device audio head
    FRAMEKIT_FRAME_DATA = 5,   // user data (GPS and the like): to the user-data callback
};

// Audio types (the media head's word at byte 8, the audio head's u16 at 4,
// the address reply's audio codec). Frames are 8 kHz mono.
enum {
    FRAMEKIT_AUDIO_NONE = 0,
    FRAMEKIT_AUDIO_G726_40 = 1,   // G.726 40 kbit/s, RFC 3551 bit packing
    FRAMEKIT_AUDIO_IMA_ADPCM = 2, // IMA ADPCM, one block per frame (4-byte block head)
    FRAMEKIT_AUDIO_G726 = 8,      // G.726, rate from the frame size (20 ms frames), else 32 kbit/s
    FRAMEKIT_AUDIO_G711A = 10,    // G.711 A-law
    FRAMEKIT_AUDIO_G711U = 18,    // G.711 mu-law
};

// Video codecs: the media head's word at byte 4. 0 = find out from the
// first key frame (an H.265 VPS/SPS or an H.264 SPS).
enum { FRAMEKIT_VIDEO_AUTO = 0, FRAMEKIT_VIDEO_H264 = 1, FRAMEKIT_VIDEO_H265 = 2 };

// Head records.
constexpr uint32_t FRAMEKIT_MEDIA_HEAD_MAGIC = 0x40000001;  // 284 bytes; audio type at 8, resolution at 100
constexpr uint32_t FRAMEKIT_AUDIO_HEAD_MAGIC = 0x60000001;  // 512 bytes; u16 type at 4, u16 frame length at 6
constexpr int FRAMEKIT_MEDIA_HEAD_SIZE = 284;
constexpr int FRAMEKIT_AUDIO_HEAD_SIZE = 512;

// A decoded picture in YUV 4:2:0 (planes of the decoder, valid during the call).
struct FRAMEKIT_YUV_FRAME {
    int32_t nWidth;
    int32_t nHeight;
    const uint8_t* pY;
    const uint8_t* pU;
    const uint8_t* pV;
    int32_t nStrideY;
    int32_t nStrideU;
    int32_t nStrideV;
    uint64_t u64Stamp;  // the input stamp of the frame, microseconds
};

// Counters of a play handle (FRAMEKIT_GetPlayStats).
struct FRAMEKIT_PLAY_STATS {
    uint64_t u64Decoded;      // pictures out of the decoder
    uint64_t u64Errors;       // inputs the decoder refused (-7 results)
    uint64_t u64Resets;       // FRAMEKIT_ResetStream calls
    uint64_t u64Dropped;      // frames dropped: waiting for a key frame, too large, buffer full
    uint64_t u64AudioSamples; // audio samples decoded
    int32_t nWidth;           // size of the current picture (0 before the first)
    int32_t nHeight;
    int32_t nVideoCodec;      // FRAMEKIT_VIDEO_H264 / _H265 once known
    int32_t nAudioType;
};

// Counters of an audio player (FRAMEKIT_GetAudioPlayerStats).
struct FRAMEKIT_AUDIO_STATS {
    int32_t nAudioType;
    int32_t nReserved;
    uint64_t u64Frames;    // frames decoded
    uint64_t u64Samples;   // samples decoded
    uint64_t u64Dropped;   // frames refused (no type, bad size, decoder error)
    uint64_t u64Played;    // samples handed to the output device
};

// Display callback: the RGB32 picture (0xffRRGGBB per pixel) as shown.
typedef void (*FRAMEKIT_DisplayCallBack)(FRAMEKIT_HANDLE h, const uint8_t* rgb32, int stride, int width, int height,
                                         uint32_t stampLow, uint32_t stampHigh, void* user);
// Decoder callback: the picture as decoded.
typedef void (*FRAMEKIT_DecCallBack)(FRAMEKIT_HANDLE h, const FRAMEKIT_YUV_FRAME* frame, void* user);
// User-data callback (data frames): data, length, the frame type, the stamp, the object.
typedef void (*FRAMEKIT_UsrDataCallBack)(const char* data, int length, int value, uint32_t stampLow,
                                         uint32_t stampHigh, void* object);
// Capture callback: 16-bit 8 kHz mono PCM, 20 ms (320 bytes) per call.
typedef void (*FRAMEKIT_CaptureCallBack)(const char* pcm, int length, void* object);

// ---- Lifetime ----
// decoderArg: bits 0-7 decoder threads per stream (0 = 1). Returns 0.
FRAMEKIT_API int FRAMEKIT_Initialize(int decoderArg);
// Closes every handle still open. Returns 0.
FRAMEKIT_API int FRAMEKIT_UnInitialize(int reserved);
// The handle that capture and encoder take (non-null while initialised).
FRAMEKIT_API FRAMEKIT_HANDLE FRAMEKIT_GetDecHandle();
// Gain of every audio output (1.0 = unchanged, clipped to 0..16). h is 0.
FRAMEKIT_API int FRAMEKIT_SetAudioGain(FRAMEKIT_HANDLE h, double gain);
// Audio device: 0 the null device (default: counts samples, captures
// silence), 1 Qt Multimedia's default devices (falls back to null when
// there is none). Applies to outputs and captures opened afterwards.
FRAMEKIT_API int FRAMEKIT_SetAudioDevice(int kind);
// Captures opened afterwards read this file instead of a device: a WAV file
// of 16-bit 8 kHz mono PCM (another WAV format makes the open fail) or raw
// PCM of that kind, 20 ms a piece at the real pace, silence after its end.
// Null or empty: the device again. Returns 0.
FRAMEKIT_API int FRAMEKIT_SetAudioCaptureFile(const char* path);
// Outputs opened afterwards (audio players) write what they play to this
// WAV file (16-bit 8 kHz mono; each new output starts the file again)
// instead of the device. Null or empty: the device again. Returns 0.
FRAMEKIT_API int FRAMEKIT_SetAudioOutputFile(const char* path);

// ---- Play handles (live view and single-file playback) ----
FRAMEKIT_API int FRAMEKIT_OpenPlayHandle(int reserved, FRAMEKIT_HANDLE* out);
// bufferSize: bytes of frames the handle may hold (file mode); at least 64 KB.
FRAMEKIT_API int FRAMEKIT_OpenStream(FRAMEKIT_HANDLE h, int reserved1, int reserved2, int bufferSize, int option);
FRAMEKIT_API int FRAMEKIT_CloseStream(FRAMEKIT_HANDLE h);
FRAMEKIT_API int FRAMEKIT_ClosePlayHandle(FRAMEKIT_HANDLE h);
// window: a QWidget* (null: pictures only to the frame sink and callbacks).
FRAMEKIT_API int FRAMEKIT_SetPlayWnd(FRAMEKIT_HANDLE h, void* window);
FRAMEKIT_API int FRAMEKIT_SetDisplayCallBack(FRAMEKIT_HANDLE h, void* user, FRAMEKIT_DisplayCallBack cb);
FRAMEKIT_API int FRAMEKIT_SetDecCallBack(FRAMEKIT_HANDLE h, void* user, FRAMEKIT_DecCallBack cb);
FRAMEKIT_API int FRAMEKIT_SetUsrDataBack(FRAMEKIT_HANDLE h, void* user, FRAMEKIT_UsrDataCallBack cb);
FRAMEKIT_API int FRAMEKIT_SetUsrDataBackEx(FRAMEKIT_HANDLE h, void* object, FRAMEKIT_UsrDataCallBack cb);
// Maps a frame code (1, 0x63643000, 0x63643100, 0x63643230, 0x63643930,
// low 4 bits ignored) to a frame type; 1 for an unknown code (type 0).
FRAMEKIT_API int FRAMEKIT_GetFrmType(int reserved, uint32_t code, int* type);
// Stream mode 0 (live): decoded at once. 1 (file): queued, played on the
// handle's playback thread paced by the stamps.
FRAMEKIT_API int FRAMEKIT_SetStreamMode(FRAMEKIT_HANDLE h, int mode);
// 0 when taken; -7 when the decoder refused the frame; 1 for a bad frame.
FRAMEKIT_API int FRAMEKIT_InputFrameData(FRAMEKIT_HANDLE h, const char* data, int length, int type, uint32_t stampLow,
                                         uint32_t stampHigh);
// A fresh decoder; pictures wait for the next key frame.
FRAMEKIT_API int FRAMEKIT_ResetStream(FRAMEKIT_HANDLE h);
// Live delay bounds in ms (kept for the host; live pictures are shown at once).
FRAMEKIT_API int FRAMEKIT_SetDelayTime(FRAMEKIT_HANDLE h, int minMs, int maxMs);
// Fits the picture to the window again (after the host moved or resized it).
FRAMEKIT_API int FRAMEKIT_AdjustedWndRect(FRAMEKIT_HANDLE h);
FRAMEKIT_API int FRAMEKIT_PlaySound(FRAMEKIT_HANDLE h);
FRAMEKIT_API int FRAMEKIT_StopSound(FRAMEKIT_HANDLE h);
// 0..65535 (0xFFFF = unchanged).
FRAMEKIT_API int FRAMEKIT_SetVolume(FRAMEKIT_HANDLE h, uint16_t volume);
// Snapshots of the current picture: 24-bit BMP, JPEG. 1 before the first picture.
FRAMEKIT_API int FRAMEKIT_CaptureBMP(FRAMEKIT_HANDLE h, const char* path);
FRAMEKIT_API int FRAMEKIT_CaptureJPEG(FRAMEKIT_HANDLE h, const char* path);
// Draws a frame around the picture for a moment (a view being selected).
FRAMEKIT_API int FRAMEKIT_FlashWnd(FRAMEKIT_HANDLE h);
// An on-screen text at (x, y) in picture pixels; an empty text removes it.
FRAMEKIT_API int FRAMEKIT_ShowOSDText(FRAMEKIT_HANDLE h, int x, int y, const char* text, uint32_t rgb, int pointSize,
                                      int reserved);
// Frame sink: copies the current RGB32 picture (4 * w * h bytes) into buf.
// 1 before the first picture or when size is too small (w and h are set).
FRAMEKIT_API int FRAMEKIT_GetCurrentImage(FRAMEKIT_HANDLE h, uint8_t* buf, int size, int* width, int* height);
FRAMEKIT_API int FRAMEKIT_GetPlayStats(FRAMEKIT_HANDLE h, FRAMEKIT_PLAY_STATS* stats);

// ---- File playback controls (stream mode 1) ----
FRAMEKIT_API int FRAMEKIT_Pause(FRAMEKIT_HANDLE h, int pause);
// rate: 1 normal, n > 1 n times faster.
FRAMEKIT_API int FRAMEKIT_SetPlayRate(FRAMEKIT_HANDLE h, int rate);
// Only key frames are shown (fast play).
FRAMEKIT_API int FRAMEKIT_SetPlayIFrame(FRAMEKIT_HANDLE h, int flag);
// Key frames only, for backward play (the source sends them in backward order).
FRAMEKIT_API int FRAMEKIT_SetPlayBackIFrame(FRAMEKIT_HANDLE h, int flag);
// Drops queued frames before the key frame at or after the stamp (us).
// 0 when the queue held one, 1 when the new position must come from the source.
FRAMEKIT_API int FRAMEKIT_SeekIFramStamp(FRAMEKIT_HANDLE h, uint64_t stampUs);
// Stamp (us) of the picture shown last.
FRAMEKIT_API int FRAMEKIT_GetPlayStamp(FRAMEKIT_HANDLE h, uint64_t* stampUs);
// Video frames queued and not yet shown. Returns 1 when the count was read,
// 0 for a bad handle (the opposite of the other functions).
FRAMEKIT_API int FRAMEKIT_GetVideoFrameNum(FRAMEKIT_HANDLE h, uint64_t* count);
// While paused: shows the next frame.
FRAMEKIT_API int FRAMEKIT_PlayOneFrameData(FRAMEKIT_HANDLE h, int reserved1, int reserved2);
// Local recording of what the handle plays, in the writer's file layout.
FRAMEKIT_API int FRAMEKIT_StartPlayRecord(FRAMEKIT_HANDLE h, const char* path, int reserved);
FRAMEKIT_API int FRAMEKIT_StopPlayRecord(FRAMEKIT_HANDLE h);
// 0 while recording, 1 otherwise.
FRAMEKIT_API int FRAMEKIT_GetPlayRecordStatus(FRAMEKIT_HANDLE h);

// ---- Multi-file playback: `count` play handles in file mode. An index of
// -1 means every file where the single form has no index. ----
FRAMEKIT_API int FRAMEKIT_MPBOpenPlayHandle(int reserved, FRAMEKIT_HANDLE* out, int count);
FRAMEKIT_API int FRAMEKIT_MPBOpenStream(FRAMEKIT_HANDLE p, const int* channels, int reserved1, int reserved2,
                                        int bufferSize, int option);
FRAMEKIT_API int FRAMEKIT_MPBCloseStream(FRAMEKIT_HANDLE p);
FRAMEKIT_API int FRAMEKIT_MPBClosePlayHandle(FRAMEKIT_HANDLE p);
// One window (a QWidget*) for every file: the files are tiled in a grid of
// about as many columns as rows, file i in cell i (row-major).
FRAMEKIT_API int FRAMEKIT_MPBSetPlayWnd(FRAMEKIT_HANDLE p, void* window);
FRAMEKIT_API int FRAMEKIT_MPBSetUsrDataBack(FRAMEKIT_HANDLE p, int index, void* object, FRAMEKIT_UsrDataCallBack cb);
FRAMEKIT_API int FRAMEKIT_MPBInputFrameData(FRAMEKIT_HANDLE p, int index, const char* data, int length, int type,
                                            uint64_t stampUs);
FRAMEKIT_API int FRAMEKIT_MPBResetStream(FRAMEKIT_HANDLE p, int index);
FRAMEKIT_API int FRAMEKIT_MPBSeekIFramStamp(FRAMEKIT_HANDLE p, uint64_t stampUs);
FRAMEKIT_API int FRAMEKIT_MPBGetPlayStamp(FRAMEKIT_HANDLE p, uint64_t* stampUs);
// As FRAMEKIT_GetVideoFrameNum (1 when read); index -1 adds every file.
FRAMEKIT_API int FRAMEKIT_MPBGetVideoFrameNum(FRAMEKIT_HANDLE p, int index, uint64_t* count);
// The largest stamp queued over every file, in whole seconds.
FRAMEKIT_API int FRAMEKIT_MPBGetVideoFrameMaxSecond(FRAMEKIT_HANDLE p, uint32_t* seconds);
FRAMEKIT_API int FRAMEKIT_MPBSetPlayRate(FRAMEKIT_HANDLE p, int rate);
FRAMEKIT_API int FRAMEKIT_MPBSetPlayBackIFrame(FRAMEKIT_HANDLE p, int flag);
FRAMEKIT_API int FRAMEKIT_MPBSetPlayIFrame(FRAMEKIT_HANDLE p, int flag);
FRAMEKIT_API int FRAMEKIT_MPBPause(FRAMEKIT_HANDLE p, int pause);
FRAMEKIT_API int FRAMEKIT_MPBPlaySound(FRAMEKIT_HANDLE p, int index);
FRAMEKIT_API int FRAMEKIT_MPBStopSound(FRAMEKIT_HANDLE p, int index);
FRAMEKIT_API int FRAMEKIT_MPBSetVolume(FRAMEKIT_HANDLE p, uint16_t volume, int index);
FRAMEKIT_API int FRAMEKIT_MPBCaptureBMP(FRAMEKIT_HANDLE p, int index, const char* path);
FRAMEKIT_API int FRAMEKIT_MPBPlayOneFrame(FRAMEKIT_HANDLE p, int index, int reserved1, int reserved2);
FRAMEKIT_API int FRAMEKIT_MPBAdjustedWndRect(FRAMEKIT_HANDLE p);
FRAMEKIT_API int FRAMEKIT_MPBStartPlayRecord(FRAMEKIT_HANDLE p, int index, const char* path, int reserved);
FRAMEKIT_API int FRAMEKIT_MPBStopPlayRecord(FRAMEKIT_HANDLE p, int index);
FRAMEKIT_API int FRAMEKIT_MPBGetPlayRecordStatus(FRAMEKIT_HANDLE p, int index);

// ---- Audio player ----
FRAMEKIT_API int FRAMEKIT_OpenAudioPlayer(int reserved, FRAMEKIT_HANDLE* out);
// A 512-byte audio head (0x60000001) or a 284-byte media head (0x40000001)
// sets the audio type; anything else is refused (1) and changes nothing.
FRAMEKIT_API int FRAMEKIT_InputAudioHead(FRAMEKIT_HANDLE p, const char* head, int length);
// One audio frame (with or without the 4-byte device audio head).
FRAMEKIT_API int FRAMEKIT_InputAudioData(FRAMEKIT_HANDLE p, const char* data, int length, uint32_t stampLow,
                                         uint32_t stampHigh);
FRAMEKIT_API int FRAMEKIT_ResetAudioPlayer(FRAMEKIT_HANDLE p);
// flag 1 plays (the default), 0 decodes without playing.
FRAMEKIT_API int FRAMEKIT_PlayAudioSound(FRAMEKIT_HANDLE p, int flag);
FRAMEKIT_API int FRAMEKIT_SetAudioVolume(FRAMEKIT_HANDLE p, uint16_t volume);
FRAMEKIT_API int FRAMEKIT_SetAudioPlayerGain(FRAMEKIT_HANDLE p, double gain);
FRAMEKIT_API int FRAMEKIT_CloseAudioPlayer(FRAMEKIT_HANDLE p);
FRAMEKIT_API int FRAMEKIT_GetAudioPlayerStats(FRAMEKIT_HANDLE p, FRAMEKIT_AUDIO_STATS* stats);

// ---- Talkback: capture and encoder ----
FRAMEKIT_API int FRAMEKIT_OpenAudioCapture(FRAMEKIT_HANDLE dec, FRAMEKIT_HANDLE* out, void* object,
                                           FRAMEKIT_CaptureCallBack cb);
FRAMEKIT_API int FRAMEKIT_CloseAudioCapture(FRAMEKIT_HANDLE c);
// codec: an audio type (0 becomes FRAMEKIT_AUDIO_G726_40).
FRAMEKIT_API int FRAMEKIT_OpenAudioEncoder(FRAMEKIT_HANDLE dec, FRAMEKIT_HANDLE* out, int codec);
// The 512-byte audio head of the encoder's stream; *length: room in, bytes out.
FRAMEKIT_API int FRAMEKIT_AudioEncoderHead(FRAMEKIT_HANDLE e, char* buf, int* length);
// Takes PCM (16-bit 8 kHz mono); 0 when a 20 ms frame (with the device audio
// head) was written to out (*outLength: room in, bytes out), 1 when more PCM
// is needed or out is too small.
FRAMEKIT_API int FRAMEKIT_AudioEncoderFrame(FRAMEKIT_HANDLE e, const char* pcm, int length, char* out, int* outLength);
FRAMEKIT_API int FRAMEKIT_CloseAudioEncoder(FRAMEKIT_HANDLE e);

// ---- Writer: the 284-byte file head, then frames, each as a 16-byte frame
// info {u32 type, u32 length, u64 stamp us} and its bytes. ----
FRAMEKIT_API int FRAMEKIT_OpenWriter(FRAMEKIT_HANDLE* out, const char* path);
FRAMEKIT_API int FRAMEKIT_OpenWriterW(FRAMEKIT_HANDLE* out, const char16_t* path);
// kind 1: the recording's begin date and second of the day, kept in the head
// (u16 year at 272, u8 month at 274, u8 day at 275, u32 seconds at 276).
FRAMEKIT_API int FRAMEKIT_SetFileBeginTime(FRAMEKIT_HANDLE w, int kind, int year, int month, int day,
                                           uint32_t seconds);
FRAMEKIT_API int FRAMEKIT_SetFileHead(FRAMEKIT_HANDLE w, const char* head, int length);
// frames: frames written so far; kbytes: file size in KB.
FRAMEKIT_API int FRAMEKIT_WriteFrame(FRAMEKIT_HANDLE w, const char* data, int length, int type, uint64_t stampUs,
                                     uint32_t* frames, uint32_t* kbytes);
FRAMEKIT_API int FRAMEKIT_CloseWriter(FRAMEKIT_HANDLE w);

}  // extern "C"
