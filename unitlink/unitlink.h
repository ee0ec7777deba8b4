// unitlink: the device network kit.
//
// A terminal or recorder program links against libunitlink.so, derives its
// adapters from the exported classes below, registers them and starts the
// kit with KVONET_StartWork.  The kit keeps the text link to the platform's
// login server (login, heartbeat, status and alarm reports with cache files,
// server commands).  It links against nothing of the client libraries.
//
// Calling order: KVONET_Initialize; the setting exports; KVONET_SetNetAdapter;
// KVONET_StartWork; ... ; KVONET_StopWork; KVONET_InInitialize.
//
// The order of the virtual operations of the adapter classes is their order
// in the virtual table; a device program built against this header relies on
// it, so new operations are only ever appended.
#pragma once

#include <cstdint>
#include <ctime>

#define UNITLINK_API __attribute__((visibility("default")))

typedef unsigned long long kvo_uint64_t;

#pragma pack(push, 1)
// Position and speed as the device's GPS gives them.
struct tagKVOGpsInfo {
    char cValid;            // 'A' valid, 'V' (or 0) invalid
    uint8_t reserved1;
    uint16_t usSpeed;       // hundredths
    uint8_t ucLatDeg, ucLatMin;
    uint8_t ucLonDeg, ucLonMin;
    int32_t nLatFraction;   // fraction of the minute
    int32_t nLonFraction;
    char cNorthSouth;       // 'N' / 'S'
    char cEastWest;         // 'E' / 'W'
    uint16_t usValue;       // reported times 100 after the speed
    int16_t sExtValue;      // reported in the extension text
    uint8_t reserved2[2];
};
struct tagKVOVehiStatus {
    uint8_t flags[8];       // S7 bits 1-6 (bytes 0-5), S4 bit 1 (6), S4 bit 3 (7)
    int32_t nValue;
    float fValue;
    uint32_t uValue;        // S4 bit 0 when not 0
};
struct tagKVODiskStatus {
    uint8_t b0, present, b2, reserved;
};
struct tagKVOIOStatus {
    uint32_t word;          // bytes 0-2 read
    uint8_t reserved[8];
};
struct tagKVOObdStatus {
    uint32_t uHundredths;
    int32_t nValue;
    uint8_t ucValue;
    int8_t cValue;
    int16_t sValue1, sValue2;
    uint8_t reserved[10];
};
struct tagKVOPeopleStatus {
    int32_t nValue1, nValue2;
    uint8_t reserved[8];
};
struct tagKVOChannelStatus {
    uint8_t bytes[12];      // 0, 2 and 4 read
};
struct tagKVOModuleStatus {
    uint8_t present;        // S6 bit 0
    uint8_t b1;             // S6 bits 5-7 (bits 0-2)
    uint8_t d2, d3, d4;     // reported as digits
    uint8_t b5;             // S5 bit 7 (bit 0)
    uint8_t reserved[6];
};
struct tagKVOTemperature {
    float t[4];
};
struct _tagKVOGsensorInfo {
    int32_t v[6];
};
// An alarm as the device program reports it (KVONET_AddAlarmInfo).
struct _tagKVOAlarmInfo {
    int32_t AlarmType;
    int32_t AlarmInfo;
    int32_t Param1, Param2, Param3, Param4, Param5, Param6, Param7, Param8;
    char Text1[256];
    char Text2[64];
};
// Records whose layout the kit reads.
struct _tagKVOConfigData_S {
    int32_t nLength;
    uint8_t data[2048];
};
struct _tagKVOVideoColor {
    int32_t v[5];
};
struct _tagKVOMotionParam {
    int32_t v[9];
    int32_t nValue;         // offset 36
    uint8_t ucValue;        // offset 40
    uint8_t reserved[3];
};
#pragma pack(pop)

