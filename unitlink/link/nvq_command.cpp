// The command table: argument parsing and the one handler of each command,
// for the platform link's command worker and for the local service.
#include "nvq_command.h"

#include <cstring>

#include "../session/nvq_session.h"
#include "../session/nvq_sess_file.h"
#include "nvq_link.h"

namespace nvq {

// Fills the numbered slots of `a` by a layout private to each command, so a handler must read the
// slots its case sets here. False means only that the command has no case; a request with too few
// fields, or with data that could not be cut out, still returns true and is told apart by `enough`
// and `refused`, which the handler has to test before using the slots.
bool ParseCommandArgs(const char *p, const FieldList &f, int command, CommandArgs &a) {
    // The caller's object is reset first, so no argument of an earlier command survives, even when
    // the command has no case.
    a = CommandArgs();
    const size_t n = f.size();
    auto num = [&](size_t i) { return FieldInt(p, f, i); };
    auto txt = [&](size_t i) { return FieldText(p, f, i); };
    switch (command) {
    case 150:
        a.enough = n >= 8;
        a.n[0] = num(5);
        a.t[0] = txt(6);   // the user; the password (field 7) is never kept
        return true;
    case 151: {
        a.enough = n >= 7;
        // This return has to come before `f[6]` is indexed below.
        if (!a.enough) return true;
        a.n[0] = num(5);
        // The text is cut by its declared length in field 5, not by the next separator, so it may
        // hold commas itself.
        if (!RawField(p, f, 6, a.n[0], kMaxTtsText, a.data)) {
            a.refused = true;
            return true;
        }
        // The fields between the end of the text and the "#".
        int from = f[6].first + a.n[0];
        // The second index of a field is its last character, so one past the last field is the
        // closing mark.
        int hash = f.back().second + 1;
        // Commas inside the text would shift the field numbers of `f`, so the rest is split afresh
        // from the end of the text. With the text starting at 40 and a length of 5, `from` is 45;
        // a comma there starts the optional part, and splitting begins at 46.
        if (from < hash && p[from] == ',') {
            FieldList sub;
            SplitFields(p, from + 1, hash, sub);
            // Both numbers must be present, or `extra` is left unset and DoSendText keeps the
            // voice parameters at 0, 0.
            if (sub.size() >= 2) {
                a.extra = true;
                a.n[1] = FieldInt(p, sub, 0);
                a.n[2] = FieldInt(p, sub, 1);
            }
        }
        return true;
    }
    case 152:
        // With `enough` always true, DoUpgrade makes no test of its own and passes on whatever the
        // field readers give.
        a.enough = true;
        a.t[0] = txt(5);
        a.n[0] = num(6);
        a.t[1] = txt(8);
        a.n[1] = num(9);
        a.t[2] = txt(12);
        return true;
    case 505:
        a.enough = n >= 9;
        a.n[0] = num(7);
        return true;
    // The slots do not follow the field order: text 0 is field 1, text 1 is field 5, numbers 0 to
    // 3 are fields 6 to 9, text 2 is field 10 and number 4 is field 11. DoRealAudio depends on
    // this arrangement.
    case 508:
    case 550:
    case 551:
        a.enough = true;
        a.t[0] = txt(1);
        a.t[1] = txt(5);
        for (int k = 0; k < 4; ++k) a.n[k] = num(size_t(6 + k));
        a.t[2] = txt(10);
        a.n[4] = num(11);
        return true;
    case 510:
        a.enough = true;
        a.t[0] = txt(5);
        a.n[0] = num(6);
        a.t[1] = txt(7);
        a.n[1] = num(8);
        return true;
    case 511:
        a.enough = true;
        // Twelve numbers come from fields 5 to 16: the channel, nine values, then the two that
        // DoSetMotionParam stores in `ucValue` and `nValue`.
        for (int k = 0; k < 12; ++k) a.n[k] = num(size_t(5 + k));
        return true;
    case 512:
    case 723:
    case 1112:
        // The three commands share one slot but not one rule: 512 is accepted however few fields
        // it has, the other two need field 5 to exist.
        a.enough = command == 512 ? true : n >= 6;
        a.n[0] = num(5);
        return true;
    case 515:
        a.enough = n >= 6;
        a.n[0] = num(5);
        return true;
    case 516:
    case 517:
        a.enough = n >= 8;
        if (!a.enough) return true;
        a.n[0] = num(5);
        a.n[1] = num(6);
        // Field 6 gives the length of the raw data that starts at field 7. Both handlers copy the
        // result into a configuration record, so the limit given here must not exceed what that
        // record holds.
        if (!RawField(p, f, 7, a.n[1], kMaxConfigData, a.data)) a.refused = true;
        return true;
    case 520:
        a.enough = true;
        a.t[0] = txt(5);
        a.n[0] = num(6);
        a.t[1] = txt(8);
        a.n[1] = num(9);
        return true;
    case 521:
        a.enough = true;
        a.t[0] = txt(5);
        a.t[1] = txt(6);
        a.n[0] = num(7);
        return true;
    // Command 600 carries its bytes as pairs of hex digits and 620 carries them raw, but both fill
    // the same slots, which lets DoTransparentSerial serve the two.
    case 600: {
        a.enough = n >= 9;
        if (!a.enough) return true;
        a.n[0] = num(5);
        a.n[1] = num(6);
        a.n[2] = num(7);
        std::string hex;
        // The declared length counts hex digits, hence a limit of twice the byte limit; the
        // product is taken as `long long`.
        if (!RawField(p, f, 8, a.n[2], 2LL * kMaxTransparent, hex)) {
            a.refused = true;
            return true;
        }
        // An odd last digit is dropped: five digits give 5 / 2 = 2 bytes, and the loop stops at k
        // = 4 because k + 1 is no longer below 5.
        a.data.resize(hex.size() / 2);
        for (size_t k = 0; k + 1 < hex.size(); k += 2) a.data[k / 2] = char(HexPairToByte(hex[k], hex[k + 1]));
        return true;
    }
    case 620:
        a.enough = n >= 9;
        if (!a.enough) return true;
        a.n[0] = num(5);
        a.n[1] = num(6);
        a.n[2] = num(7);
        if (!RawField(p, f, 8, a.n[2], kMaxTransparent, a.data)) a.refused = true;
        return true;
    case 701:
    case 710:
    case 704:
        // StartLinkSession is where this minimum is applied, through ShortRequest; the session
        // order itself is read by CNvqSessFactory::Read.
        a.enough = n >= 12;
        a.t[0] = txt(5);
        return true;
    case 708:
        a.enough = n >= 9;
        a.t[0] = txt(5);
        return true;
    case 702:
    case 703:
    case 706:
        a.enough = true;
        a.t[0] = txt(5);
        return true;
    case 722:
        a.enough = n >= 11;
        // Number 0 is the channel and numbers 1 to 5 are the colour values, from fields 5 to 10,
        // which is why eleven fields are required.
        for (int k = 0; k < 6; ++k) a.n[k] = num(size_t(5 + k));
        return true;
    case 1111:
        a.enough = n >= 9;
        for (int k = 0; k < 4; ++k) a.n[k] = num(size_t(5 + k));
        return true;
    case 588:
    case 590:
    case 7212:
        a.enough = true;
        return true;
    // Commands such as 589 or 721 end here: their handlers take no arguments or read the fields
    // themselves.
    default:
        return false;
    }
}

// ---------------------------------------------------------------- texts of the local requests

void ParseMac(const std::string &t, uint8_t mac[6]) {
    // The result is all or nothing: the output is zeroed first and written again only once six
    // valid parts are read. The caller gets no error, so a malformed text looks the same as an
    // address of zeros.
    memset(mac, 0, 6);
    std::vector<std::string> parts;
    SplitString(t, '-', parts);
    if (parts.size() != 6) return;
    uint8_t v[6];
    for (int i = 0; i < 6; ++i) {
        const std::string &p = parts[size_t(i)];
        // A part has one or two hex digits, which also keeps the value within a byte; "A" is
        // accepted as 10.
        if (p.empty() || p.size() > 2) return;
        unsigned x = 0;
        for (char c : p) {
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return;
            // Each digit shifts the value by one hex place: "1F" goes from 1 to 1 * 16 + 15 = 31.
            x = x * 16 + unsigned(d);
        }
        v[i] = uint8_t(x);
    }
    // The parts are gathered in `v` so that a bad later part cannot leave half an address in the
    // output.
    memcpy(mac, v, 6);
}

// Works as ParseMac does: four decimal parts, or four zero bytes for a text that breaks a rule.
void ParseIPv4(const std::string &t, uint8_t ip[4]) {
    memset(ip, 0, 4);
    std::vector<std::string> parts;
    SplitString(t, '.', parts);
    if (parts.size() != 4) return;
    uint8_t v[4];
    for (int i = 0; i < 4; ++i) {
        const std::string &p = parts[size_t(i)];
        // Three digits at most keep `x` below 1000, so the sum cannot overflow before the range
        // test. Leading zeros are read as decimal: "010" is 10.
        if (p.empty() || p.size() > 3) return;
        int x = 0;
        for (char c : p) {
            if (c < '0' || c > '9') return;
            x = x * 10 + (c - '0');
        }
        if (x > 255) return;
        v[i] = uint8_t(x);
    }
    memcpy(ip, v, 4);
}

bool ConstantTimeEqual(const std::string &a, const std::string &b) {
    // Walks the longer text whole, whatever the first difference.
    size_t n = std::max(a.size(), b.size());
    // The lengths take part in the result, because the shorter text is padded with zeros below:
    // "ab" and "ab" followed by a zero byte differ only through 2 ^ 3 = 1.
    unsigned diff = unsigned(a.size() ^ b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? uint8_t(a[i]) : 0, y = i < b.size() ? uint8_t(b[i]) : 0;
        // Differences are gathered with OR and there is no early exit, so a bit once set stays set
        // and the number of rounds depends on the lengths alone.
        diff |= unsigned(x ^ y);
    }
    return diff == 0;
}

}  // namespace nvq

