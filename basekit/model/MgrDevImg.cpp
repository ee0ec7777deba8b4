/*
 * Fills the image lists of the device trees and computes which picture a vehicle, device or
 * channel gets from its current state. The Init methods append bitmaps in a fixed order and the
 * icon methods calculate indexes from that order, so a bitmap added, removed or moved on one side
 * needs the matching change on the other. Both sides also depend on the number of device types,
 * which is kept once a real value has been read. A GPS record is reduced to a state from 0 to 6,
 * and that number is the offset inside a block of ten pictures.
 */
#include "basekit/model/MgrDevImg.h"

#include <cstring>
#include <mutex>

#include "basekit/foundation/theme/PathManager.h"
#include "basekit/model/DevBase.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/VehicleBase.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "platform/core/Text.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageList.h"

template <>
CMgrDevImg* CStaticObject<CMgrDevImg>::GetInstance() {
    return &m_Instance;
}

namespace {

constexpr unsigned int kMaskWhite = 0xFFFFFF;
constexpr int kDefaultDeviceTypes = 19;  // item 1043's default

// Guards g_folder, which SetDevImageFolder may replace while an Init method is reading it.
std::mutex g_folderLock;
std::wstring g_folder;  // empty: the common theme folder

// The position is the state number: 0 alarm, 1 offline, 2 online, 3 no valid position, 4 and 5
// parked with ACC off and on, 6 active IO. Slots 7 to 9 fill the block up to ten, which the index
// formula multiplies by.
const wchar_t* const kVehicleSuffixes[10] = {L"_alarm.bmp",     L"_offline.bmp",    L"_online.bmp",   L"_parkaccon.bmp",
                                             L"_stopaccoff.bmp", L"_stopaccon.bmp",  L"_IOName.bmp",   L"_stopaccon.bmp",
                                             L"_stopaccon.bmp",  L"_stopaccon.bmp"};
// Same positions as the vehicle block, but everything from 4 on shares one picture, so parked and
// IO states look alike here.
const wchar_t* const kPttSuffixes[10] = {L"_alarm.bmp",      L"_offline.bmp",    L"_online.bmp",     L"_parkaccon.bmp",
                                         L"_stopaccoff.bmp", L"_stopaccoff.bmp", L"_stopaccoff.bmp", L"_stopaccoff.bmp",
                                         L"_stopaccoff.bmp", L"_stopaccoff.bmp"};
const wchar_t* const kPttPrefixes[4] = {L"ptt_pc", L"ptt_web", L"ptt_android", L"ptt_ios"};
const wchar_t* const kTerminals[4] = {L"PC", L"WEB", L"Android", L"IOS"};
const wchar_t* const kTerminalStates[4] = {L"_online.bmp", L"_in_group.bmp", L"_offline.bmp", L"_talking.bmp"};
// This order differs from the vehicle block and follows the offsets of GetDispatchImg2: online is
// 0 here and offline is 5.
const wchar_t* const kDispatchTypeSuffixes[7] = {L"_online.bmp",     L"_alarm.bmp",    L"_stopaccon.bmp", L"_stopaccoff.bmp",
                                                 L"_parkaccon.bmp",  L"_offline.bmp",  L"_IOName.bmp"};
const wchar_t* const kChannels[4] = {L"chn_normal.bmp", L"chn_alarm.bmp", L"chn_recording.bmp", L"chn_videoing.bmp"};

std::wstring ImageFolder() {
    {
        std::lock_guard<std::mutex> lock(g_folderLock);
        // A copy is returned because the string may change as soon as the lock is released.
        if (!g_folder.empty()) return g_folder;
    }
    return GetThemeCommonPath();
}

// Own IO names on, and an IO input (1-8 in status word 1, 9-20 in the channel word) active.
bool IoActive(const _tagGPSVehicleGps& gps) {
    // Item 82 set to 0 switches the IO state off altogether. The masks cover bits 20 to 27 for the
    // first eight inputs and bits 16 to 27 for the other twelve.
    return model::ReadIniInt(82) != 0 && ((gps.Status1 & 0x0FF00000u) != 0 || (gps.ChnWord & 0x0FFF0000u) != 0);
}

bool Parked(const _tagGPSVehicleGps& gps) { return (gps.Status1 & (1u << 13)) != 0; }

// 4 (ACC off), 5 (ACC on) or 2 (ACC on in parking mode) for a parked record.
int ParkedState(const _tagGPSVehicleGps& gps) {
    // Bit 1 of the status word is ACC. With it set and neither override active, bit 7 of ExtWord
    // decides: clear gives 5, set gives 2, so a vehicle in parking mode looks like one that is
    // simply online.
    if (model::IsOnlySupportSvrPeople() || model::ReadIniInt(641) != 0 || !(gps.Status1 & 2u)) return 4;
    return (gps.ExtWord & (1u << 7)) ? 2 : 5;
}

// The state of an online record; alarm is asked only when it decides.
template <class Alarm>
int OnlineState(const _tagGPSVehicleGps& gps, Alarm inAlarm) {
    // The order of the tests is the priority. Active IO hides everything else, and a record
    // without a valid position gives 3 before the alarm is asked, so its alarm does not show.
    if (IoActive(gps)) return 6;
    if (!CGPSStatusParse(gps).RegetValidStatus()) return 3;
    if (inAlarm()) return 0;
    if (Parked(gps)) return ParkedState(gps);
    return 2;
}

// Collects all states that hold together instead of the first that wins. The caller has already
// written one entry, and at most three follow (IO, alarm, parked), so the array needs room for
// four. No end mark is written.
template <class Alarm>
void OnlineStates(const _tagGPSVehicleGps& gps, Alarm inAlarm, int* states, int& n) {
    if (IoActive(gps)) states[n++] = 6;
    if (!CGPSStatusParse(gps).RegetValidStatus()) {
        states[n++] = 3;
        return;
    }
    if (inAlarm()) states[n++] = 0;
    if (Parked(gps)) {
        const int parked = ParkedState(gps);
        // State 2 is not added, because the caller's first entry already says whether the unit is
        // online.
        if (parked != 2) states[n++] = parked;
    }
}

// A copy of the GPS record of a device's running state (zero without one).
_tagGPSVehicleGps DeviceGps(CDevBase* dev) {
    _tagGPSVehicleGps gps;
    const _GPSVehicleState* running = dev->GetVehiRunning();
    if (running)
        std::memcpy(&gps, &running->Gps, sizeof(gps));
    else
        std::memset(&gps, 0, sizeof(gps));
    return gps;
}

// The vehicle is in alarm: its record with its main device, or its IO watch.
bool VehicleInAlarm(CVehicleBase* vehicle, const _tagGPSVehicleGps& gps) {
    CDevFunc main = vehicle->GetMainDevice();
    // The main device is held in a local so that it stays in place while the alarm test uses its
    // data.
    return CGPSStatusParse(gps).IsAlarmStatus(main.GetData()) != 0 || vehicle->GetIOStatusAlarm() != 0;
}

}  // namespace