static_assert(sizeof(tagKVOGpsInfo) == 24);
static_assert(sizeof(tagKVOVehiStatus) == 20);
static_assert(sizeof(tagKVODiskStatus) == 4);
static_assert(sizeof(tagKVOIOStatus) == 12);
static_assert(sizeof(tagKVOObdStatus) == 24);
static_assert(sizeof(tagKVOPeopleStatus) == 16);
static_assert(sizeof(tagKVOChannelStatus) == 12);
static_assert(sizeof(tagKVOModuleStatus) == 12);
static_assert(sizeof(tagKVOTemperature) == 16);
static_assert(sizeof(_tagKVOGsensorInfo) == 24);
static_assert(sizeof(_tagKVOAlarmInfo) == 360);
static_assert(sizeof(_tagKVOMotionParam) == 44);

// Records that belong to the device program; the kit only moves them.
struct _tagKVONetParam_S;
struct _tagKVORecFile;
struct _tagKVOTransQueryData_S;

typedef int (*KVO_AV_CALLBACK)(int, int, kvo_uint64_t, const char *, void *);
typedef void (*KVO_FOUND_FILE)(_tagKVORecFile *, void *);
typedef bool (*KVO_CANCELLED)(void *);
typedef void (*KVO_FOUND_QUERY)(_tagKVOTransQueryData_S *, void *);

class CKVOFrameReader;
class CKVORecFile;

// Status, commands, media, files and upgrade: the device program's side.
// Getters of the status records are called from the kit's threads while the
// device program stores new records from its own; the stored records are
// copied under a lock of the object.
class UNITLINK_API CKVONetWork {
public:
    CKVONetWork();
    CKVONetWork(const CKVONetWork &);
    CKVONetWork &operator=(const CKVONetWork &);
    virtual ~CKVONetWork();                                                              // 0

