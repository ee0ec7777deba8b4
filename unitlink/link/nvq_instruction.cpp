// The command worker of the server link.
#include <unistd.h>

#include <cstring>

#include "nvq_link.h"
#include "../session/nvq_session.h"

// Runs server packets one at a time on a worker thread. The loop takes a packet from the login
// link's receive queue into one reused buffer, finds its marker and header, and dispatches on the
// command number. Message 100 is an answer to something the device sent, so it is routed on by the
// message number it answers; 500 and 501 act on the link, and other numbers go to the command
// table. Fields are offsets into the packet, so the two travel together and hold only until the
// next read.
CNvqInstruction::CNvqInstruction(CNvqLogin *owner) : m_pOwner(owner) { m_Command.resize(14400); }

// The worker reaches this object through a raw pointer, so it is stopped before the members it
// uses are destroyed.
CNvqInstruction::~CNvqInstruction() { StopWorker(); }

bool CNvqInstruction::StartWorker() { return m_Thread.StartThread(&CNvqInstruction::WorkProcess, this); }

bool CNvqInstruction::StopWorker() { return m_Thread.StopThread(); }

int CNvqInstruction::WorkProcess(void *p) {
    CNvqInstruction *self = static_cast<CNvqInstruction *>(p);
    self->m_Thread.RegisterDog("CNvqInstruction::WorkProcess()");
    KVO_INF("CNvqInstruction::WorkProcess() Begin pthread_id = %lu, pid = %d", (unsigned long)kvoThreadId(),
            int(getpid()));
    CNvqLinkContext &mgr = self->m_pOwner->Kit();
    while (!self->m_Thread.IsStop()) {
        tagKvoFrameHead h;
        // The queue is not read until the link is logged in, unless the kit runs media only; until
        // then this takes the idle branch.
        if ((self->m_pOwner->IsLoginSuc() || mgr.Settings().bOnlyMedia) &&
            self->m_pOwner->ReadRecvPacket(h, self->m_Command)) {
            int len = h.nLength;
            // Leaves room for the terminator: a packet of 14400 bytes in the initial 14400-byte
            // buffer grows it to 14401.
            if (size_t(len) >= self->m_Command.size()) self->m_Command.resize(size_t(len) + 1);
            self->m_Command[size_t(len)] = 0;
            self->ParseClientCommand(self->m_Command.data(), len, h.user);
            Sleep(0);
        } else {
            Sleep(100);
        }
        // Fed once per pass, after the command has returned, so a slow handler delays it.
        self->m_Thread.FeedDog();
    }
    KVO_INF("CNvqInstruction::WorkProcess() End");
    self->m_Thread.UnregisterDog();
    return 0;
}

void CNvqInstruction::ParseClientCommand(const char *packet, int length, const uint8_t *context) {
    KVO_INF("CNvqInstruction::ParseClientCommand() %s", nvq::PacketSummary(packet, length).c_str());
    int start, end;
    if (!nvq::FindAnyPacket(packet, length, 0, start, end)) return;
    char letter;
    int number;
    std::string id;
    nvq::FieldList f;
    if (!nvq::ParseHeader(packet, start + 9, end, letter, number, id, &f)) return;
    // Only packets whose header letter is C are commands; others are dropped without a reply.
    if (letter != 'C') return;
    DoClientCommand(context, packet, f, number);
}

void CNvqInstruction::DoClientCommand(const uint8_t *context, const char *packet, const nvq::FieldList &f,
                                      int command) {
    KVO_INF("CNvqInstruction::DoClientCommand() Begin Command: %d", command);
    switch (command) {
    case 100:
        DoResponse(packet, f);
        break;
    case 500:
        // Only raises a flag, so the worker does not touch the connection itself.
        m_pOwner->SetRelogin();
        break;
    case 501:
        m_pOwner->Status().ClearSendPacket();
        break;
    default:
        if (!DoOtherCommand(command, packet, f, context))
            KVO_INF("CNvqInstruction::DoClientCommand() Unkown: %d", command);
        break;
    }
    KVO_INF("CNvqInstruction::DoClientCommand() End  Command: %d", command);
}

