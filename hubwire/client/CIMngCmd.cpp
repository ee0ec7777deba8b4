/*
 * Holds one command's payload, message values and kept reply, and lays out the bytes to send. A
 * kind fills the payload and values first; BuildMessage then puts a head before a copy of the
 * payload, and TakeReply stores what the kind asked for.
 */
#include "hubwire/client/CIMngCmd.h"

#include "hubwire/netcommon/NetPackHead.h"

std::atomic<int> CIMngCmd::s_live{0};

CIMngCmd::CIMngCmd(uint32_t kind, uint8_t mainType, uint16_t subType, const char* devIdno)
    : m_maxTries(hubwire::GetTryCount()), m_kind(kind), m_main(mainType), m_sub(subType) {
    hubwire::PutField(m_devIdno, sizeof(m_devIdno), devIdno);
    ++s_live;
}

CIMngCmd::~CIMngCmd() {
    hubwire::WipeSecret(m_message, sizeof(m_message));
    if (!m_payload.empty()) hubwire::WipeSecret(m_payload.data(), m_payload.size());
    --s_live;
}

uint8_t* CIMngCmd::Body(size_t size) {
    m_payload.assign(size, 0);
    return m_payload.data();
}

void CIMngCmd::SetValues(std::initializer_list<uintptr_t> values) {
    int i = 0;
    for (uintptr_t v : values)
        if (i < 6) m_values[i++] = v;
}

// Sizing the buffer here lets TakeReply copy in place, so pointers from Kept() stay valid if taken
// after this call.
void CIMngCmd::KeepReply(size_t exactSize) {
    m_keepSize = exactSize;
    m_kept.assign(exactSize, 0);
}

void CIMngCmd::KeepFirstU32(int valueIndex) {
    m_keepFirstU32 = valueIndex;
    m_kept.assign(4, 0);
}

void CIMngCmd::TakeReply(const uint8_t* payload, int length) {
    if (m_keepSize && length == int(m_keepSize)) std::memcpy(m_kept.data(), payload, m_keepSize);
    else if (m_keepFirstU32 && length >= 4) {
        std::memcpy(m_kept.data(), payload, 4);
        uint32_t id;
        std::memcpy(&id, payload, 4);
        // The index counts from 1, so 3 fills m_values[2]; it must lie in 1 to 6.
        m_values[m_keepFirstU32 - 1] = id;
    }
}

int CIMngCmd::BuildMessage(const char* session) {
    // The payload copy is capped at 2872 bytes: 10 bytes give a length of 58, 3000 give 2920.
    // m_seq must be set beforehand because the head carries it.
    size_t n = std::min(m_payload.size(), size_t(kMaxPayload));
    if (n) std::memcpy(m_message + 48, m_payload.data(), n);
    m_messageLength = int(48 + n);
    netcommon::FillNetPackHead(reinterpret_cast<netcommon::_tagNetPackHead*>(m_message), m_main, m_sub,
                               uint32_t(m_messageLength), session, m_seq);
    return m_messageLength;
}

void CIMngCmd::SetCallback(void* user, HUBWIRE_MNGCMD_CB cb) {
    CAutoLock lock(&m_cbLock);
    m_cb = cb;
    m_user = user;
}