    virtual bool IsInitStatus();                                                          // 1
    virtual tagKVOGpsInfo GetGpsInfo();                                                   // 2
    virtual tagKVOVehiStatus GetVehiStatus();                                             // 3
    virtual tagKVODiskStatus GetDiskStatus();                                             // 4
    virtual tagKVOModuleStatus GetModuleStatus();                                         // 5
    virtual tagKVOTemperature GetTemperature();                                           // 6
    virtual tagKVOIOStatus GetIOStatus();                                                 // 7
    virtual tagKVOObdStatus GetObdStatus();                                               // 8
    virtual tagKVOPeopleStatus GetPeopleStatus();                                         // 9
    virtual tagKVOChannelStatus GetChannelStatus();                                       // 10
    virtual void GetSoftwareVersion(char *buf, int size);                                 // 11
    virtual void GetIOInfo(int &in, int &out);                                            // 12
    virtual void GetDiskInfo(int &value, char *buf, int size);                            // 13
    virtual void Get3GStatus(int &a, int &b, char *buf, int size);                        // 14
    virtual void GetWifiStatus(int &value, char *buf, int size);                          // 15
    virtual void GetVideoStatus(int &a, int &b);                                          // 16
    virtual void GetNetFlowInfo(unsigned int &up, unsigned int &down);                    // 17
    virtual _tagKVOGsensorInfo GetGsensorStatus();                                        // 18
    virtual void DoLoginMsg(bool login, bool serverDeviceExists);                         // 19
    virtual bool DoAuthentication(const char *challenge, char *answer, int size);         // 20
    virtual void SetTtsParam(int a, int b);                                               // 21
    virtual bool DoTtsVoice(const char *text);                                            // 22
    virtual bool DoControl(int type);                                                     // 23
    virtual void DoSetGpsInterval(int seconds);                                           // 24
    virtual bool DoPtzContrl(int chn, int cmd, int speed, int param);                     // 25
    virtual bool DoFreePresetGet(int chn, int &preset);                                   // 26
    virtual bool DoReadMotionParam(int chn, _tagKVOMotionParam *param);                   // 27
    virtual bool DoSetMotionParam(int chn, const _tagKVOMotionParam *param);              // 28
    virtual void DoRecvTransparentSerial(int type, const unsigned char *data, int len);   // 29
    virtual bool DoGetConfig(int type, _tagKVOConfigData_S *cfg);                         // 30
    virtual bool DoSetConfig(int type, _tagKVOConfigData_S *const cfg);                   // 31
    virtual bool DoTransparentConfig(int type, _tagKVOConfigData_S *const in,
                                     _tagKVOConfigData_S *out);                           // 32
    virtual void DoFileUploadFinish(const char *file);                                    // 33
    virtual bool DoGetNetParam(_tagKVONetParam_S &param);                                 // 34
    virtual bool DoGetChannelName(char *buf, int size);                                   // 35
    virtual bool DoSetNetParam(unsigned char *const mac, const char *text,
                               const _tagKVONetParam_S &param);                           // 36
    virtual bool DoGetVideoColor(int chn, _tagKVOVideoColor *color);                      // 37
    virtual bool DoSetVideoColor(int chn, _tagKVOVideoColor *color);                      // 38
    virtual bool DoSetWifiParam(const char *a, const char *b, const char *c,
                                const char *d);                                           // 39
    virtual bool GetVideoParam(int chn, int stream, int &value);                          // 40
    virtual bool GetVideoResolution(int chn, int stream, int &a, int &b);                 // 41
    virtual bool InitFrameReader(int kind, int chn, int stream, bool flag,
                                 CKVOFrameReader **reader);                               // 42
    virtual void FreeFrameReader(int kind, int chn, int stream, bool flag,
                                 CKVOFrameReader *reader);                                // 43
    virtual bool StartAVEnc(int type, int chn, int stream, KVO_AV_CALLBACK cb, void *user,
                            void **handle);                                               // 44
    virtual bool StopAVEnc(int type, int chn, int stream, void *handle);                  // 45
    virtual void ChangeStreamType(int a, int chn, int stream, int newType, void *handle); // 46
    virtual bool AVEncIFrame(int chn, int stream);                                        // 47
    virtual bool GetAudioParam(int chn, int a, int &value);                               // 48
    virtual bool StartTalkback(int chn, KVO_AV_CALLBACK cb, void *user, void **handle);   // 49
    virtual bool StopTalkback(int chn, void *handle);                                     // 50
    virtual void TalkSetAudioParam(int chn, int a, int b, void *handle);                  // 51
    virtual void TalkDecoder(int chn, int len, kvo_uint64_t time, const char *data,
                             void *handle);                                               // 52
    virtual void FindRecFile(int year, int month, int day, int beginSecond, int endSecond,
                             int fileType, int chn, KVO_FOUND_FILE found, void *foundUser,
                             KVO_CANCELLED cancelled, void *cancelUser);                  // 53
    virtual void FindRecFileEx(int beginYear, int beginMonth, int beginDay, int beginSecond,
                               int endYear, int endMonth, int endDay, int endSecond,
                               int fileType, int chn, KVO_FOUND_FILE found, void *foundUser,
                               KVO_CANCELLED cancelled, void *cancelUser);                // 54
    virtual void FindJpegFile(int year, int month, int day, int beginSecond, int endSecond,
                              int fileType, int chn, KVO_FOUND_FILE found, void *foundUser,
                              KVO_CANCELLED cancelled, void *cancelUser);                 // 55
    virtual void FindAudioFile(int year, int month, int day, int beginSecond, int endSecond,
                               int fileType, int chn, KVO_FOUND_FILE found, void *foundUser,
                               KVO_CANCELLED cancelled, void *cancelUser);                // 56
    virtual void FindLogFile(int year, int month, int day, int beginSecond, int endSecond,
                             int fileType, int chn, KVO_FOUND_FILE found, void *foundUser,
                             KVO_CANCELLED cancelled, void *cancelUser);                  // 57
    virtual bool DownRecFile(const char *file);                                           // 58
    virtual bool GetDownFileRealName(const char *file, char *buf, int size);              // 59
    virtual kvo_uint64_t GetDownRecOffset(const char *file);                              // 60
    virtual kvo_uint64_t GetDownRecLenth(const char *file);                               // 61
    virtual bool Snapshot(int chn, char *path, bool &remove);                             // 62
    virtual bool GetConfigFile(char *path, bool &remove);                                 // 63
    virtual bool SetConfigFile(const char *path, int value);                              // 64
    virtual bool CheckUpgradeVer(const char *version);                                    // 65
    virtual bool GetUpgradeFile(char *path);                                              // 66
    virtual bool CheckUpgradeFile(const char *path);                                      // 67
    virtual void UpgradeDevice(const char *file);                                         // 68
    virtual bool InitRecFile(CKVORecFile **file);                                         // 69
    virtual void FreeRecFile(CKVORecFile *file);                                          // 70
    virtual bool GetUploadFilePath(int type, const char *a, const char *b, char *path);   // 71
    virtual void SaveUploadFile(const char *a, const char *b);                            // 72
    virtual void TransQuery(int type, const char *text, KVO_FOUND_QUERY found, void *foundUser,
                            KVO_CANCELLED cancelled, void *cancelUser);                   // 73
    virtual void SyncTime(struct tm &time);                                               // 74
    // The image check of an upgrade, with the SHA-256 digest (32 bytes) and the
    // length of the received image; the default asks CheckUpgradeFile(path).
    // A device program should verify a signature over the image with a key of
    // its own and refuse older versions here.
    virtual bool CheckUpgradeImage(const char *path, const unsigned char *sha256,
                                   kvo_uint64_t length);                                  // 75