// ---------------------------------------------------------------- replies

namespace nvq {

// Flag 1 gives the body ",1,,". The longest int takes 11 characters, so the 32-byte buffer cannot
// be outgrown.
void CReplyAdapter::ReplyFlag(int flag) {
    char b[32];
    snprintf(b, sizeof(b), ",%d,,", flag);
    Reply(b, int(strlen(b)));
}

}  // namespace nvq

// Builds the whole reply packet from the request's packet and fields and queues it on the owner.
// An empty result from BuildReply means that it does not fit; the reply is then dropped with a log
// line and the caller is not told.
void CNvqInstruction::Reply(const uint8_t *context, const char *packet, const nvq::FieldList &f, const char *body,
                            int length) {
    // Held over both building and queueing, so replies of this worker are handled one at a time.
    CKvoAutoLock lock(m_ReplyMutex);
    std::string r = m_pOwner->BuildReply(packet, f, 0, body, length);
    if (r.empty()) {
        KVO_WRN("CNvqInstruction::Reply() the reply does not fit a packet");
        return;
    }
    m_pOwner->QueueReply(context, r);
}

namespace {

// The platform link's reply: message 100, queued on the link with the
// command's context.
class CLinkReply : public nvq::CReplyAdapter {
public:
    // Keeps only pointers and references to the request, so the object must not outlive the call
    // that made it; DoOtherCommand holds it on its stack while the handler runs.
    CLinkReply(CNvqInstruction &worker, const uint8_t *context, const char *packet, const nvq::FieldList &f)
        : m_worker(worker), m_context(context), m_packet(packet), m_f(f) {}
    // This answer picks the link's side of the table in CNvqCommands::Run, and the link's log
    // texts and checks in the handlers.
    bool Local() const override { return false; }
    void Reply(const char *body, int length) override { m_worker.QueueCommandReply(m_context, m_packet, m_f, body, length); }
    void StartSession(nvq::CommandCall &c, const nvq::SessionOrder &order, bool readOk) override {
        CNvqCommands::StartLinkSession(c, order, readOk);
    }

private:
    CNvqInstruction &m_worker;
    const uint8_t *m_context;
    const char *m_packet;
    const nvq::FieldList &m_f;
};

}  // namespace

