// libFuzzer entry point over the local service's UDP request reader and its
// command handlers (no adapter, default settings): whatever a datagram holds,
// the reader finds at most one request inside it, the handlers never read
// past the fields, and a reply text always fits one packet.
#include <cstdint>
#include <cstring>
#include <string>

#include "service/nvq_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 10240) return 0;   // the service receives at most 10240 bytes
    std::string in(reinterpret_cast<const char *>(data), size);
    nvqsvc::Request r;
    if (nvqsvc::ParseRequest(in.data(), int(in.size()), r)) {
        if (r.start < 0 || r.end >= int(in.size()) || r.start > r.end) __builtin_trap();
        for (const auto &f : r.f)
            if (f.first < r.start || f.second > r.end) __builtin_trap();
        static std::string last;
        std::string reply;
        nvqsvc::HandleUdp(NvqKitContext(), in.data(), r, reply, last);
        if (reply.size() > 9999) __builtin_trap();
    }
    uint8_t mac[6], ip[4];
    nvqsvc::ParseMac(in, mac);
    nvqsvc::ParseIPv4(in, ip);
    size_t half = size / 2;
    if (nvqsvc::ConstantTimeEqual(in.substr(0, half), in.substr(half)) != (in.substr(0, half) == in.substr(half)))
        __builtin_trap();
    return 0;
}