    // Store the device's current records (copied whole).
    void SetGpsInfo(const tagKVOGpsInfo &v);
    void SetVehiStatus(const tagKVOVehiStatus &v);
    void SetDiskStatus(const tagKVODiskStatus &v);
    void SetModuleStatus(const tagKVOModuleStatus &v);
    void SetTemperature(const tagKVOTemperature &v);
    void SetIOStatus(const tagKVOIOStatus &v);
    void SetObdStatus(const tagKVOObdStatus &v);
    void SetPeopleStatus(const tagKVOPeopleStatus &v);
    void SetChannelStatus(const tagKVOChannelStatus &v);
    void SetGsensorStatus(const _tagKVOGsensorInfo &v);
    int GetGpsInterval() const;
    void SetGpsInterval(int seconds);
    int GetHeartInterval() const;
    void SetHeartInterval(int seconds);

protected:
    tagKVOGpsInfo m_GpsInfo;
    tagKVOVehiStatus m_VehiStatus;
    tagKVODiskStatus m_DiskStatus;
    tagKVOIOStatus m_IOStatus;
    tagKVOObdStatus m_ObdStatus;
    tagKVOPeopleStatus m_PeopleStatus;
    tagKVOChannelStatus m_ChannelStatus;
    tagKVOModuleStatus m_ModuleStatus;
    tagKVOTemperature m_Temperature;
    _tagKVOGsensorInfo m_GsensorInfo;
    volatile int m_nGpsInterval;
    volatile int m_nHeartInterval;
    int m_nTtsParam1;
    int m_nTtsParam2;
    // Guards the stored records (a spin flag, so the class stays copyable
    // and its layout holds no library-private type).
    mutable volatile int m_nRecordLock;
};

