// The live-view transmitter as far as the library state's map of shared
// transmitters needs it: an IO object with a count of the host handles that
// share it and the key it is filed under.
#pragma once

#include <atomic>
#include <string>

#include "streamio/IOBase.h"

namespace streamio {

class CIRPTransmit : public CIOBase {
public:
    explicit CIRPTransmit(bool shared) : m_bShared(shared) {
        m_dwServerClass = 1;
        m_dwReqKind = 1;
        m_dwMediaSubType = 3;
    }
    bool IsShared() const { return m_bShared; }

    std::atomic<int32_t> m_lShareRef{0};
    // The key the transmitter was filed under; releasing uses it, so a long
    // device number or a wide stream type cannot make the release miss.
    std::string m_strLiveKey;

private:
    bool m_bShared;
};

}  // namespace streamio