// Wraps the request and its way of replying in a CommandCall and lets the table pick the handler.
// False means that no handler ran, and in that case nothing has been replied.
bool CNvqInstruction::DoOtherCommand(int command, const char *packet, const nvq::FieldList &f,
                                     const uint8_t *ctx) {
    CLinkReply reply(*this, ctx, packet, f);
    nvq::CommandCall call{m_pOwner->Kit(), command, packet, f, reply, nullptr};
    return CNvqCommands::Run(call);
}

void CNvqInstruction::QueueCommandReply(const uint8_t *context, const char *packet, const nvq::FieldList &f,
                                        const char *body, int length) {
    Reply(context, packet, f, body, length);
}

// ---------------------------------------------------------------- handlers

namespace {
using nvqs::Fmt;
std::string Ip(const uint8_t *p) { return Fmt("%d.%d.%d.%d", p[0], p[1], p[2], p[3]); }
std::string Text(const uint8_t *p, size_t n) {
    // Stops at the first zero or after `n` bytes, so a fixed-width field that is filled to its end
    // needs no terminator.
    size_t k = 0;
    while (k < n && p[k]) ++k;
    return std::string(reinterpret_cast<const char *>(p), k);
}
// The low byte comes first: the bytes 34 12 (hex) give 1234 (hex).
uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

// The log texts keep the names they have always had: the link's command worker
// (CNvqInstruction) or the local service (CNvqService), after the side that asked.
const char *Who(const nvq::CommandCall &c) { return c.reply.Local() ? "CNvqService" : "CNvqInstruction"; }

// A request with too few fields gets the flag 0.
bool ShortRequest(nvq::CommandCall &c, const nvq::CommandArgs &a) {
    // True means that the reply has already been sent, so the caller must return without replying
    // again.
    if (a.enough) return false;
    c.reply.ReplyFlag(0);
    return true;
}

// Reads the command's arguments; every handler of the table calls it first.
nvq::CommandArgs Args(const nvq::CommandCall &c) {
    nvq::CommandArgs a;
    // The return value can be ignored: for a command without a case the arguments simply stay in
    // their reset state.
    nvq::ParseCommandArgs(c.packet, c.f, c.command, a);
    return a;
}
}  // namespace

// Runs in a fixed order: field count, password for a local request, log switch, then the adapter.
// A refused local request returns before anything is changed.
void CNvqCommands::DoSendCtrl(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    const bool local = c.reply.Local();
    if (!a.enough) {
        // Only the local side is answered when fields are missing; on the link such a request ends
        // silently.
        if (local) c.reply.Reply(",0,,", 4);
        return;
    }
    int type = a.n[0];
    if (local) {
        // The control runs only with the device's password; without a
        // password set, no local control runs.
        const NvqSettings &s = c.kit.Settings();
        // The password is read straight from field 7, as ParseCommandArgs does not store it. The
        // test for a set password comes first, since otherwise an empty field would match an empty
        // setting.
        bool accepted = s.szPassword[0] && nvq::ConstantTimeEqual(nvq::FieldText(c.packet, c.f, 7), s.szPassword);
        if (!accepted) {
            KVO_WRN("%s::DoSendCtrl() refused: nCtrlType:%d, user:%s", Who(c), type, a.t[0].c_str());
            c.reply.Reply(",0,,", 4);
            return;
        }
    }
    // The low byte selects the log switch and the bits from 16 up give its direction: 13 turns the
    // log off, 65549 (0x1000D) has the same low byte and turns it on. A negative value counts as
    // off on the link, but as on for a local request, where the shift is unsigned.
    if ((type & 0xFF) == 13) {
        // A remote switch of the log: logged at WRN so that it is visible.
        bool off = local ? (unsigned(type) >> 16) == 0 : type < 0x10000;
        if (off) {
            // Logged before the outputs are taken away; after the next line this message would
            // have nowhere to go.
            KVO_WRN("%s::DoSendCtrl() Close Write Log", Who(c));
            CKvoLog::Instance().SetLevelAndOutputs(KVO_LOG_DBG, 0);
        } else {
            // The file output is enabled before the message, so that the message itself lands in
            // the file.
            CKvoLog::Instance().SetLevelAndOutputs(KVO_LOG_INF, KVO_LOG_FILE);
            KVO_WRN("%s::DoSendCtrl() Set Write Log", Who(c));
        }
    }
    CKVONetWork *ad = c.kit.Adapter();
    // The adapter receives every accepted control, the log switch included, and its answer alone
    // decides the flag; without an adapter the flag is 0.
    bool r = ad ? ad->DoControl(type) : false;
    KVO_INF("%s::DoSendCtrl() nCtrlType:%d, user:%s", Who(c), type, a.t[0].c_str());
    c.reply.ReplyFlag(r ? 1 : 0);
}