void CNvqInstruction::DoResponse(const char *packet, const nvq::FieldList &f) {
    // Field 8 is the highest index read before the branches that check further, hence at least
    // nine fields.
    if (f.size() < 9) return;
    int answered = nvq::FieldNumberAfterLetter(packet, f, 5);
    if (answered == 140) {
        struct tm t = nvq::FieldDateTime(packet, f, 8);
        KVO_INF("CNvqInstruction::DoResponse() Sync Time: %04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        // Tested before the adapter is called, so an unreadable time never reaches the device
        // clock.
        if (t.tm_year == 0 && t.tm_mday == 0) return;  // not a date-time
        if (CKVONetWork *a = m_pOwner->Kit().Adapter()) a->SyncTime(t);
    } else if (answered == 141) {
        if (f.size() < 16) {
            KVO_INF("CNvqInstruction::DoResponse() RecvUploadFile Param Error(%d,%d)", 16, int(f.size()));
            return;
        }
        // The 660-byte upload descriptor; every text keeps its terminator.
        struct {
            int32_t type;
            char param[256];
            int32_t id;
            char file[256];
            char server[64];
            int32_t port;
            char text[40];
            uint8_t zero[32];
        } __attribute__((packed)) d;
        // 4 + 256 + 4 + 256 + 64 + 4 + 40 + 32 = 660. The hook receives a bare void pointer, so
        // the compiler would not notice a changed layout elsewhere.
        static_assert(sizeof(d) == 660);
        memset(&d, 0, sizeof(d));
        int result = nvq::FieldInt(packet, f, 8);
        if (result == 1) {
            d.type = nvq::FieldInt(packet, f, 9);
            d.id = nvq::FieldInt(packet, f, 10);
            nvq::FieldCopy(packet, f, 11, d.file, sizeof(d.file));
            nvq::FieldCopy(packet, f, 12, d.server, sizeof(d.server));
            d.port = nvq::FieldInt(packet, f, 13);
            nvq::FieldCopy(packet, f, 14, d.text, sizeof(d.text));
            if (nvq::FieldInt(packet, f, 15) > 0) {
                int from = f[16].first, hash = f.back().second + 1;
                int n = std::min(hash - from, 255);
                if (n > 0) memcpy(d.param, packet + from, size_t(n));
            }
        }
        KVO_INF("CNvqInstruction::DoResponse() RecvUploadFile result:%d, type:%d,%s, file:%s", result, d.type,
                d.server, d.file);
        // Called for every result; unless it is 1 the descriptor is all zeros. The descriptor is a
        // local, so its address is valid only during this call.
        m_pOwner->Kit().Upload().RecvAnswer(result, &d);
    } else if (answered == 142) {
        KVO_INF("CNvqInstruction::DoResponse() Upload Hareware Status");
    } else if (answered >= 201 && answered <= 350) {
        // The guid in field 8 tells the alarm reporter which sent alarm was answered.
        std::string guid = nvq::FieldText(packet, f, 8);
        m_pOwner->Alarm().DoAlarmResponse(guid.c_str());
    }
}

std::string CNvqInstruction::BuildHardwareStatus(CNvqContext &kit) {
    const NvqSettings &s = kit.Settings();
    CKVONetWork *a = kit.Adapter();
    char ver[65] = {0}, disk[65] = {0}, g3[33] = {0}, wifi[33] = {0};
    int io1 = 0, io2 = 0, diskV = 0, g3a = 0, g3b = 0, wifiV = 0, v1 = 0, v2 = 0;
    unsigned up = 0, down = 0;
    // Without an adapter the text is still built, with zeros and empty texts in these places.
    if (a) {
        a->GetSoftwareVersion(ver, 64);
        a->GetIOInfo(io1, io2);
        a->GetDiskInfo(diskV, disk, 64);
        a->Get3GStatus(g3a, g3b, g3, 32);
        a->GetWifiStatus(wifiV, wifi, 32);
        a->GetVideoStatus(v1, v2);
        a->GetNetFlowInfo(up, down);
    }
    // Each buffer is one byte longer than the size given to the adapter, so a text filling all 64
    // or 32 bytes still ends here.
    ver[64] = disk[64] = g3[32] = wifi[32] = 0;
    char buf[1024];
    snprintf(buf, sizeof(buf),
             ",1,%s,%d,%s,%s,%d,%d,%d,%d,%s,%d,%d,%d,%s,%d,%s,%d,%s,%d,%d,%d,%u,%u,,%d,%s,", s.szIDNO, 4108,
             s.szIDNO, ver, s.nChnCount, io1, io2, diskV, disk, g3a, g3b, 0, g3, wifiV, s.szNetTextA, 0, wifi,
             CNvqSessMgr::Instance().RunningLiveVideo(s.nChnCount), v1, v2, up, down, s.nNetworkType, s.szNetTextB);
    return buf;
}
