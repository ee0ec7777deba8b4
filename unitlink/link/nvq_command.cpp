// The server command table: argument parsing and the handlers of the
// command worker.
#include "nvq_command.h"

#include <cstring>

#include "../session/nvq_session.h"
#include "../session/nvq_sess_file.h"
#include "nvq_link.h"

namespace nvq {

bool RawField(const char *packet, const FieldList &f, size_t i, long long length, long long cap,
              std::string &out) {
    out.clear();
    if (i >= f.size() || length < 0 || length > cap) return false;
    long long start = f[i].first;
    long long hash = f.back().second + 1;   // the packet's "#"
    if (start < 0 || start > hash || start + length > hash) return false;
    out.assign(packet + start, size_t(length));
    return true;
}

bool ParseCommandArgs(const char *p, const FieldList &f, int command, CommandArgs &a) {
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
        if (!a.enough) return true;
        a.n[0] = num(5);
        if (!RawField(p, f, 6, a.n[0], kMaxTtsText, a.data)) {
            a.refused = true;
            return true;
        }
        // The fields between the end of the text and the "#".
        int from = f[6].first + a.n[0];
        int hash = f.back().second + 1;
        if (from < hash && p[from] == ',') {
            FieldList sub;
            SplitFields(p, from + 1, hash, sub);
            if (sub.size() >= 2) {
                a.extra = true;
                a.n[1] = FieldInt(p, sub, 0);
                a.n[2] = FieldInt(p, sub, 1);
            }
        }
        return true;
    }
    case 152:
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
        for (int k = 0; k < 12; ++k) a.n[k] = num(size_t(5 + k));
        return true;
    case 512:
    case 723:
    case 1112:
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
    case 600: {
        a.enough = n >= 9;
        if (!a.enough) return true;
        a.n[0] = num(5);
        a.n[1] = num(6);
        a.n[2] = num(7);
        std::string hex;
        if (!RawField(p, f, 8, a.n[2], 2LL * kMaxTransparent, hex)) {
            a.refused = true;
            return true;
        }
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
    default:
        return false;
    }
}

}  // namespace nvq

// ---------------------------------------------------------------- replies

void CNvqInstruction::Reply(const uint8_t *context, const char *packet, const nvq::FieldList &f, const char *body,
                            int length) {
    CKvoAutoLock lock(m_ReplyMutex);
    std::string r = m_pOwner->BuildReply(packet, f, 0, body, length);
    if (r.empty()) {
        KVO_WRN("CNvqInstruction::Reply() the reply does not fit a packet");
        return;
    }
    m_pOwner->QueueReply(context, r);
}

void CNvqInstruction::ReplyFlag(const uint8_t *context, const char *packet, const nvq::FieldList &f, int flag) {
    char b[32];
    snprintf(b, sizeof(b), ",%d,,", flag);
    Reply(context, packet, f, b, int(strlen(b)));
}

// ---------------------------------------------------------------- handlers