// One opened recording (playback sessions).
class UNITLINK_API CKVORecFile {
public:
    CKVORecFile();
    CKVORecFile(const CKVORecFile &);
    CKVORecFile &operator=(const CKVORecFile &);
    virtual ~CKVORecFile();                                                               // 0
    virtual void SetChnMask(unsigned short mask);                                         // 1
    virtual bool OpenFile(const char *path) = 0;                                          // 2
    virtual void CloseFile() = 0;                                                         // 3
    virtual bool GetFileHead(unsigned char *head, int size) = 0;                          // 4
    virtual bool GetFilePos(kvo_uint64_t &pos) = 0;                                       // 5 (not called)
    virtual bool ReadFrame(int &type, int &len, kvo_uint64_t &ts, char *buf, int &size) = 0; // 6
    virtual bool SeekIFrame(int offset) = 0;                                              // 7
    virtual bool ReadIFrame(int &type, int &len, kvo_uint64_t &ts, char *buf, int &size) = 0; // 8
    virtual bool OpenTimeRange(int chn, const struct tm &begin, const struct tm &end);    // 9

protected:
    char m_szText[256];
    unsigned short m_usChnMask;
};

// One live frame source (live sessions).
class UNITLINK_API CKVOFrameReader {
public:
    CKVOFrameReader(int a, int b, int c);
    CKVOFrameReader(const CKVOFrameReader &);
    CKVOFrameReader &operator=(const CKVOFrameReader &);
    virtual ~CKVOFrameReader();                                                           // 0
    virtual void ResetFrame(int keepFromKeyFrame) = 0;                                    // 1
    virtual bool ReadFrame(int &type, int &len, kvo_uint64_t &ts, char *buf, int &size) = 0; // 2
    virtual int GetFrameCount() = 0;                                                      // 3
    virtual int GetBufferTime() = 0;                                                      // 4

protected:
    int m_nValue1, m_nValue2, m_nValue3;
};

// Push-to-talk events.
class UNITLINK_API CKVOPttWork {
public:
    CKVOPttWork();
    CKVOPttWork(const CKVOPttWork &);
    CKVOPttWork &operator=(const CKVOPttWork &);
    virtual ~CKVOPttWork();                                                               // 0
    virtual void DoLogin(bool ok, int a, int b, int c);                                   // 1
    virtual void DoTalk(int a, int b, bool c);                                            // 2
    virtual void DoRecvAudio(int a, int b, int c, const char *data, int len, kvo_uint64_t ts); // 3
    virtual void DoSwitchGroup(int a, int b, int c, int d);                               // 4
    virtual void DoUpdateGroupInfo(int a, const char *b, const char *c);                  // 5
    virtual void DoUpdateGroupMember(int a);                                              // 6
    virtual void DoAppendToGroup(int a, int b);                                           // 7
    virtual void DoRemoveFromGroup(int a, int b, int c);                                  // 8
    virtual void DoTts(int a, int b, int c, int d, const char *text);                     // 9
    virtual void DoFile(const struct tm *time, int a, int b, int c, int d, int e,
                        const char *text);                                                // 10

    int GetTerminalID() const;
    int GetPttHeartInterval() const;
    void SetPttHeartInterval(int seconds);

protected:
    int m_nTerminalID;
    int m_nPttHeartInterval;
};

typedef void (*KVO_JT808_UPLOAD)(const char *packet, int length, int user);
typedef bool (*KVO_JT808_ONLINE)(int user);

