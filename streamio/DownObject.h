// Base of the pooled download objects of the timer services: a device
// channel and the handle of its current job. The run step, close and data
// operations do nothing here; CDownSnapshot gives them their work.
//
// Threads: as the service that owns the object says.
#pragma once

#include <cstdint>

namespace streamio {

class CDownObject {
public:
    virtual ~CDownObject() = default;
    virtual int RunStep() { return 0; }
    virtual int Close() { return 0; }
    virtual void OnData(const char*, int, uint32_t) {}

    const char* GetDevIDNO() const { return m_szDevIDNO; }
    int GetChannel() const { return m_nChannel; }

protected:
    char m_szDevIDNO[40] = {};
    int32_t m_nChannel = 0;
    void* m_hHandle = nullptr;  // the current job's handle, or none
};

}  // namespace streamio
