// The receive buffer of the kit's links: bytes from the network are gathered
// here and handed to ParseProtocol, which returns how many it used; the rest
// is kept for the next read. Base of the login link and the media sessions.
// One thread (the link's or the session's) calls InputData.
#pragma once

class CNvqParseBase {
public:
    explicit CNvqParseBase(int capacity);
    virtual ~CNvqParseBase();
    virtual int ParseProtocol(const char *data, int length);
    void InputData(const char *data, int n);
    void ClearInput() { m_held = 0; }
    int Held() const { return m_held; }

protected:
    bool AppendProtocol(const char *data, int n);
    char *m_pBuf = nullptr;
    int m_capacity = 0;
    int m_held = 0;
    // The buffer never grows beyond this (bytes from the network).
    int m_maxCapacity = 1 << 20;
};