void CNvqCommands::DoSendText(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    // A request with too few fields gets no reply here, unlike one whose text was refused.
    if (!a.enough) return;
    if (a.refused) {
        KVO_WRN("CNvqInstruction::DoSendText() text length %d does not fit the packet", a.n[0]);
        c.reply.ReplyFlag(0);
        return;
    }
    bool r = false;
    if (CKVONetWork *ad = c.kit.Adapter()) {
        // Reset for each text, so that parameters sent with an earlier one do not carry over when
        // this one brings none.
        ad->SetTtsParam(0, 0);
        if (a.extra) {
            KVO_INF("CNvqInstruction::DoSendText() nFlag:%d, nParam:%d", a.n[1], a.n[2]);
            ad->SetTtsParam(a.n[1], a.n[2]);
        }
        // Passed as a C string, so a zero byte inside the text would end it there.
        r = ad->DoTtsVoice(a.data.c_str());
    }
    KVO_INF("CNvqInstruction::DoSendText() nLen:%d, strText: %s ", a.n[0], a.data.c_str());
    c.reply.ReplyFlag(r ? 1 : 0);
}

// Common reply of the commands that report a code: success with code 0 gives ",1,0,".
void CNvqCommands::ReplyOkCode(nvq::CommandCall &c, bool ok, int code) {
    char b[64];
    snprintf(b, sizeof(b), ",%d,%d,", ok ? 1 : 0, code);
    c.reply.Reply(b, int(strlen(b)));
}

void CNvqCommands::DoUpgrade(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    KVO_INF("CNvqInstruction::DoUpgrade() Length:%d, Version:%s", a.n[0], a.t[2].c_str());
    int code = 0;
    // The numbers go in the reverse of their slot order: number 1 (field 9) comes before number 0
    // (field 6), which is the length.
    bool ok = CNvqFileSessMgr::Instance().StartUpgrade(a.t[0].c_str(), a.t[1].c_str(), a.n[1], a.n[0],
                                                       a.t[2].c_str(), code);
    ReplyOkCode(c, ok, code);
}

void CNvqCommands::DoSetPositionInterval(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    if (!a.enough) return;
    KVO_INF("CNvqInstruction::DoSetPositionInterval() nTime: %d ", a.n[0]);
    if (CKVONetWork *ad = c.kit.Adapter()) {
        ad->SetGpsInterval(a.n[0]);
        ad->DoSetGpsInterval(a.n[0]);
    }
    // The flag does not depend on the adapter: 1 is sent also when there is none.
    c.reply.ReplyFlag(1);
}

void CNvqCommands::DoStartSession(nvq::CommandCall &c) {
    nvq::SessionOrder order;
    // A failed read is not answered here but handed on, because the answer depends on the side and
    // the command.
    bool readOk = CNvqSessFactory::Read(c.packet, c.f, c.command, c.reply.Local(), order);
    c.reply.StartSession(c, order, readOk);
}

// The link's half of DoStartSession. Commands 508 and 550 go to the live session manager and are
// answered in their own form; the others go to the file session manager and are answered through
// ReplyOkCode.
void CNvqCommands::StartLinkSession(nvq::CommandCall &c, const nvq::SessionOrder &o, bool readOk) {
    int code = 0;
    bool ok = false;
    // This branch comes before the test of `readOk` and returns, so for these two commands a
    // failed read is not looked at.
    if (c.command == 508 || c.command == 550) {
        CNvqSessMgr &sess = CNvqSessMgr::Instance();
        if (c.command == 508) ok = o.start ? sess.StartRealAV(o, code) : sess.StopRealAV(o.channel, o.stream, code);
        else ok = o.start ? sess.StartTalkback(o, code) : sess.StopTalkback(o.channel, code);
        char b[64];
        // The second number tells the client which request is answered, start or stop: a refused
        // stop with code 3 gives ",0,0,,3".
        snprintf(b, sizeof(b), ",%d,%d,,%d", ok ? 1 : 0, o.start ? 1 : 0, code);
        c.reply.Reply(b, int(strlen(b)));
        return;
    }
    if (c.command == 701 || c.command == 704 || c.command == 710) {
        // Tested before `readOk`, so a short request is answered with the plain flag 0 and not
        // with code 4 below.
        if (ShortRequest(c, Args(c))) return;
    }
    if (!readOk) {
        KVO_WRN("CNvqInstruction::DoTranQuery() text length %d refused", nvq::FieldInt(c.packet, c.f, 9));
        ReplyOkCode(c, false, 4);
        return;
    }
    ok = CNvqFileSessMgr::Instance().StartCommandSession(o, code);
    ReplyOkCode(c, ok, code);
}

