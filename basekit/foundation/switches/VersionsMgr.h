// CVersionsMgr: the variant switches of Versions.ini (load-order object 12).
// Two 32-bit masks, [VERSIONS] Client and [VERSIONS_SUB] Client (decimal, negative
// when bit 31 is set), read from Versions.ini in the application folder at load.
// A missing file or key, or a value that is no number, gives 0 (the standard
// edition). Bits are numbered 0..31; a bit number is taken modulo 32.
//   IsVersions(bit)            bit of the variant mask, 0 or 1.
//   IsVersions(bit, sub)       1 when IsVersions(bit) and IsSubVersions(sub).
//   IsSubVersions(bit)         bit of the sub-variant mask.
//   SetVersions / SetSubVersions(bit, on)  change the bit and write the whole mask
//                              ("%d") to the file at once; the write's result.
//   SetVersionValue / SetSubVersionValue(mask)  memory only.
//   SaveVersionToFile()        writes both masks; 1 when both were written.
//   LoadFromFile(path)         reads the masks from another file, which becomes the
//                              file of the setters (the host's settings, tests).
// The masks are atomics: read from any thread without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/StaticObject.h"

// Variant bit numbers; the bits carry no names, each is known by its effect where
// it is tested.
enum enumVersionBit {
    VERSION_BIT_0 = 0, VERSION_BIT_1, VERSION_BIT_2, VERSION_BIT_3, VERSION_BIT_4, VERSION_BIT_5,
    VERSION_BIT_6, VERSION_BIT_7, VERSION_BIT_8, VERSION_BIT_9, VERSION_BIT_10, VERSION_BIT_11,
    VERSION_BIT_12, VERSION_BIT_13, VERSION_BIT_14, VERSION_BIT_15, VERSION_BIT_16, VERSION_BIT_17,
    VERSION_BIT_18, VERSION_BIT_19, VERSION_BIT_20, VERSION_BIT_21, VERSION_BIT_22, VERSION_BIT_23,
    VERSION_BIT_24, VERSION_BIT_25, VERSION_BIT_26, VERSION_BIT_27, VERSION_BIT_28, VERSION_BIT_29,
    VERSION_BIT_30, VERSION_BIT_31
};

class BASEKIT_API CVersionsMgr : public CStaticObject<CVersionsMgr> {
    friend class CStaticObject<CVersionsMgr>;

public:
    int IsVersions(int bit) const;
    int IsVersions(int bit, int subBit) const;
    int IsSubVersions(int bit) const;
    int SetVersions(int bit, int on);
    int SetSubVersions(int bit, int on);
    void SetVersionValue(int mask);
    void SetSubVersionValue(int mask);
    int GetVersionValue() const;
    int GetSubVersionValue() const;
    int SaveVersionToFile();
    void LoadFromFile(const std::wstring& path);
    std::wstring GetFilePath() const;

private:
    CVersionsMgr();
    virtual ~CVersionsMgr();
    int WriteMask(const wchar_t* section, uint32_t mask);

    std::wstring m_strPath;
    std::atomic<uint32_t> m_nVersion{0};
    std::atomic<uint32_t> m_nSubVersion{0};
    mutable std::mutex m_pathLock;  // the path (LoadFromFile may run beside a setter)
};
template <> CVersionsMgr CStaticObject<CVersionsMgr>::m_Instance;

// The variant bit of the process's CVersionsMgr (model seam and plug-ins).
BASEKIT_API int IsVersionsBit(int bit);