namespace model {
// Where the Init methods read their bitmaps (empty: the common theme folder).
BASEKIT_API void SetDevImageFolder(const std::wstring& folder) {
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_folder = folder;
    // File names are appended directly to the folder, so "/img" is stored as "/img/". An empty
    // text stays empty, since that selects the theme folder. Lists that are already filled do not
    // change.
    if (!g_folder.empty() && g_folder.back() != L'/') g_folder += L'/';
}
}  // namespace model

// Gives the number of device types, N in the index formulas. Once stored it stays fixed, so the
// lists and the indexes computed later agree.
int CMgrDevImg::UpdateDeviceTypeCount() {
    int n = m_deviceTypeCount.load();
    if (n != 0) return n;
    n = model::ReadIniInt(1043);
    // A configuration that is not loaded yet answers 0: the default theme's count
    // serves until a real value is read (the next need reads again).
    if (n == 0) return kDefaultDeviceTypes;
    // Values outside 13 to 99 are pulled to the nearer limit: 5 becomes 13 and 150 becomes 99.
    if (n < 13) n = 13;
    if (n > 99) n = 99;
    int expected = 0;
    // Two threads may get here together and the first store wins. On failure the exchange loads
    // the stored value into expected, so both threads return the same count.
    if (!m_deviceTypeCount.compare_exchange_strong(expected, n)) n = expected;
    return n;
}

int CMgrDevImg::AddBmp(const std::wstring& path, unsigned int maskColor, ImageList& list) {
    QImage image;
    if (!platform::ui::LoadImageFile(QString::fromStdWString(path), &image)) return 0;
    return list.Add(image, static_cast<QRgb>(maskColor)) >= 0 ? 1 : 0;
}

void CMgrDevImg::AddThemeBmp(const std::wstring& folder, const std::wstring& name, ImageList& list) {
    // A missing or unreadable bitmap still takes up a place; without it every later picture would
    // slip down by one and the computed indexes would point at the wrong images.
    if (!AddBmp(folder + name, kMaskWhite, list)) list.AddPlaceholder();
}

