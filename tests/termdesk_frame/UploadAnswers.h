// The data server's answers to a firmware upload, as the simulator sends them:
// frame 30's FTP destination (server, port, user, password, path) and frame
// 18's file result (result code and the stored file's name).
#pragma once

#include <string>

#include "sim/platform/DataServer.h"
#include "sim/platform/SimWire.h"

namespace uploadtest {

inline fleetsim::Bytes FtpInfo(const std::string& server, uint32_t port, const std::string& user,
                               const std::string& password, const std::string& path) {
    fleetsim::Bytes b(360, 0);
    fleetsim::PutText(&b[0], 32, server);
    fleetsim::PutU32(&b[32], port);
    fleetsim::PutText(&b[36], 32, user);
    fleetsim::PutText(&b[68], 32, password);
    fleetsim::PutText(&b[100], 260, path);
    return b;
}

inline fleetsim::Bytes FileResult(uint32_t result, const std::string& name = "a.bin") {
    fleetsim::Bytes b(268, 0);
    fleetsim::PutU32(&b[0], result);
    fleetsim::PutText(&b[8], 256, name);
    return b;
}

}  // namespace uploadtest