extern "C" {
UNITLINK_API int KVONET_Initialize();
UNITLINK_API int KVONET_InInitialize();
UNITLINK_API int KVONET_SetLogParam(bool console, bool file, int level, const char *folder, int maxMB);
UNITLINK_API int KVONET_SetDeviceInfo(int chnCount, int unused, const char *name, int devNo1, int devNo2,
                                      int devNo3, const char *text);
UNITLINK_API int KVONET_SetDevicePwd(const char *password);
UNITLINK_API int KVONET_SetLoginType(int type);
UNITLINK_API int KVONET_SetNetworkInfo(int type, const char *textA, const char *textB);
UNITLINK_API int KVONET_SetMediaInfo(int audioType, int a, int b, int c, int videoCoder);
UNITLINK_API int KVONET_SetDataPath(const char *folder, int statusCount, int alarmCount);
UNITLINK_API int KVONET_SetNetAdapter(CKVONetWork *adapter);
UNITLINK_API int KVONET_StartWork(const char *idno, const char *server, int port, bool initListen, int listenPort,
                                  bool initLogin, bool onlyMedia, int authenticated);
UNITLINK_API int KVONET_StopWork();
UNITLINK_API int KVONET_IsLoginSuc();
UNITLINK_API int KVONET_IsServerDeviceExist();
// The state of the offline caches after KVONET_StartWork: 0 both files open
// and taking records, 1 no data folder was set (offline reports are not kept),
// -1 a data folder was set but a cache file could not be opened or its space
// on the file system not reserved, -2 a cache stopped taking records after a
// write failed (what it holds is still sent).  `reason`, when given, receives
// the file and what went wrong (empty for 0 and 1).
UNITLINK_API int KVONET_GetCacheState(char *reason = nullptr, int size = 0);
// Why the last attempt to reach the login server failed: 1 and the reason in
// text ("cannot resolve the name ...", "cannot connect to A:P: ...", "no answer
// from A:P within 30 s"), or 0 and an empty text once an attempt connected.
UNITLINK_API int KVONET_GetLinkError(char *text, int size);
UNITLINK_API int KVONET_SendTransparentSerial(int type, char *data, int length, bool reliable);
UNITLINK_API int KVONET_SendAudioIntercom(bool start, int channel);
UNITLINK_API int KVONET_GetSessPortBind(unsigned char *table136);
UNITLINK_API int KVONET_SetSessPortBind(const unsigned char *table136);
UNITLINK_API int KVONET_SetReconnNow();
UNITLINK_API int KVONET_SetSyncTime();
UNITLINK_API int KVONET_StartUploadVideo(int channel, int stream);
UNITLINK_API int KVONET_StopUploadVideo(int channel, int stream);
UNITLINK_API bool KVONET_IsRunningNormal();
UNITLINK_API void KVONET_SetSyncSendAudio(bool on);
UNITLINK_API void KVONET_InitiativeUploadStatus();
UNITLINK_API int KVONET_TransparentInstruction(char *packet, int length);
UNITLINK_API void KVONET_JT808UploadTransInstruction(int user, KVO_JT808_UPLOAD callback);
UNITLINK_API void KVONET_JT808CheckOnline(int user, KVO_JT808_ONLINE callback);
UNITLINK_API void KVONET_SetAVDirectConnectDiffBuffer(bool on);
UNITLINK_API void KVONET_SetIsLoginSvr(bool on);
UNITLINK_API void KVONET_SendDirectAlarmInfo(_tagKVOAlarmInfo *alarm);
UNITLINK_API void KVONET_SetServerInfo(const char *address, int port);
UNITLINK_API void KVONET_SetMediaIPSameAsLoginIP(bool on);
UNITLINK_API int KVONET_SetImsi(const char *imsi);
UNITLINK_API int KVONET_SetRealTimeMode(int mode);
UNITLINK_API int KVONET_SetUpStateInfoMode(int mode);
// The local service: the address its UDP and TCP sockets bind (before
// KVONET_StartWork; without one the service stays off), and optionally a
// broadcast address whose device searches it also answers.
UNITLINK_API int KVONET_SetListenAddress(const char *address, const char *broadcast);
// The folder under which download, playback and upload paths must resolve.
UNITLINK_API int KVONET_SetFileRoot(const char *folder);
UNITLINK_API kvo_uint64_t GetTimeNoRecvData();
UNITLINK_API int KVONET_AddAlarmInfo(_tagKVOAlarmInfo *alarm, char *guidOut);

// Test and simulation support: run the kit's clock faster than real time.
// Every tick, sleep and bounded wait of the kit follows the scale, so rules of
// seconds to minutes run in a fraction of the time.  scale >= 1; 1 is real time.
UNITLINK_API void KVONET_SetTimeScale(int scale);
// The kit's millisecond tick (32 bits, widened), as its timers see it.
UNITLINK_API kvo_uint64_t KVONET_GetTick();
}
