// The sessions of the start commands (see nvq_sess_factory.h).
#include "nvq_sess_factory.h"

#include <new>

#include "nvq_sess_file.h"

namespace {
// Only the clock part is used, so 01:02:03 gives 3600 + 120 + 3 = 3723; the date travels
// separately to the record search.
int SecondsOfDay(const struct tm &t) { return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec; }
}  // namespace

// Read refuses a command missing here before it looks at any field, so a new start command needs
// an entry here, a case in Read and one in NewLive or NewFile.
bool CNvqSessFactory::IsStartCommand(int command) {
    switch (command) {
    case 508: case 510: case 550: case 701: case 702: case 703: case 704: case 710:
        return true;
    default:
        return false;
    }
}

bool CNvqSessFactory::Read(const char *p, const nvq::FieldList &f, int command, bool local,
                           nvq::SessionOrder &o) {
    // Cleared before the command check, so a reused order keeps nothing from an earlier packet,
    // even when Read returns false.
    o = nvq::SessionOrder();
    if (!IsStartCommand(command)) return false;
    auto num = [&](size_t i) { return nvq::FieldInt(p, f, i); };
    auto txt = [&](size_t i) { return nvq::FieldText(p, f, i); };
    o.command = command;
    o.local = local;
    o.key = txt(5);
    switch (command) {
    case 508:
    case 550:
        o.text2 = txt(1);
        o.start = num(6) > 0;
        o.server = txt(10);
        o.port = num(11);
        // 550 has no stream field, so its talk source sits in field 8, where 508 has its stream.
        if (command == 508) {
            o.channel = num(7);
            o.stream = num(8);
            o.number = num(9);
        } else if (local) {
            o.channel = num(5);
            o.number = 1;
        } else {
            o.channel = num(7);
            o.number = num(8);
        }
        return true;
    case 510:
        o.channel = num(6);
        o.server = txt(7);
        o.port = num(8);
        return true;
    case 701:
    case 710:
        o.begin = nvq::FieldDateTime(p, f, 6);
        // A 701 search stays within the day of begin and needs only an end second; a 710 search
        // may cross days and carries a full end date.
        if (command == 701) o.endSecond = nvq::FieldSecondsOfDay(p, f, 7);
        else o.end = nvq::FieldDateTime(p, f, 7);
        o.typeWord = uint32_t(num(8));
        o.channel = num(9);
        o.server = txt(10);
        o.port = num(11);
        return true;
    case 702:
        o.kind = num(6);
        o.offset = num(7);
        o.length = num(8);
        o.server = txt(9);
        o.port = num(10);
        o.file = txt(11);
        return true;
    case 703:
        o.file = txt(6);
        o.channel = num(7);
        o.offset = num(8);
        o.length = num(9);
        o.keyOnly = num(10) != 0;
        o.server = txt(11);
        o.port = num(12);
        return true;
    case 704:
        o.server = txt(6);
        o.port = num(7);
        o.kind = num(8);
        // Field 9 declares the length of the text that starts at field 10. Only this start command
        // can still fail here, with the other fields of the order already filled, so the caller
        // must check the result.
        return nvq::RawField(p, f, 10, num(9), nvq::kMaxQueryText, o.text);
    default:
        return false;
    }
}

// The start flag is not looked at: an order with start false would still build a session, so the
// caller has to sort out stops first.
CNvqSession *CNvqSessFactory::NewLive(CNvqContext &ctx, const nvq::SessionOrder &o) {
    if (o.command == 508) {
        // The channel mask in o.number is not passed to this constructor.
        if (o.channel == 99) return new (std::nothrow) CNvqSessAVAll(ctx, o.stream);
        return new (std::nothrow) CNvqSessAV(ctx, o.channel, o.stream);
    }
    if (o.command == 550) return new (std::nothrow) CNvqSessTalkback(ctx, o.channel, o.number);
    return nullptr;
}

CNvqFileSess *CNvqSessFactory::NewFile(CNvqContext &ctx, const nvq::SessionOrder &o) {
    const struct tm &b = o.begin, &e = o.end;
    switch (o.command) {
    case 510:
        return new (std::nothrow) CNvqSessSnapshot(ctx, o.channel);
    case 701:
        // struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes
        // 2024 and 1.
        return new (std::nothrow) CNvqSessRecFind(ctx, b.tm_year + 1900, b.tm_mon + 1, b.tm_mday, SecondsOfDay(b),
                                                  o.endSecond, o.typeWord, o.channel);
    case 710:
        return new (std::nothrow) CNvqSessRecFind(ctx, b.tm_year + 1900, b.tm_mon + 1, b.tm_mday, SecondsOfDay(b),
                                                  e.tm_year + 1900, e.tm_mon + 1, e.tm_mday, SecondsOfDay(e),
                                                  o.typeWord, o.channel);
    case 702:
        return new (std::nothrow) CNvqSessFileDown(ctx, o.kind, o.offset, o.length, o.file.c_str());
    case 703: {
        // A 703 order names its recording by path and carries no times, so both time arguments are
        // passed zeroed.
        struct tm z {};
        return new (std::nothrow) CNvqSessPlayback(ctx, o.file.c_str(), uint32_t(o.channel), o.offset, o.length,
                                                   o.keyOnly, false, z, z);
    }
    case 704:
        return new (std::nothrow) CNvqSessTranQuery(ctx, o.kind, o.text);
    default:
        return nullptr;
    }
}
