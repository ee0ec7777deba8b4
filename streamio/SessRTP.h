// The JT/T 1078 stream session: a media-server session that asks for the
// stream with one HTTP-style request line and feeds the received bytes to
// its JT/T 1078 parser, which hands frames to the IO object.
#pragma once

#include <string>

#include "streamio/MediaParseJT1078.h"
#include "streamio/SessConn.h"

namespace streamio {

class CSessRTP : public CSessConn, public CMediaParseRtp {
public:
    CSessRTP();
    ~CSessRTP() override;

    void OnRecvData(const char* data, int length, uint32_t value, const sockaddr_in* from) override;
    int SendEnd() override;  // nothing to send: 1
    int SendMediaReq() override;
    void OnBeforeOpen() override;

    void OnFrame(const char* frame, int length, uint32_t code, uint32_t stampLow, uint32_t stampHigh, int) override;
    bool IsRealAV() override;
    bool IsAudioListen() override;

    // The request line for the IO object (without the date line when `date` is null).
    static std::string BuildRequestLine(const char* path1, int number, int channel, int mode, const char* path2,
                                        const std::string& dateLine);
    // A path text as it may appear in the request line: only letters,
    // digits and "._-/" are kept.
    static std::string SafePathText(const char* text);

private:
    std::atomic<uint32_t> m_bFirstPacket{1};
    std::string m_lead;  // bytes before the first marker (at most 3 kept)
};

}  // namespace streamio
