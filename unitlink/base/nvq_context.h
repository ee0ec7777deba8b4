// What the kit's parts beyond the platform link need of the kit: the settings
// StartWork and the KVONET_ calls fill, the device program's adapter, the status
// block and the reply packet of the link's protocol, the link's login state and
// the upload completion it sends. The manager (link/nvq_link.h) is the kit's one
// context; it hands itself to the media sessions, the session registries, the local
// service, the server-requested uploads and push-to-talk when it builds them, so
// that none of them reaches for the manager. Any thread may call; the settings are
// written only while the kit does not work.
#pragma once

#include <cstdint>
#include <string>

#include "../unitlink.h"
#include "nvq_packet.h"

struct NvqSettings {
    bool bAuthenticated = false;
    char szIDNO[32] = {0};
    char szPassword[32] = {0};
    int nLoginType = 0;
    char szServer[256] = {0};  // a host name of up to 253 characters, or an IPv4 address
    int nServerPort = 0;
    char szDeviceName[32] = {0};
    int nNetworkType = 0;
    char szNetTextA[32] = {0};
    int nChnCount = 4;
    int nDevNo1 = 1, nDevNo2 = 0, nDevNo3 = 0;
    char szNetTextB[32] = {0};
    char szImsi[32] = {0};
    uint8_t ucRealTimeMode = 0;
    char szDeviceText[64] = {0};
    int nAudioType = 1, nAudio1 = 1, nAudio2 = 8000, nAudio3 = 16, nVideoCoder = 0;
    char szDataPath[256] = {0};
    int nStatusCacheCount = 2048;
    int nAlarmCacheCount = 2048;
    int nMicCount = 1;
    bool bAlarmPath = true, bSyncSendAudio = false, bAVDiffBuffer = false,
         bMediaIPSame = false, bOnlyMedia = false;
    uint8_t ucUpStateInfoMode = 0;
    uint16_t portBind[68] = {0};
};

class CNvqContext {
public:
    virtual ~CNvqContext() = default;
    virtual NvqSettings &Settings() = 0;
    // Whether the kit logs in to the servers (KVONET_ may switch it while the kit works).
    virtual bool LoginToServers() const = 0;
    // The device program's adapter; null before one is set.
    virtual CKVONetWork *Adapter() = 0;
    // The status block of every device message (begins and ends with ",").
    virtual std::string StatusBlock(bool offline) = 0;
    // The reply packet (message 100) to a command packet; empty when it does not fit.
    virtual std::string BuildReply(const char *command, const nvq::FieldList &fields, int result, const char *body,
                                   int bodyLen) = 0;
    virtual bool IsLoginSuc() = 0;
    // Asks the platform for the next server-requested upload (message 141); 0 when queued.
    virtual int SendReadUploadFile() = 0;
    virtual void SendUploadFileComplete(int fileId, int fileType, int result) = 0;
    // The platform announced an upload (command 590): the uploads ask for it.
    virtual void NotifyFileUpload() = 0;
};

// The kit's context (the manager). The session registries and push-to-talk,
// which live as long as the library, take it once when they are built; every
// media session gets it from the part that creates it.
CNvqContext &NvqKitContext();