bool CNvqInstruction::DoOtherCommand(int command, const char *packet, const nvq::FieldList &f,
                                     const uint8_t *ctx) {
    nvq::CommandArgs a;
    if (!nvq::ParseCommandArgs(packet, f, command, a)) return false;
    CNvqManager &mgr = CNvqManager::Instance();
    CKVONetWork *ad = mgr.Adapter();
    CNvqSessMgr &sess = CNvqSessMgr::Instance();
    char b[256];
    auto okCode = [&](bool ok, int code) {
        snprintf(b, sizeof(b), ",%d,%d,", ok ? 1 : 0, code);
        Reply(ctx, packet, f, b, int(strlen(b)));
    };
    switch (command) {
    case 150: {
        if (!a.enough) return true;
        int type = a.n[0];
        if ((type & 0xFF) == 13) {
            // A remote switch of the log: logged at WRN so that it is visible.
            if (type < 0x10000) {
                KVO_WRN("CNvqInstruction::DoSendCtrl() Close Write Log");
                CKvoLog::Instance().SetLevelAndOutputs(KVO_LOG_DBG, 0);
            } else {
                CKvoLog::Instance().SetLevelAndOutputs(KVO_LOG_INF, KVO_LOG_FILE);
                KVO_WRN("CNvqInstruction::DoSendCtrl() Set Write Log");
            }
        }
        bool r = ad ? ad->DoControl(type) : false;
        KVO_INF("CNvqInstruction::DoSendCtrl() nCtrlType:%d, user:%s", type, a.t[0].c_str());
        ReplyFlag(ctx, packet, f, r ? 1 : 0);
        return true;
    }
    case 151: {
        if (!a.enough) return true;
        if (a.refused) {
            KVO_WRN("CNvqInstruction::DoSendText() text length %d does not fit the packet", a.n[0]);
            ReplyFlag(ctx, packet, f, 0);
            return true;
        }
        bool r = false;
        if (ad) {
            ad->SetTtsParam(0, 0);
            if (a.extra) {
                KVO_INF("CNvqInstruction::DoSendText() nFlag:%d, nParam:%d", a.n[1], a.n[2]);
                ad->SetTtsParam(a.n[1], a.n[2]);
            }
            r = ad->DoTtsVoice(a.data.c_str());
        }
        KVO_INF("CNvqInstruction::DoSendText() nLen:%d, strText: %s ", a.n[0], a.data.c_str());
        ReplyFlag(ctx, packet, f, r ? 1 : 0);
        return true;
    }
    case 152: {
        KVO_INF("CNvqInstruction::DoUpgrade() Length:%d, Version:%s", a.n[0], a.t[2].c_str());
        int code = 0;
        bool ok = CNvqFileSessMgr::Instance().StartUpgrade(a.t[0].c_str(), a.t[1].c_str(), a.n[1], a.n[0],
                                                           a.t[2].c_str(), code);
        okCode(ok, code);
        return true;
    }
    case 505:
        if (!a.enough) return true;
        KVO_INF("CNvqInstruction::DoSetPositionInterval() nTime: %d ", a.n[0]);
        if (ad) {
            ad->SetGpsInterval(a.n[0]);
            ad->DoSetGpsInterval(a.n[0]);
        }
        ReplyFlag(ctx, packet, f, 1);
        return true;
    case 508:
    case 550:
    case 551: {
        bool start = a.n[0] > 0;
        int code = 0;
        bool ok;
        const char *key = a.t[1].c_str(), *text2 = a.t[0].c_str(), *server = a.t[2].c_str();
        int ch = a.n[1], port = a.n[4];
        if (command == 508) {
            ok = start ? sess.StartRealAV(key, text2, server, port, ch, a.n[2], a.n[3], code)
                       : sess.StopRealAV(ch, a.n[2], code);
            snprintf(b, sizeof(b), ",%d,%d,,%d", ok ? 1 : 0, start ? 1 : 0, code);
        } else if (command == 550) {
            ok = start ? sess.StartTalkback(key, text2, server, port, ch, a.n[2], code) : sess.StopTalkback(ch, code);
            snprintf(b, sizeof(b), ",%d,%d,,%d", ok ? 1 : 0, start ? 1 : 0, code);
        } else {
            bool camera = a.n[2] != 2;
            ok = start ? sess.StartRealAudio(key, text2, server, port, ch, camera, code)
                       : sess.StopRealAudio(ch, camera, code);
            snprintf(b, sizeof(b), ",%d,%d,%d", ok ? 1 : 0, start ? 1 : 0, code);
        }
        Reply(ctx, packet, f, b, int(strlen(b)));
        return true;
    }
    case 511: {
        int ch = a.n[0];
        bool valid = ch >= 0 && ch <= 15;
        if (valid && ad) {
            _tagKVOMotionParam m;
            memset(&m, 0, sizeof(m));
            for (int k = 0; k < 9; ++k) m.v[k] = a.n[1 + k];
            m.ucValue = uint8_t(a.n[10]);
            m.nValue = a.n[11];
            ad->DoSetMotionParam(ch, &m);
        }
        ReplyFlag(ctx, packet, f, valid ? 1 : 0);
        return true;
    }
    case 512: {
        // Only a channel above 15 is refused; the adapter reads any other one
        // into a record of its own here.
        int ch = a.n[0];
        if (ch > 15) {
            ReplyFlag(ctx, packet, f, 0);
            return true;
        }
        _tagKVOMotionParam m;
        memset(&m, 0, sizeof(m));
        if (ad) ad->DoReadMotionParam(ch, &m);
        std::string body = ",1";
        for (int k = 0; k < 9; ++k) body += "," + std::to_string(m.v[k]);
        body += "," + std::to_string(int(m.ucValue)) + "," + std::to_string(m.nValue) + ",";
        Reply(ctx, packet, f, body.data(), int(body.size()));
        return true;
    }
    case 515: {
        if (!a.enough) {
            ReplyFlag(ctx, packet, f, 0);
            return true;
        }
        _tagKVOConfigData_S *cfg = new _tagKVOConfigData_S();
        bool r = ad && ad->DoGetConfig(a.n[0], cfg);
        int len = cfg->nLength;
        if (r && (len < 0 || len > nvq::kMaxConfigData)) {
            KVO_WRN("CNvqInstruction::DoGetConfig() length %d out of range", len);
            r = false;
        }
        if (r) {
            KVO_INF("CNvqInstruction::DoGetConfig() Suc! Type:%d, nLength:%d", a.n[0], len);
            std::string body = ",1," + std::to_string(len) + ",";
            body.append(reinterpret_cast<const char *>(cfg->data), size_t(len));
            Reply(ctx, packet, f, body.data(), int(body.size()));
        } else {
            KVO_INF("CNvqInstruction::DoGetConfig() Failed");
            ReplyFlag(ctx, packet, f, 0);
        }
        delete cfg;
        return true;
    }
    case 516:
    case 517: {
        if (!a.enough || a.refused) {
            if (a.refused) KVO_WRN("CNvqInstruction::DoSetConfig() data length %d refused", a.n[1]);
            ReplyFlag(ctx, packet, f, 0);
            return true;
        }
        _tagKVOConfigData_S *in = new _tagKVOConfigData_S();
        in->nLength = int(a.data.size());
        memcpy(in->data, a.data.data(), a.data.size());
        if (command == 516) {
            bool r = ad && ad->DoSetConfig(a.n[0], in);
            if (r)
                KVO_INF("CNvqInstruction::DoSetConfig() Suc! Type:%d, nLength:%d, %d,%d,%d", a.n[0], in->nLength,
                        in->data[0], in->data[1], in->data[2]);
            else
                KVO_INF("CNvqInstruction::DoSetConfig() Failed");
            ReplyFlag(ctx, packet, f, r ? 1 : 0);
        } else {
            _tagKVOConfigData_S *out = new _tagKVOConfigData_S();
            bool r = ad && ad->DoTransparentConfig(a.n[0], in, out);
            int len = out->nLength;
            if (r && (len < 0 || len > nvq::kMaxConfigData)) r = false;
            if (!r) {
                KVO_INF("CNvqInstruction::DoTransparentConfig() Failed");
                ReplyFlag(ctx, packet, f, 0);
            } else {
                std::string body = ",1," + std::to_string(len) + ",";
                body.append(reinterpret_cast<const char *>(out->data), size_t(len));
                Reply(ctx, packet, f, body.data(), int(body.size()));
            }
            delete out;
        }
        delete in;
        return true;
    }
    case 510:
    case 520:
    case 521:
    case 702:
    case 703:
    case 706: {
        CNvqFileSessMgr &fm = CNvqFileSessMgr::Instance();
        auto txt = [&](size_t i) { return nvq::FieldText(packet, f, i); };
        auto num = [&](size_t i) { return nvq::FieldInt(packet, f, i); };
        std::string key = txt(5);
        int code = 0;
        bool ok = false;
        if (command == 510) ok = fm.StartSnapshot(key.c_str(), txt(7).c_str(), num(8), num(6), code);
        else if (command == 520) ok = fm.StartSetParams(key.c_str(), txt(8).c_str(), num(9), num(6), code);
        else if (command == 521) ok = fm.StartGetParams(key.c_str(), txt(6).c_str(), num(7), code);
        else if (command == 702)
            ok = fm.StartFileDown(key.c_str(), txt(9).c_str(), num(10), num(6), num(7), num(8), txt(11).c_str(), code);
        else if (command == 703)
            ok = fm.StartPlayback(key.c_str(), txt(11).c_str(), num(12), txt(6).c_str(), num(7), num(8), num(9),
                                  num(10), code);
        else {
            KVO_INF("CNvqInstruction::DoUploadFile() Length:%d, nFileType:%d, file:%s", num(6), num(11),
                    txt(10).c_str());
            ok = fm.StartUploadFile(key.c_str(), txt(8).c_str(), num(9), txt(7).c_str(), num(11), txt(10).c_str(),
                                    code);
        }
        okCode(ok, code);
        return true;
    }
    case 701:
    case 710: {
        if (!a.enough) {
            ReplyFlag(ctx, packet, f, 0);
            return true;
        }
        int code = 0;
        bool ok;
        std::string server = nvq::FieldText(packet, f, 10);
        int port = nvq::FieldInt(packet, f, 11);
        struct tm b = nvq::FieldDateTime(packet, f, 6);
        if (command == 701) {
            ok = CNvqFileSessMgr::Instance().StartRecFind(
                a.t[0].c_str(), server.c_str(), port, b.tm_year + 1900, b.tm_mon + 1, b.tm_mday,
                b.tm_hour * 3600 + b.tm_min * 60 + b.tm_sec, nvq::FieldSecondsOfDay(packet, f, 7),
                nvq::FieldInt(packet, f, 8), nvq::FieldInt(packet, f, 9), code);
        } else {
            struct tm e = nvq::FieldDateTime(packet, f, 7);
            ok = CNvqFileSessMgr::Instance().StartRecFindEx(a.t[0].c_str(), server.c_str(), port, b, e,
                                                            nvq::FieldInt(packet, f, 8), nvq::FieldInt(packet, f, 9),
                                                            code);
        }
        okCode(ok, code);
        return true;
    }
    case 704:
    case 708: {
        if (!a.enough) {
            ReplyFlag(ctx, packet, f, 0);
            return true;
        }
        int code = 0;
        bool ok;
        std::string server = nvq::FieldText(packet, f, 6);
        int port = nvq::FieldInt(packet, f, 7);
        if (command == 708) {
            ok = CNvqFileSessMgr::Instance().StartTransparentPort(a.t[0].c_str(), server.c_str(), port,
                                                                  nvq::FieldInt(packet, f, 8), code);
        } else {
            std::string text;
            if (!nvq::RawField(packet, f, 10, nvq::FieldInt(packet, f, 9), 511, text)) {
                KVO_WRN("CNvqInstruction::DoTranQuery() text length %d refused", nvq::FieldInt(packet, f, 9));
                okCode(false, 4);
                return true;
            }
            ok = CNvqFileSessMgr::Instance().StartTranQuery(a.t[0].c_str(), server.c_str(), port,
                                                            nvq::FieldInt(packet, f, 8), text, code);
        }
        okCode(ok, code);
        return true;
    }
    case 588: {
        std::string body = BuildHardwareStatus();
        Reply(ctx, packet, f, body.data(), int(body.size()));
        return true;
    }
    case 590:
        KVO_INF("CNvqInstruction::DoNotifyFileUpload()");
        mgr.Upload().Notify();
        ReplyFlag(ctx, packet, f, 1);
        return true;
    case 600:
        if (!a.enough || a.refused) {
            if (a.refused) KVO_WRN("CNvqInstruction::DoTransparentSerial() length %d refused", a.n[2]);
            ReplyFlag(ctx, packet, f, 0);
            return true;
        }
        KVO_INF("CNvqInstruction::DoTransparentSerial(1) length: %d nSequence:%d", a.n[2], a.n[0]);
        if (ad)
            ad->DoRecvTransparentSerial(a.n[1], reinterpret_cast<const unsigned char *>(a.data.data()),
                                        int(a.data.size()));
        ReplyFlag(ctx, packet, f, 1);
        return true;
    case 620:
        if (!a.enough || a.refused) {
            if (a.refused) KVO_WRN("CNvqInstruction::DoTransparentSerialEx() length %d refused", a.n[2]);
            ReplyFlag(ctx, packet, f, 0);
            return true;
        }
        KVO_INF("CNvqInstruction::DoTransparentSerialEx(1) length: %d nSequence:%d, type:%d", a.n[2], a.n[0],
                a.n[1]);
        if (ad)
            ad->DoRecvTransparentSerial(a.n[1], reinterpret_cast<const unsigned char *>(a.data.data()),
                                        int(a.data.size()));
        ReplyFlag(ctx, packet, f, 1);
        return true;
    case 722: {
        if (!a.enough) return true;
        KVO_INF("CNvqInstruction::DoSetVideoColor() nChn: %d, %d,%d,%d,%d", a.n[0], a.n[1], a.n[2], a.n[3], a.n[4]);
        _tagKVOVideoColor c;
        for (int k = 0; k < 5; ++k) c.v[k] = a.n[1 + k];
        bool r = ad && ad->DoSetVideoColor(a.n[0], &c);
        ReplyFlag(ctx, packet, f, r ? 1 : 0);
        return true;
    }
    case 723: {
        if (!a.enough) return true;
        KVO_INF("CNvqInstruction::DoGetVideoColor() nChn: %d", a.n[0]);
        _tagKVOVideoColor c;
        memset(&c, 0, sizeof(c));
        if (ad) ad->DoGetVideoColor(a.n[0], &c);
        snprintf(b, sizeof(b), ",1,%d,%d,%d,%d,%d", c.v[0], c.v[1], c.v[2], c.v[3], c.v[4]);
        Reply(ctx, packet, f, b, int(strlen(b)));
        return true;
    }
    case 1111:
        if (!a.enough) return true;
        KVO_INF("CNvqInstruction::DoPtzControl() nChn: %d , nCommand: %d, nSpeed: %d, nParam: %d", a.n[0], a.n[1],
                a.n[2], a.n[3]);
        if (ad) ad->DoPtzContrl(a.n[0], a.n[1], a.n[2], a.n[3]);
        return true;
    case 1112: {
        if (!a.enough) return true;
        KVO_INF("CNvqInstruction::DoFreePresetGet() nChn: %d", a.n[0]);
        int preset = 0;
        if (ad) ad->DoFreePresetGet(a.n[0], preset);
        snprintf(b, sizeof(b), ",1,%d", preset);
        Reply(ctx, packet, f, b, int(strlen(b)));
        return true;
    }
    case 7212:
        Reply(ctx, packet, f, nullptr, 0);
        return true;
    default:
        return false;
    }
}
