// The local databases' two calls that find vehicles (declared in
// basekit/foundation/storage/LocalDatabaseMgr.h): a capture search by group or
// device number, and a server capture stored under its device's vehicle. They ask
// the vehicle registry, so they are written here, on the model's side.
#include <cstring>
#include <vector>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/records/GPSFile.h"
#include "basekit/foundation/storage/LocalDatabaseMgr.h"
#include "basekit/foundation/storage/LocalDatabaseMgrInternal.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/model/ModelPeers.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"

using namespace localdb;

namespace {

// Empty parts are kept, so a field's position never shifts: "a||b" gives three parts and an empty
// text gives one empty part.
std::vector<std::wstring> SplitAt(const std::wstring& text, wchar_t sep) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
        if (at == std::wstring::npos) break;
        start = at + 1;
    }
    return parts;
}

// id is written only when the result is true; an empty number or one without a valid vehicle
// leaves it alone.
bool VehicleOfDevice(const std::string& devIdno, int& id) {
    if (devIdno.empty()) return false;
    const CVehicleFunc vehicle = model::Peers().FindVehicleFromDev(devIdno.c_str());
    if (!vehicle.IsValid()) return false;
    id = vehicle.GetID();
    return true;
}

// The number may fill its field without a terminator, so the scan stops at width.
std::string DeviceNumber(const char* field, size_t width) {
    size_t n = 0;
    while (n < width && field[n] != 0) ++n;
    return std::string(field, n);
}

}  // namespace

// The condition holds group, device number, channel, type mode, day, first second, last second and
// type value, split by '|'. A nonzero group overrides the device number. Every path returns 1, so
// the outcome shows only in count and out.
int CLocalDatabaseMgr::CI_SearchData(const std::wstring& condition, _tagCaptureImage_S** out, int* count) {
    std::vector<std::wstring> f = SplitAt(condition, L'|');
    // A short condition returns before count or out is touched, as does an unopened database, so
    // callers must initialise both beforehand.
    if (f.size() < 8) return 1;
    {
        // This early test spares the registry lookup when there is no database. The lock is
        // released again so that the registry is not queried while it is held.
        ReadGuard guard(m_pImpl->rw);
        if (!m_pImpl->clientImage) return 1;
    }
    CLocalDatabaseClientImage::Search search;
    std::vector<int> ids;
    const int group = platform::ParseInt(f[0]);
    if (group != 0) {
        CVehicleBase** vehicles = nullptr;
        int n = 0;
        CVehicleBaseMgr::GetInstance()->GetGroupAllDevID(group, &vehicles, n, -1, -1, -1);
        for (int i = 0; i < n; ++i)
            if (vehicles && vehicles[i]) ids.push_back(vehicles[i]->GetID());
        // The array came from GetGroupAllDevID and is released here; only the vehicle ids are
        // carried on.
        BASEKIT_Release(vehicles);
        search.vehicleIds = &ids;  // an empty group matches nothing
    } else {
        // A device number that no vehicle owns matches nothing (rather than every
        // vehicle's captures); an empty one leaves the vehicle open.
        std::string dev = platform::WideToAnsi(f[1]);
        int id = 0;
        // For an unowned number ids stays empty but is still handed over below, and that empty
        // list is what makes the search match nothing.
        if (VehicleOfDevice(dev, id)) ids.push_back(id);
        if (!dev.empty()) search.vehicleIds = &ids;
    }
    const int channel = platform::ParseInt(f[2]);
    // Both 98 and -1 ask for every channel.
    search.anyChannel = channel == 98 || channel == -1;
    search.channel = channel;
    search.typeMode = platform::ParseInt(f[3]);
    search.from = f[4] + L" " + FormatSecond(platform::ParseInt(f[5]));
    search.to = f[4] + L" " + FormatSecond(platform::ParseInt(f[6]));
    search.typeValue = platform::ParseInt(f[7]);

    std::vector<_tagCaptureImage_S> found;
    {
        ReadGuard guard(m_pImpl->rw);
        // The database may have gone away while the lock was free, so the pointer is tested again.
        // The search holds a pointer to ids, which must therefore live until this call returns.
        if (!m_pImpl->clientImage) return 1;
        found = m_pImpl->clientImage->SearchData(search);
    }
    // The count is stored before out is tested, so a caller can pass a null out to learn the
    // number alone.
    if (count) *count = static_cast<int>(found.size());
    if (found.empty() || !out) return 1;
    // The records are copied as plain bytes into an array that passes to the caller. If allocation
    // fails, count goes back to 0 so that it never promises records that out does not hold.
    void* array = BasekitAllocArray(found.size() * sizeof(_tagCaptureImage_S));
    if (!array) {
        if (count) *count = 0;
        return 1;
    }
    std::memcpy(array, found.data(), found.size() * sizeof(_tagCaptureImage_S));
    *out = static_cast<_tagCaptureImage_S*>(array);
    return 1;
}

int CLocalDatabaseMgr::SI_InsertData(const _tagGPSFile& file, const std::wstring& localPath) {
    {
        ReadGuard guard(m_pImpl->rw);
        if (!m_pImpl->serverImage) return 1;
    }
    int vehicleId = 0;
    // A capture whose device belongs to no vehicle is not stored, and the result is 1.
    if (!VehicleOfDevice(DeviceNumber(file.szDevIDNO, sizeof(file.szDevIDNO)), vehicleId)) return 1;
    // The lock is taken anew after the registry lookup and held through the insert, so the pointer
    // tested here is the one used.
    ReadGuard guard(m_pImpl->rw);
    return m_pImpl->serverImage ? m_pImpl->serverImage->InsertData(vehicleId, file, localPath) : 1;
}