void CMgrDevImg::InitDevStateImgList(ImageList& list, long mode) {
    const int n = UpdateDeviceTypeCount();
    if (mode == 1 && model::IsOnlySupportSvrPeople() && model::IsDispatchLogin()) {
        InitDispatchImgList(list);
        return;
    }
    const std::wstring folder = ImageFolder();
    // These nine pictures and the six below fill indexes 0 to 14, which is where the 15 in
    // GetVehiIcon comes from. GetChnIcon relies on 5, 7, 8 and 9 of them.
    for (const wchar_t* name : {L"root.bmp", L"group.bmp", L"team.bmp", L"group.bmp", L"group.bmp", L"chn_normal.bmp",
                                L"chn_alarm.bmp", L"chn_recording.bmp", L"chn_videoing.bmp"})
        AddThemeBmp(folder, name, list);
    for (int i = 0; i < 6; ++i) AddThemeBmp(folder, L"chn_record_faild.bmp", list);
    // Each type takes ten places from index 15 on. With 19 types they end at 204, and the
    // push-to-talk blocks follow from 205.
    for (int t = 1; t <= n; ++t)
        for (const wchar_t* suffix : kVehicleSuffixes) AddThemeBmp(folder, platform::Format(L"%d", t) + suffix, list);
    for (const wchar_t* prefix : kPttPrefixes)
        for (const wchar_t* suffix : kPttSuffixes) AddThemeBmp(folder, std::wstring(prefix) + suffix, list);
}

void CMgrDevImg::InitDispatchImgList(ImageList& list) {
    const int n = m_deviceTypeCount.load();
    const std::wstring folder = ImageFolder();
    AddThemeBmp(folder, L"root.bmp", list);
    // The four group pictures are indexes 1 to 4. The terminals then start at 5, 9, 13 and 17, and
    // the device types at 21, the bases used in GetDispatchImg.
    for (int i = 0; i < 4; ++i) AddThemeBmp(folder, L"group.bmp", list);
    for (const wchar_t* terminal : kTerminals)
        for (const wchar_t* state : kTerminalStates) AddThemeBmp(folder, std::wstring(terminal) + state, list);
    for (int t = 1; t <= n; ++t)
        for (const wchar_t* suffix : kDispatchTypeSuffixes)
            AddThemeBmp(folder, platform::Format(L"%d", t) + suffix, list);
    for (const wchar_t* name : kChannels) AddThemeBmp(folder, name, list);
}

void CMgrDevImg::InitChuanTreeImgList(ImageList& list) {
    const std::wstring folder = ImageFolder();
    for (const wchar_t* name : {L"root.bmp", L"group.bmp", L"chuan_user.bmp", L"chuan_user_online.bmp"})
        AddThemeBmp(folder, name, list);
}

// Besides returning the state this stores it in the vehicle, so asking for an icon or a map image
// updates it too. A null vehicle counts as offline.
int CMgrDevImg::GetVehiCurState(CVehicleBase* vehicle) {
    if (!vehicle) return 1;
    int state = 1;
    if (vehicle->IsOnline()) {
        _GPSVehicleState running;
        // Working on a copy keeps every test on the same record even if a new one arrives
        // meanwhile.
        vehicle->GetVehiRunningCopy(running);
        const _tagGPSVehicleGps& gps = running.Gps;
        state = OnlineState(gps, [&] { return VehicleInAlarm(vehicle, gps); });
    }
    // With version 18 and item 120 on, a lost position does not show as 3; the state held by the
    // vehicle is used instead. This must come before SetVehiState, which overwrites that state.
    if (model::IsVersions(18) && state == 3 && model::ReadIniInt(120) != 0) state = vehicle->GetVehiState();
    vehicle->SetVehiState(state);
    return state;
}

int CMgrDevImg::GetDevCurState(CDevBase* dev) {
    if (!dev || !dev->IsOnline()) return 1;
    const _tagGPSVehicleGps gps = DeviceGps(dev);
    return OnlineState(gps, [&] { return CGPSStatusParse(gps).IsAlarmStatus(dev) != 0; });
}

void CMgrDevImg::GetVehiCurState(CVehicleBase* vehicle, int* states) {
    if (!vehicle || !states) return;
    int n = 0;
    // Unlike the single-state form, an offline vehicle still has its record examined, so 1 can be
    // followed by other states. Nothing is stored in the vehicle.
    states[n++] = vehicle->IsOnline() ? 2 : 1;
    _GPSVehicleState running;
    vehicle->GetVehiRunningCopy(running);
    const _tagGPSVehicleGps& gps = running.Gps;
    OnlineStates(gps, [&] { return VehicleInAlarm(vehicle, gps); }, states, n);
}

void CMgrDevImg::GetDevCurState(CDevBase* dev, int* states) {
    if (!dev || !states) return;
    int n = 0;
    states[n++] = dev->IsOnline() ? 2 : 1;
    const _tagGPSVehicleGps gps = DeviceGps(dev);
    OnlineStates(gps, [&] { return CGPSStatusParse(gps).IsAlarmStatus(dev) != 0; }, states, n);
}