void CNvqCommands::DoRealAudio(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    CNvqSessMgr &sess = CNvqSessMgr::Instance();
    char b[256];
    // A positive number starts the audio; zero or a negative one stops it.
    bool start = a.n[0] > 0;
    int code = 0;
    // These pointers lead into `a`, which must stay alive and unchanged until the session call has
    // returned.
    const char *key = a.t[1].c_str(), *text2 = a.t[0].c_str(), *server = a.t[2].c_str();
    int ch = a.n[1], port = a.n[4];
    // Only the value 2 selects the other source; every other number counts as the camera.
    bool camera = a.n[2] != 2;
    bool ok = start ? sess.StartRealAudio(key, text2, server, port, ch, camera, code)
                    : sess.StopRealAudio(ch, camera, code);
    // Has one comma fewer before the code than the reply to 508 and 550, so the two formats cannot
    // be merged.
    snprintf(b, sizeof(b), ",%d,%d,%d", ok ? 1 : 0, start ? 1 : 0, code);
    c.reply.Reply(b, int(strlen(b)));
}

void CNvqCommands::DoSetMotionParam(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    int ch = a.n[0];
    // The flag reports this range test only: a valid channel is answered with 1 even when no
    // adapter is there to take the values.
    bool valid = ch >= 0 && ch <= 15;
    CKVONetWork *ad = c.kit.Adapter();
    if (valid && ad) {
        _tagKVOMotionParam m;
        memset(&m, 0, sizeof(m));
        for (int k = 0; k < 9; ++k) m.v[k] = a.n[1 + k];
        // Only the low eight bits are kept: 300 is stored as 44.
        m.ucValue = uint8_t(a.n[10]);
        m.nValue = a.n[11];
        ad->DoSetMotionParam(ch, &m);
    }
    c.reply.ReplyFlag(valid ? 1 : 0);
}

void CNvqCommands::DoGetMotionParam(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    // Only a channel above 15 is refused; the adapter reads any other one
    // into a record of its own here.
    int ch = a.n[0];
    if (ch > 15) {
        c.reply.ReplyFlag(0);
        return;
    }
    _tagKVOMotionParam m;
    // Zeroed so that the reply has defined numbers when there is no adapter or it fills in
    // nothing.
    memset(&m, 0, sizeof(m));
    if (CKVONetWork *ad = c.kit.Adapter()) ad->DoReadMotionParam(ch, &m);
    std::string body = ",1";
    for (int k = 0; k < 9; ++k) body += "," + std::to_string(m.v[k]);
    body += "," + std::to_string(int(m.ucValue)) + "," + std::to_string(m.nValue) + ",";
    c.reply.Reply(body.data(), int(body.size()));
}

void CNvqCommands::DoGetConfig(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    if (ShortRequest(c, a)) return;
    CKVONetWork *ad = c.kit.Adapter();
    // Owned here and freed on the last line, which all paths below reach; an early return added in
    // between would leak it.
    _tagKVOConfigData_S *cfg = new _tagKVOConfigData_S();
    bool r = ad && ad->DoGetConfig(a.n[0], cfg);
    int len = cfg->nLength;
    // The length comes from the adapter and is about to be used to read from `data`, so one out of
    // range is turned into a failure first.
    if (r && (len < 0 || len > nvq::kMaxConfigData)) {
        KVO_WRN("CNvqInstruction::DoGetConfig() length %d out of range", len);
        r = false;
    }
    if (r) {
        KVO_INF("CNvqInstruction::DoGetConfig() Suc! Type:%d, nLength:%d", a.n[0], len);
        // The length precedes the data because the data is raw and may hold commas or zeros; it is
        // also why the size is passed on, not strlen. Three bytes "abc" give ",1,3,abc".
        std::string body = ",1," + std::to_string(len) + ",";
        body.append(reinterpret_cast<const char *>(cfg->data), size_t(len));
        c.reply.Reply(body.data(), int(body.size()));
    } else {
        KVO_INF("CNvqInstruction::DoGetConfig() Failed");
        c.reply.ReplyFlag(0);
    }
    delete cfg;
}

void CNvqCommands::DoSetConfig(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    // Both cases must leave before the copy below: `a.data` is only meaningful when the data was
    // cut out in full.
    if (!a.enough || a.refused) {
        if (a.refused) KVO_WRN("CNvqInstruction::DoSetConfig() data length %d refused", a.n[1]);
        c.reply.ReplyFlag(0);
        return;
    }
    CKVONetWork *ad = c.kit.Adapter();
    _tagKVOConfigData_S *in = new _tagKVOConfigData_S();
    // Taken from the bytes actually held, not from the number in the request.
    in->nLength = int(a.data.size());
    memcpy(in->data, a.data.data(), a.data.size());
    bool r = ad && ad->DoSetConfig(a.n[0], in);
    if (r)
        KVO_INF("CNvqInstruction::DoSetConfig() Suc! Type:%d, nLength:%d, %d,%d,%d", a.n[0], in->nLength, in->data[0],
                in->data[1], in->data[2]);
    else
        KVO_INF("CNvqInstruction::DoSetConfig() Failed");
    c.reply.ReplyFlag(r ? 1 : 0);
    delete in;
}

