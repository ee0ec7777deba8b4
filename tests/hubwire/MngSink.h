// What a management command's callback got, for the tables of the command
// kinds: the kind, the message code and a text that the row's describer
// makes of the message values (released at once); the tables' row.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "HubwireFixture.h"

namespace hwtest {

struct MngGot {
    uint32_t kind;
    uint32_t code;
    std::string values;
    bool operator==(const MngGot& o) const { return kind == o.kind && code == o.code && values == o.values; }
};
inline std::ostream& operator<<(std::ostream& os, const MngGot& g) {
    return os << "{" << g.kind << "," << g.code << ",\"" << g.values << "\"}";
}

using MngDescribe = std::function<std::string(const _tagMngCmdMsg*)>;
struct MngSink {
    Recorder<MngGot> rec;
    MngDescribe describe;
};
inline void OnMngMsg(_tagMngCmdMsg* m, void* user) {
    auto* s = static_cast<MngSink*>(user);
    MngGot g{m->nCmdType, m->nMsgCode, s->describe ? s->describe(m) : ""};
    HUBWIRE_MCReleaseMsg(m);
    s->rec.Add(g);
}

// A row of a table of command kinds: the export it calls (0 when submitted),
// the type of its datagram, the exact payload, and the message it must give.
struct MngRow {
    const char* name;
    std::function<int(MngSink*)> send;
    uint8_t mainType;
    uint16_t subType;
    fleetsim::Bytes payload;
    MngDescribe describe;
    MngGot expected;
};

// A message value read as a text and as a number.
inline std::string Str(uintptr_t v) { return reinterpret_cast<const char*>(v); }
inline std::string Num(uintptr_t v) { return std::to_string(v); }

}  // namespace hwtest
