// The process-wide library state: the login session, the directory server,
// the decoder argument, the connection objects waiting to be deleted, and the
// live-view transmitters that several host views share. The task pool runs
// it to purge released connection objects every 5000 ms.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <string>

#include "streamio/IOCRSock.h"
#include "taskbench/taskbench.h"

namespace streamio {

class CIRPTransmit;

class CGlobal : public CTaskbenchThreadBase {
public:
    CGlobal();
    ~CGlobal() override;

    int RunOnce() override;

    void SetSession(const char* session);
    // Copies the session text (terminated) into out[size].
    void CopySession(char* out, size_t size);
    void SetDirSvr(const char* addr, uint16_t port);
    // Copies the directory server's address text (terminated) into out[size].
    void CopyDirSvrText(char* out, size_t size);
    uint16_t DirSvrPort();
    void ResolveDirSvr();
    sockaddr_in GetDirSvrAddr();
    int AddToPool();
    int RemoveFromPool();
    void AddSock(CIOCRSock* sock);
    // Objects still held in the connection set.
    size_t SockCount();
    // Deletes every released object at once (the run step does it every 5000 ms).
    void PurgeNow();

    CIRPTransmit* AddLiveTransmitter(const char* devIdno, int streamType);
    void ReleaseLiveTransmitter(CIRPTransmit* transmitter, int streamType);
    static std::string MakeLiveKey(const char* devIdno, int streamType);
    size_t LiveCount();

    void SetDecoderArg(int32_t v) { m_nDecoderArg = v; }
    int32_t GetDecoderArg() const { return m_nDecoderArg; }
    void* GetPoolHandle() const { return m_hPool; }
    void SetPoolHandle(void* h) { m_hPool = h; }

private:
    void Purge();

    char m_szSession[40] = {};
    CMutexLock m_dirLock;
    char m_szDirSvr[80] = {};
    uint16_t m_wDirPort = 0;
    sockaddr_in m_dirAddr{};
    int32_t m_nDecoderArg = 0;
    uint32_t m_bInPool = 0;
    CMutexLock m_connLock;
    std::map<CIOCRSock*, CIOCRSock*> m_socks;
    uint32_t m_dwLastPurge = 0;
    CMutexLock m_liveLock;
    std::map<std::string, CIRPTransmit*> m_live;
    void* m_hPool = nullptr;  // the task pool; non-null while initialised
};

// The library state, made on first use.
CGlobal* GetCGlobal();
// Deletes the library state (library unload).
void ReleaseCGlobal();

}  // namespace streamio