void CNvqCommands::DoTransparentConfig(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    if (!a.enough || a.refused) {
        if (a.refused && !c.reply.Local()) KVO_WRN("CNvqInstruction::DoSetConfig() data length %d refused", a.n[1]);
        c.reply.ReplyFlag(0);
        return;
    }
    CKVONetWork *ad = c.kit.Adapter();
    _tagKVOConfigData_S *in = new _tagKVOConfigData_S(), *out = new _tagKVOConfigData_S();
    in->nLength = int(a.data.size());
    memcpy(in->data, a.data.data(), a.data.size());
    bool r = ad && ad->DoTransparentConfig(a.n[0], in, out);
    int len = out->nLength;
    // The adapter's length is checked before it is used to read `out`, as in DoGetConfig, but here
    // without a log line.
    if (r && (len < 0 || len > nvq::kMaxConfigData)) r = false;
    if (!r) {
        if (!c.reply.Local()) KVO_INF("CNvqInstruction::DoTransparentConfig() Failed");
        c.reply.ReplyFlag(0);
    } else {
        std::string body = ",1," + std::to_string(len) + ",";
        body.append(reinterpret_cast<const char *>(out->data), size_t(len));
        c.reply.Reply(body.data(), int(body.size()));
    }
    // Success and failure meet here, so both records are freed once on either path.
    delete out;
    delete in;
}

// Serves 520, 521 and, as the remaining case, 706. The fields are read directly, since
// ParseCommandArgs keeps only part of what 706 needs.
void CNvqCommands::DoFileSession(nvq::CommandCall &c) {
    CNvqFileSessMgr &fm = CNvqFileSessMgr::Instance();
    const char *packet = c.packet;
    const nvq::FieldList &f = c.f;
    auto txt = [&](size_t i) { return nvq::FieldText(packet, f, i); };
    auto num = [&](size_t i) { return nvq::FieldInt(packet, f, i); };
    std::string key = txt(5);
    int code = 0;
    bool ok = false;
    // The texts made by `txt` inside the calls live only until the call ends, so their pointers
    // hold no longer than that.
    if (c.command == 520) ok = fm.StartSetParams(key.c_str(), txt(8).c_str(), num(9), num(6), code);
    else if (c.command == 521) ok = fm.StartGetParams(key.c_str(), txt(6).c_str(), num(7), code);
    else {
        KVO_INF("CNvqInstruction::DoUploadFile() Length:%d, nFileType:%d, file:%s", num(6), num(11), txt(10).c_str());
        ok = fm.StartUploadFile(key.c_str(), txt(8).c_str(), num(9), txt(7).c_str(), num(11), txt(10).c_str(), code);
    }
    ReplyOkCode(c, ok, code);
}

void CNvqCommands::DoTransparentPort(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    if (ShortRequest(c, a)) return;
    int code = 0;
    // ShortRequest has made sure of nine fields, so fields 6 to 8, read here outside the slots,
    // exist.
    bool ok = CNvqFileSessMgr::Instance().StartTransparentPort(a.t[0].c_str(), nvq::FieldText(c.packet, c.f, 6).c_str(),
                                                               nvq::FieldInt(c.packet, c.f, 7),
                                                               nvq::FieldInt(c.packet, c.f, 8), code);
    ReplyOkCode(c, ok, code);
}

void CNvqCommands::DoHardwareStatus(nvq::CommandCall &c) {
    std::string body = CNvqInstruction::BuildHardwareStatus(c.kit);
    c.reply.Reply(body.data(), int(body.size()));
}

void CNvqCommands::DoNotifyFileUpload(nvq::CommandCall &c) {
    KVO_INF("CNvqInstruction::DoNotifyFileUpload()");
    c.kit.NotifyFileUpload();
    c.reply.ReplyFlag(1);
}

void CNvqCommands::DoTransparentSerial(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    if (!a.enough || a.refused) {
        if (a.refused && !c.reply.Local())
            KVO_WRN("CNvqInstruction::%s() length %d refused",
                    c.command == 600 ? "DoTransparentSerial" : "DoTransparentSerialEx", a.n[2]);
        c.reply.ReplyFlag(0);
        return;
    }
    if (c.command == 600)
        KVO_INF("CNvqInstruction::DoTransparentSerial(1) length: %d nSequence:%d", a.n[2], a.n[0]);
    else
        KVO_INF("%s::DoTransparentSerialEx(1) length: %d nSequence:%d, type:%d", Who(c), a.n[2], a.n[0], a.n[1]);
    // The size passed is the count of bytes after decoding; for 600 that is half of the digit
    // count written to the log.
    if (CKVONetWork *ad = c.kit.Adapter())
        ad->DoRecvTransparentSerial(a.n[1], reinterpret_cast<const unsigned char *>(a.data.data()),
                                    int(a.data.size()));
    c.reply.ReplyFlag(1);
}

void CNvqCommands::DoSetVideoColor(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    if (!a.enough) return;
    KVO_INF("CNvqInstruction::DoSetVideoColor() nChn: %d, %d,%d,%d,%d", a.n[0], a.n[1], a.n[2], a.n[3], a.n[4]);
    _tagKVOVideoColor col;
    // Number 0 is the channel, so the colours start at number 1.
    for (int k = 0; k < 5; ++k) col.v[k] = a.n[1 + k];
    CKVONetWork *ad = c.kit.Adapter();
    bool r = ad && ad->DoSetVideoColor(a.n[0], &col);
    c.reply.ReplyFlag(r ? 1 : 0);
}

