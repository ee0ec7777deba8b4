/*
 * Joins device numbers from the host or from server records to names in the vehicle registry, and
 * builds file paths and keys from them. Lookups go through the model's peers, and an unknown
 * device gives an empty or zero result, except in the download path, where its number stands in
 * for the name. Texts that become folder names are encoded first, and the finished path is
 * compared with the root before a folder is made.
 */
#include "basekit/model/DeviceHelpers.h"

#include <cstdio>
#include <cstring>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/model/DevFunc.h"
#include "basekit/model/ModelPeers.h"
#include "basekit/foundation/text/TextConvert.h"
#include "basekit/model/VehicleBase.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"

namespace {

// Bytes of a fixed-size text field up to its first NUL.
std::string FieldText(const char* field, size_t size) {
    // The size bound matters for a field filled to its end, which has no NUL.
    size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    return std::string(field, n);
}

// Lexical normal form of an absolute or relative path with "/" separators.
std::string Normal(const std::wstring& path) { return platform::NormalizePath(WideToUtf8(path.c_str())); }

}  // namespace

std::wstring GetChannelString(int devId, int mask) {
    std::wstring text;
    const CDevFunc dev = model::Peers().FindDvsDeviceByID(devId);
    if (!dev.IsValid()) return text;
    const int count = dev.GetData()->GetChnCount();
    const unsigned bits = static_cast<unsigned>(mask);
    // The bit index wraps to keep the shift below 32, so mask 5 selects channels 0 and 2 and, on a
    // larger device, 32 and 34 too.
    for (int i = 0; i < count; ++i)
        if (bits & (1u << (i % 32))) AddStringStatus(text, dev.GetData()->GetChnName(i), L",");
    return text;
}

int GetDevAndChnName(const wchar_t* devIdno, int channel, std::wstring& name, std::wstring& channelName) {
    if (devIdno == nullptr) return 0;
    const std::string idno = WideToUtf8(devIdno);
    const CVehicleFunc vehicle = model::Peers().FindVehicleFromDev(idno.c_str());
    if (!vehicle.IsValid()) return 0;
    channelName = vehicle.GetData()->GetChnName(static_cast<unsigned>(channel));
    name = vehicle.GetData()->GetVehiName();
    return 1;
}

std::wstring GetVRKey(int a, int b, int c) { return platform::Format(L"%d-%d-%d", a, b, c); }
std::wstring GetVRKey(const _tagPreviewParam_S& p) { return GetVRKey(p.nParam1, p.nParam2, p.nParam3); }

// Encoding "%" as well keeps an encoded character distinct from the same text typed literally. For
// example, "a:b" becomes "a%3Ab" and ".." becomes "%2E%2E", while "a.b" keeps its dot. Empty text
// stays empty.
std::wstring SafePathComponent(const std::wstring& text) {
    static const std::wstring kUnsafe = L"/\\:*?\"<>|%";
    std::wstring out;
    bool onlyDots = !text.empty();
    for (wchar_t c : text)
        if (c != L'.') onlyDots = false;
    for (wchar_t c : text) {
        // Tested before each append, so a last encoded character started at length 119 can bring
        // the result to 122.
        if (out.size() >= 120) break;
        const bool encode = c < 0x20 || c == 0x7F || kUnsafe.find(c) != std::wstring::npos || (onlyDots && c == L'.');
        if (encode)
            out += platform::Format(L"%%%02X", static_cast<unsigned>(c) & 0xFF);
        else
            out.push_back(c);
    }
    return out;
}

std::wstring GetDownFilePath(const wchar_t* root, const _tagGPSFile* file, bool* created) {
    if (created) *created = false;
    if (root == nullptr || file == nullptr) return L"";
    const std::string idno = FieldText(file->szDevIDNO, sizeof(file->szDevIDNO));
    const std::wstring device = AnsiToWide(idno.c_str(), static_cast<int>(idno.size()));
    std::wstring name;
    {
        const CVehicleFunc vehicle = model::Peers().FindVehicleFromDev(idno.c_str());
        if (vehicle.IsValid())
            name = vehicle.GetData()->GetVehiName();
        else
            name = device;
    }
    std::wstring base = root;
    if (!base.empty() && base.back() != L'/' && base.back() != L'\\') base.push_back(L'/');
    const std::wstring sub =
        platform::Format(L"%s(%s)/%04d-%02d-%02d/", SafePathComponent(name).c_str(),
                         SafePathComponent(device).c_str(), file->nYear, file->nMonth, file->nDay);
    const std::wstring path = base + sub;
    // The components cannot hold separators; the check below keeps that promise.
    std::string normalBase = Normal(base);
    const std::string normalPath = Normal(path);
    // The closing "/" makes the prefix test stop at a folder boundary; without it "/data/down2"
    // would pass as lying under "/data/down".
    if (normalBase.empty() || normalBase.back() != '/') normalBase.push_back('/');
    // The size test also turns down a path equal to the base, and it comes before CreateDirTree so
    // that a refused path creates nothing.
    if (normalPath.size() <= normalBase.size() || normalPath.compare(0, normalBase.size(), normalBase) != 0)
        return L"";
    CreateDirTree(path);
    if (created) *created = platform::PathIsFolder(WideToUtf8(path.c_str()));
    return path;
}

// A path ending in a separator gives an empty name.
std::wstring GetFileName(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
    for (wchar_t& c : name)
        if (c == L':') c = L'-';
    if (name == L".") return L"-";
    if (name == L"..") return L"--";
    return name;
}

// Existence and size are separate answers: a file that exists but cannot be opened still returns
// 1, with size 0.
int IsFileEixt(const wchar_t* path, unsigned long& size) {
    size = 0;
    if (path == nullptr) return 0;
    const std::string p = platform::NormalizeSeparators(WideToUtf8(path));
    if (!platform::PathExists(p)) return 0;
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
        // fopen in read mode can succeed on a folder on some platforms, so the folder test keeps
        // its size at 0.
        if (!platform::PathIsFolder(p)) {
            const int64_t n = platform::FileSize(p);
            if (n > 0) size = static_cast<unsigned long>(n);
        }
        std::fclose(f);
    }
    return 1;
}

int CheckQlvConfigPath(const wchar_t* folder) {
    if (folder == nullptr || *folder == 0) return 0;
    return CreateDirTree(folder) ? 1 : 0;
}

int OnIsRegistOCX(const wchar_t*) { return 0; }
int OnIsRegistOCX(const GUID& guid) { return OnIsRegistOCX(ConvertGUID2Str(guid).c_str()); }
