// libFuzzer entry point over the push-to-talk readers: the "%%dc" notice
// reader with every notice handler of the link (adapter calls, length fields,
// the receive audio ring), and the HTTP reply reader fed in pieces.
//
// Input: first byte selects the reader (even: notice, odd: HTTP); for HTTP
// the second byte is the piece size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ptt/pwk.h"

namespace {
// An adapter that reads every byte it is handed.
class Reader : public CKVOPttWork {
public:
    unsigned sum = 0;
    void Eat(const char *p, int n) {
        for (int i = 0; i < n; ++i) sum += uint8_t(p[i]);
    }
    void DoRecvAudio(int, int, int, const char *d, int len, kvo_uint64_t) override { Eat(d, len); }
    void DoUpdateGroupInfo(int, const char *b, const char *c) override {
        Eat(b, int(strlen(b)));
        Eat(c, int(strlen(c)));
    }
    void DoTts(int, int, int, int, const char *t) override { Eat(t, int(strlen(t))); }
    void DoFile(const struct tm *, int, int, int, int, int, const char *t) override { Eat(t, int(strlen(t))); }
};

void Check(bool ok) {
    if (!ok) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const char *p = reinterpret_cast<const char *>(data + 1);
    size_t n = size - 1;
    if ((data[0] & 1) == 0) {
        PwkNotice notice;
        if (PwkReadNotice(p, int(n), notice)) {
            Check(notice.start >= 0 && notice.end < int(n) && p[notice.end] == '#');
            for (size_t i = 0; i < notice.fields.size(); ++i) {
                Check(notice.fields[i].first >= notice.start && notice.fields[i].second < notice.end);
                const char *q = nullptr;
                int len = atoi(nvq::FieldText(p, notice.fields, i).c_str());
                if (PwkLengthField(p, notice, i, len, 1 << 20, q)) Check(q >= p && q + len <= p + notice.end);
            }
        }
        // The link's notice handlers, with the talk state on so that audio
        // reaches the ring.
        static Reader adapter;
        CPwkManager &mgr = CPwkManager::Instance();
        mgr.SetAdapter(&adapter);
        std::unique_ptr<CPwkLogin> link(new CPwkLogin(&mgr));
        std::string talkOn = "%%dc0034,1,C851,,,240101 000000,1,2,1,0,0,#";
        link->HandlePacket(talkOn.data(), int(talkOn.size()));
        link->HandlePacket(p, int(n));
        link->HandlePacket(p, int(n));   // the same again: a duplicate
        link->RecvRing().CheckRecv();
        link->RecvRing().PlayPendingAndReset();
        return 0;
    }
    size_t piece = n ? size_t(uint8_t(p[0]) % 64 + 1) : 1;
    CPwkHttpReply r;
    for (size_t o = 1; o < n; o += piece) {
        if (!r.Feed(p + o, std::min(piece, n - o))) break;
    }
    r.PeerClosed();
    if (r.Finished() && r.BodyMode() == CPwkHttpReply::kLength) Check(r.Body().size() <= n);
    Check(r.Body().size() <= CPwkHttpReply::kMaxBody);
    return 0;
}