void CNvqCommands::DoGetVideoColor(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    if (!a.enough) return;
    KVO_INF("CNvqInstruction::DoGetVideoColor() nChn: %d", a.n[0]);
    _tagKVOVideoColor col;
    // Without an adapter the reply is still ",1," followed by five zeros.
    memset(&col, 0, sizeof(col));
    if (CKVONetWork *ad = c.kit.Adapter()) ad->DoGetVideoColor(a.n[0], &col);
    char b[128];
    snprintf(b, sizeof(b), ",1,%d,%d,%d,%d,%d", col.v[0], col.v[1], col.v[2], col.v[3], col.v[4]);
    c.reply.Reply(b, int(strlen(b)));
}

// Sends no reply on either side, whether or not the request was complete.
void CNvqCommands::DoPtzControl(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    if (!a.enough) return;
    if (!c.reply.Local())
        KVO_INF("CNvqInstruction::DoPtzControl() nChn: %d , nCommand: %d, nSpeed: %d, nParam: %d", a.n[0], a.n[1],
                a.n[2], a.n[3]);
    if (CKVONetWork *ad = c.kit.Adapter()) ad->DoPtzContrl(a.n[0], a.n[1], a.n[2], a.n[3]);
}

void CNvqCommands::DoFreePresetGet(nvq::CommandCall &c) {
    nvq::CommandArgs a = Args(c);
    if (!a.enough) return;
    KVO_INF("CNvqInstruction::DoFreePresetGet() nChn: %d", a.n[0]);
    // Stays 0 when there is no adapter, and the reply is then ",1,0".
    int preset = 0;
    if (CKVONetWork *ad = c.kit.Adapter()) ad->DoFreePresetGet(a.n[0], preset);
    char b[64];
    snprintf(b, sizeof(b), ",1,%d", preset);
    c.reply.Reply(b, int(strlen(b)));
}

// The reply has an empty body: a null pointer together with length 0.
void CNvqCommands::DoAcknowledge(nvq::CommandCall &c) { c.reply.Reply(nullptr, 0); }

// Built from the settings alone; the adapter is not asked.
void CNvqCommands::DoDeviceStatus(nvq::CommandCall &c) {
    const NvqSettings &s = c.kit.Settings();
    std::string out = Fmt(",1,%d,%s,%d,%d,%d,%d,%s,%s,%s,%s,0,%d,", s.nNetworkType, s.szNetTextA, s.nAudioType,
                          s.nDevNo1, s.nDevNo2, s.nDevNo3, s.szNetTextB, s.szDeviceText, kKitVersion, s.szImsi,
                          s.nChnCount);
    KVO_INF("CNvqService::DoDeviceStatus() %s", out.c_str());
    c.reply.Reply(out.data(), int(out.size()));
}

void CNvqCommands::DoGetNetParam(nvq::CommandCall &c) {
    const NvqSettings &s = c.kit.Settings();
    // This buffer and the next are one byte longer than the size given to the adapter, and that
    // last byte is set to zero afterwards, so both end as strings even when filled completely.
    char ver[65] = {0};
    char names[257] = {0};
    _tagKVONetParam_S np;
    memset(&np, 0, sizeof(np));
    if (CKVONetWork *ad = c.kit.Adapter()) {
        ad->GetSoftwareVersion(ver, 64);
        ad->DoGetNetParam(np);
        ad->DoGetChannelName(names, 256);
    }
    ver[64] = 0;
    names[256] = 0;
    const uint8_t *b = np.bytes;
    int32_t n20;
    // Copied out, since a number at an offset inside a byte array cannot be relied on to be
    // aligned or read through an int pointer.
    memcpy(&n20, b + 20, 4);
    std::string mac = Fmt("%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    std::string out = Fmt(",1,%s,%d,%d,%d,%d,%d,%d,%s,", ver, s.nAudioType, s.nDevNo1, s.nDevNo2, s.nDevNo3,
                          s.nChnCount, s.nNetworkType, s.szNetTextA);
    // The record holds three IPv4 addresses at bytes 6, 10 and 14, after the six bytes of the
    // hardware address. DoSetNetParam writes the same offsets, so a change of layout must be made
    // in both.
    out += Ip(b + 6) + "," + Ip(b + 10) + "," + Ip(b + 14) + "," + mac + ",";
    out += Fmt("%d,%s,%d,%d,%d,%s,%s,,,,", n20, Text(b + 24, 64).c_str(), U16(b + 88), U16(b + 90), U16(b + 92),
               Text(b + 96, 128).c_str(), names);
    c.reply.Reply(out.data(), int(out.size()));
}

void CNvqCommands::DoSetNetParam(nvq::CommandCall &c) {
    // A client repeats its request on every address it tries: the same text
    // runs once.
    if (c.end < c.start) return;
    // `end` is the index of the last character, hence the + 1: from 10 to 14 there are five
    // characters.
    std::string text(c.packet + c.start, size_t(c.end - c.start + 1));
    if (c.lastNetText) {
        // A repeat ends without a reply. The text is remembered before the adapter is called, so a
        // repeat is skipped whatever came of the first run. Without a place to remember it, each
        // request runs.
        if (text == *c.lastNetText) return;
        *c.lastNetText = text;
    }
    auto txt = [&](size_t i) { return nvq::FieldText(c.packet, c.f, i); };
    auto num = [&](size_t i) { return nvq::FieldInt(c.packet, c.f, i); };
    uint8_t mac[6];
    _tagKVONetParam_S np;
    memset(&np, 0, sizeof(np));
    // Two hardware addresses are read: field 7 is handed to the adapter on its own, field 8
    // becomes the first six bytes of the record.
    nvq::ParseMac(txt(7), mac);
    nvq::ParseMac(txt(8), np.bytes);
    nvq::ParseIPv4(txt(10), np.bytes + 6);
    nvq::ParseIPv4(txt(11), np.bytes + 10);
    nvq::ParseIPv4(txt(12), np.bytes + 14);
    int32_t n13 = num(13);
    memcpy(np.bytes + 20, &n13, 4);
    // At most 63 characters go into the 64-byte field, so byte 87 stays zero from the memset and
    // ends the text.
    std::string t14 = txt(14).substr(0, 63);
    memcpy(np.bytes + 24, t14.data(), t14.size());
    // Cut to 16 bits, so 65537 would become 1.
    uint16_t a = uint16_t(num(15)), b = uint16_t(num(16));
    memcpy(np.bytes + 88, &a, 2);
    memcpy(np.bytes + 90, &b, 2);
    KVO_INF("CNvqService::DoSetNetParam()");
    if (CKVONetWork *ad = c.kit.Adapter()) ad->DoSetNetParam(mac, txt(9).c_str(), np);
    c.reply.Reply(",1,", 3);
}

