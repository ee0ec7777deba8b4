#include "streamio/SessRTP.h"

#include <cstdio>
#include <cstring>

#include <ctime>
#include "streamio/IOBase.h"
#include "streamio/StreamLog.h"

namespace streamio {

namespace {

// "Date: %a, %b %d %Y %H:%M:%S GMT\r\n" of the current UTC time, with the
// English names whatever the process locale (a reentrant form: several
// sessions build their request lines on pool threads at once).
std::string HttpDateLine() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    tm t{};
    gmtime_r(&now, &t);
    char line[64];
    snprintf(line, sizeof(line), "Date: %s, %s %02d %04d %02d:%02d:%02d GMT\r\n", kDays[t.tm_wday % 7],
             kMonths[t.tm_mon % 12], t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return line;
}

}  // namespace

CSessRTP::CSessRTP() = default;
CSessRTP::~CSessRTP() = default;

std::string CSessRTP::SafePathText(const char* text) {
    std::string out;
    for (const char* p = text; p && *p; ++p) {
        const char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-' || c == '/')
            out += c;
    }
    return out;
}

std::string CSessRTP::BuildRequestLine(const char* path1, int number, int channel, int mode, const char* path2,
                                       const std::string& dateLine) {
    const std::string p1 = SafePathText(path1), p2 = SafePathText(path2);
    char line[512];
    snprintf(line, sizeof(line), "GET /%s.%d.%d.%d.%s HTTP/1.1 \r\n%sConnection:Keep-Alive\r\nVersion: QLVWeb6.14.0.1 20130731\r\n\r\n",
             p1.c_str(), number, channel + 1, mode, p2.c_str(), dateLine.c_str());
    return line;
}

int CSessRTP::SendMediaReq() {
    std::string line;
    {
        CAutoLock lk(m_ownerLock);
        if (!m_pOwner) return 0;
        int mode = 0;
        if (m_pOwner->GetReqKind() == 1 && m_pOwner->GetReqFlag1())
            mode = 2;
        else if (m_pOwner->GetReqKind() == 2)
            mode = 1;
        line = BuildRequestLine(m_pOwner->GetMediaPath1(), m_pOwner->GetMediaNumber(), m_pOwner->GetChannel(), mode,
                                m_pOwner->GetMediaPath2(), HttpDateLine());
    }
    if (!SendBytes(line.data(), static_cast<int>(line.size()))) return 0;  // the 15000 ms wait fails the session
    {
        CAutoLock lk(m_ownerLock);
        if (m_pOwner) m_pOwner->OnMessage(MSG_OK);
    }
    OnSessionReady();
    return 1;
}

int CSessRTP::SendEnd() { return 1; }

void CSessRTP::OnBeforeOpen() {
    ResetParser();
    m_lead.clear();
    m_bFirstPacket = 1;
}

void CSessRTP::OnRecvData(const char* data, int length, uint32_t, const sockaddr_in*) {
    if (!data || length <= 0) return;
    const auto* d = reinterpret_cast<const uint8_t*>(data);
    if (m_bFirstPacket.load()) {
        // Until the stream shows its first marker, bytes before it (a reply
        // header, noise) are dropped; packets behind it in the same piece are
        // kept, and a marker split over pieces is still found (the last 3
        // bytes wait for the next piece).
        m_lead.append(data, static_cast<size_t>(length));
        const auto* l = reinterpret_cast<const uint8_t*>(m_lead.data());
        int pos = 0;
        if (!JT1078_SearchMediaPackHead(l, static_cast<int>(m_lead.size()), &pos)) {
            if (m_lead.size() > 3) m_lead.erase(0, m_lead.size() - 3);
            return;
        }
        m_bFirstPacket = 0;
        std::string rest = m_lead.substr(static_cast<size_t>(pos));
        m_lead.clear();
        AddRecvBytes(static_cast<int>(rest.size()));
        Parse(reinterpret_cast<const uint8_t*>(rest.data()), static_cast<int>(rest.size()));
        return;
    }
    AddRecvBytes(length);
    Parse(d, length);
}

void CSessRTP::OnFrame(const char* frame, int length, uint32_t code, uint32_t stampLow, uint32_t stampHigh, int) {
    CAutoLock lk(m_ownerLock);
    if (m_pOwner) m_pOwner->OnMediaFrame(frame, length, static_cast<int>(code), stampLow, stampHigh);
}

bool CSessRTP::IsRealAV() {
    CAutoLock lk(m_ownerLock);
    return m_pOwner && m_pOwner->GetReqKind() == 1;
}

bool CSessRTP::IsAudioListen() {
    CAutoLock lk(m_ownerLock);
    return m_pOwner && m_pOwner->GetReqKind() == 2;
}

}  // namespace streamio