int CMgrDevImg::IconType(CVehicleBase* vehicle, int n) {
    if (!vehicle) return 0;
    // Byte 105 is the 1-based device-type picture; 0 or a number past N would name
    // pictures of another block (channels, push-to-talk terminals) or none: type 1.
    int type = vehicle->GetInfoByte105() - 1;
    if (type < 0 || type >= n) type = 0;
    // Such vehicles use the push-to-talk blocks behind the N device types. Login types 0 and 1
    // share the first block, and 2 to 4 take the next three; any other keeps the device type. With
    // N = 19, login type 3 gives 21 and so the block at 21 * 10 + 15 = 225.
    if (vehicle->IsPeopleType5()) {
        const int k = vehicle->GetMainDevLoginType();
        if (k == 0)
            type = n;
        else if (k >= 1 && k <= 4)
            type = n + k - 1;
    }
    return type;
}

int CMgrDevImg::GetVehiIcon(CVehicleBase* vehicle) {
    const int n = UpdateDeviceTypeCount();
    // Ten pictures per type after the 15 fixed ones: the second type (index 1) in state 2 gives 10
    // + 2 + 15 = 27, the place of "2_online.bmp".
    return IconType(vehicle, n) * 10 + GetVehiCurState(vehicle) + 15;
}

int CMgrDevImg::GetDevIcon(CDevBase* dev) {
    if (!dev) return 0;
    // The picture block comes from the owning vehicle, the state from the device itself. A device
    // without a valid owner gets 0, the root picture.
    CVehicleFunc owner = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(dev->GetID());
    if (!owner.IsValid()) return 0;
    const int n = m_deviceTypeCount.load() ? m_deviceTypeCount.load() : UpdateDeviceTypeCount();
    return IconType(owner.GetData(), n) * 10 + GetDevCurState(dev) + 15;
}

int CMgrDevImg::GetVehiMapImg(CVehicleBase* vehicle) { return ConvertState2MapImg(GetVehiCurState(vehicle)); }
int CMgrDevImg::GetDevMapImg(CDevBase* dev) { return ConvertState2MapImg(GetDevCurState(dev)); }

int CMgrDevImg::GetChnIcon(int recordingWanted, int recording, int videoOpen) const {
    // While recording is wanted, an open video makes no difference: the answer is the recording
    // picture (7) or the failed one (9). Otherwise it is 8 with video open and 5 without.
    if (recordingWanted) return recording ? 7 : 9;
    return videoOpen ? 8 : 5;
}

// Map images have a numbering of their own, unrelated to the tree lists. A state outside 0 to 6
// gives -1, so callers must be ready for no image.
int CMgrDevImg::ConvertState2MapImg(int state) {
    switch (state) {
        case 0: return 3;
        case 1: return 1;
        case 2: return 0;
        case 3: return 2;
        case 4: return 10;
        case 5: return 9;
        case 6: return 11;
        default: return -1;
    }
}

// Codes 100 to 103 are the four terminal states and reach offsets 0 to 3. Codes 0 to 6 are the
// vehicle states, reordered to match the seven dispatch pictures, and an unknown code shows as
// online.
int CMgrDevImg::GetDispatchImg2(int base, int state) {
    int offset = 0;
    switch (state) {
        case 100: case 2: offset = 0; break;
        case 101: case 0: offset = 1; break;
        case 102: case 5: offset = 2; break;
        case 103: case 4: offset = 3; break;
        case 3: offset = 4; break;
        case 1: offset = 5; break;
        case 6: offset = 6; break;
        default: offset = 0; break;
    }
    return base + offset;
}

int CMgrDevImg::GetDispatchImg(int kind, int state, int devType) {
    const int n = UpdateDeviceTypeCount();
    switch (kind) {
        case 0: return 0;
        case 1: case 2: case 3: case 4: return kind;
        case 10: return GetDispatchImg2(13, state);
        case 11: return GetDispatchImg2(5, state);
        case 12:
            // Device types run 1..N; any other number names the first type.
            if (devType < 1 || devType > n) devType = 1;
            // Seven pictures per type from index 21: type 3 in state 1 gives 21 + 14 + 5 = 40,
            // which is "3_offline.bmp".
            return GetDispatchImg2(21 + 7 * (devType - 1), state);
        case 13: return GetDispatchImg2(9, state);
        case 14: return GetDispatchImg2(17, state);
        // The channel pictures follow the last type, so with N = 19 they are indexes 154 to 157.
        case 200: case 201: case 202: case 203: return 21 + 7 * n + (kind - 200);
        default: return 0;
    }
}

int CMgrDevImg::IsDispatchMemberImg(int index) {
    const int n = UpdateDeviceTypeCount();
    // Members are the terminals and device types, between the group pictures and the channels: 5
    // to 153 when N is 19.
    return index >= 5 && index < 7 * n + 21 ? 1 : 0;
}