void CNvqCommands::DoSetWifiParam(nvq::CommandCall &c) {
    auto txt = [&](size_t i) { return nvq::FieldText(c.packet, c.f, i); };
    // Field 7 must equal this device's own `szIDNO`; a request for another one, or with too few
    // fields, is dropped without a reply.
    if (c.f.size() < 10 || txt(7) != c.kit.Settings().szIDNO) return;
    KVO_INF("CNvqService::DoSetWifiParam()");
    if (CKVONetWork *ad = c.kit.Adapter()) ad->DoSetWifiParam(txt(5).c_str(), txt(6).c_str(), txt(8).c_str(), txt(9).c_str());
    c.reply.Reply(",1,,", 4);
}

void CNvqCommands::DoTestConnect(nvq::CommandCall &c) {
    KVO_INF("CNvqService::DoTestConnect()");
    c.reply.Reply(",1,,", 4);
}

// ---------------------------------------------------------------- the table

namespace {
// The sides are bits, so a row can allow one of them or both (1 | 2 = 3) and Run tests them with a
// single AND.
constexpr int kLink = 1, kLocal = 2, kBoth = kLink | kLocal;
struct Entry {
    int command;
    void (*handler)(nvq::CommandCall &);
    int sides;
};
// One row for each command, as Run stops at the first match. A new command whose handler uses Args
// also needs a case in ParseCommandArgs, or its arguments stay in their reset state.
const Entry kTable[] = {
    {150, &CNvqCommands::DoSendCtrl, kBoth},
    {151, &CNvqCommands::DoSendText, kLink},
    {152, &CNvqCommands::DoUpgrade, kLink},
    {505, &CNvqCommands::DoSetPositionInterval, kLink},
    {508, &CNvqCommands::DoStartSession, kBoth},
    {510, &CNvqCommands::DoStartSession, kBoth},
    {511, &CNvqCommands::DoSetMotionParam, kLink},
    {512, &CNvqCommands::DoGetMotionParam, kLink},
    {515, &CNvqCommands::DoGetConfig, kLink},
    {516, &CNvqCommands::DoSetConfig, kLink},
    {517, &CNvqCommands::DoTransparentConfig, kBoth},
    {520, &CNvqCommands::DoFileSession, kLink},
    {521, &CNvqCommands::DoFileSession, kLink},
    {550, &CNvqCommands::DoStartSession, kBoth},
    {551, &CNvqCommands::DoRealAudio, kLink},
    {588, &CNvqCommands::DoHardwareStatus, kLink},
    {589, &CNvqCommands::DoDeviceStatus, kLocal},
    {590, &CNvqCommands::DoNotifyFileUpload, kLink},
    {600, &CNvqCommands::DoTransparentSerial, kLink},
    {620, &CNvqCommands::DoTransparentSerial, kBoth},
    {701, &CNvqCommands::DoStartSession, kBoth},
    {702, &CNvqCommands::DoStartSession, kBoth},
    {703, &CNvqCommands::DoStartSession, kBoth},
    {704, &CNvqCommands::DoStartSession, kBoth},
    {706, &CNvqCommands::DoFileSession, kLink},
    {708, &CNvqCommands::DoTransparentPort, kLink},
    {710, &CNvqCommands::DoStartSession, kBoth},
    {720, &CNvqCommands::DoGetNetParam, kLocal},
    {721, &CNvqCommands::DoSetNetParam, kLocal},
    {722, &CNvqCommands::DoSetVideoColor, kLink},
    {723, &CNvqCommands::DoGetVideoColor, kLink},
    {724, &CNvqCommands::DoSetWifiParam, kLocal},
    {725, &CNvqCommands::DoTestConnect, kLocal},
    {1111, &CNvqCommands::DoPtzControl, kBoth},
    {1112, &CNvqCommands::DoFreePresetGet, kLink},
    {7212, &CNvqCommands::DoAcknowledge, kLink},
};
}  // namespace

// Finds the row of the command and calls its handler if the asking side is allowed. True says that
// the handler ran, not that the command succeeded; that is told only by the reply.
bool CNvqCommands::Run(nvq::CommandCall &call) {
    const int side = call.reply.Local() ? kLocal : kLink;
    for (const Entry &e : kTable) {
        if (e.command != call.command) continue;
        // A command known only to the other side is treated like an unknown one: 589 arriving over
        // the link gives false and no reply from here.
        if (!(e.sides & side)) return false;
        e.handler(call);
        return true;
    }
    return false;
}
