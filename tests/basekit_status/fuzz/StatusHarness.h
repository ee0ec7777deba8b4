// One formatting pass over hostile bytes: the bytes give the record, the
// vehicle's extended alarm data, the device kind, protocol, disk type and
// capabilities, the server generation, a few configuration items, shields and
// variant bits; every text entry point runs over them. Shared by the libFuzzer
// target and the bad-input test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "basekit/model/AlarmCodes.h"
#include "basekit/model/DevBase.h"
#include "basekit/model/Factory.h"
#include "basekit/model/FormatStringMgr.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/MgrJTT.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/ModelPeers.h"
#include "basekit/model/StatusEnv.h"
#include "basekit/model/VESKAbnormalIO.h"
#include "basekit/model/VehicleBase.h"
#include "basekit/model/VehicleFunc.h"
#include "tests/common/ModelSettings.h"

namespace statusfuzz {

// Input that runs out reads as zeros instead of failing, so short input still fills every record:
// with 3 bytes left, a 4-byte field gets those 3 and a final zero.
struct Reader {
    const uint8_t* p;
    std::size_t n;
    uint8_t Byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    // Clearing the whole target first gives the part past the end of the input its zeros. The copy
    // is capped at the bytes left, so n never wraps.
    void Bytes(void* out, std::size_t size) {
        std::memset(out, 0, size);
        const std::size_t k = size < n ? size : n;
        std::memcpy(out, p, k);
        p += k;
        n -= k;
    }
};

// Returned by reference so that RunOnce can set and clear the pointer that the lookups below read;
// it is null between passes.
inline CVehicleBase*& OwnerSlot() {
    static CVehicleBase* owner = nullptr;
    return owner;
}
// Every device belongs to the pass's vehicle, in place of the registry's lookups.
struct SlotPeers : CModelPeers {
    CVehicleFunc FindOwnerOfDevice(const CDevBase*) override { return CVehicleFunc(OwnerSlot()); }
    CVehicleFunc FindVehicleFromDev(const char*) override { return CVehicleFunc(OwnerSlot()); }
};
// One object for the life of the process, so its address stays valid once handed out. RunOnce
// fills the slot but does not install this object.
inline SlotPeers& OwnerPeers() {
    static SlotPeers peers;
    return peers;
}

// Returns the total length of the texts (keeps the work from being optimised away).
inline std::size_t RunOnce(const uint8_t* data, std::size_t size) {
    Reader r{data, size};
    _tagGPSVehicleGps gps;
    r.Bytes(&gps, sizeof(gps));
    // Declarators are evaluated left to right, so this order is the input layout; reordering them
    // changes what a stored input means.
    const uint8_t kind = r.Byte(), proto = r.Byte(), disk = r.Byte(), flags = r.Byte(), items = r.Byte();
    uint32_t caps = 0;
    r.Bytes(&caps, sizeof(caps));
    _tagGPSVehicleStateExDataAlarm ex;
    r.Bytes(&ex, sizeof(ex));

    modelsettings::SetServer((flags & 1) != 0, (flags & 2) != 0);
    modelsettings::SetPeopleMode((flags & 4) != 0, (flags & 8) != 0);
    // The bits of items are shared: 11 % 8 and 27 % 8 are both 3, so items 0x08 sets version bits
    // 11 and 27 and also configuration item 72.
    for (int bit : {0, 11, 12, 14, 27}) modelsettings::SetVersionBit(bit, (items >> (bit % 8)) & 1);
    modelsettings::SetConfigItem(651, (items >> 1) & 1);
    modelsettings::SetConfigItem(168, (items >> 2) & 1);
    modelsettings::SetConfigItem(72, (items >> 3) & 1);
    modelsettings::SetConfigItem(147, (items >> 4) & 1);
    modelsettings::SetConfigItem(350, (items >> 5) & 1);
    modelsettings::SetConfigItem(200, (items >> 6) & 1);
    modelsettings::SetConfigItem(541, (items >> 7) & 1);
    modelsettings::SetAlarmShielded(alarmcode::GPS_ALARM_TYPE_DISK_1, (flags & 16) != 0);
    modelsettings::SetAlarmShielded(alarmcode::GPS_ALARM_TYPE_OVERSPEED, (flags & 32) != 0);

    _tagGPSVehiDevRelation rec;
    std::memset(&rec, 0, sizeof(rec));
    std::memcpy(rec.DevIDNO, "F1", 2);
    // The count 26 is the length of the list without its terminator, which comes from the memset;
    // change both together.
    std::memcpy(rec.ChnList, "1,2,3,4,5,6,7,8,9,10,11,12", 26);
    // Kind and protocol are folded into 0-4 and 0-7, while the disk type keeps its whole byte and
    // can turn negative: 200 becomes -56.
    rec.DevKind = kind % 5;
    rec.Protocol = static_cast<int8_t>(proto % 8);
    rec.DiskType = static_cast<int8_t>(disk);
    rec.Capability = caps;
    rec.Online = flags >> 7;
    CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
    _tagGPSDevInfo info;
    std::memset(&info, 0, sizeof(info));
    info.VehiID = 7;
    std::memcpy(info.VehiIDNO, "FV", 2);
    info.LayoutKind = 1;
    info.ChnCount = static_cast<uint8_t>(disk % 16);
    info.Layout[0] = static_cast<uint8_t>(proto);  // IO count, up to 255
    info.Layout[1] = static_cast<uint8_t>(kind);   // temperature sensors, up to 255
    v->SetDevInfo(&info);
    // The object type must agree with the folded kind: byte 8 gives kind 3 and a type 3 object,
    // and the other kinds use type 1.
    CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(rec.DevKind == 3 ? 3 : 1);
    d->SetDevRelationInfo(&rec);
    d->SetDevVehicleHandle(v);
    v->AddDevice(d);
    v->SetGPSVehicleStateExData(ex);
    OwnerSlot() = v;
    // The id repeats info.VehiID, so the watch finds this entry for the pass's vehicle. The time
    // is raw input and may be no real date.
    CVESKAbnormalIO::GetInstance()->UpdateAlarmStatus(7, items & 15, gps.Time);

    std::size_t total = 0;
    CGPSStatusParse p(gps);
    std::wstring s, a, e;
    p.FormatStatus2String(d, s, a, e, flags & 64, 0);
    total += s.size() + a.size() + e.size();
    // Emptied so that the second call starts from blank texts and the first call's lengths are not
    // counted twice.
    s.clear(), a.clear(), e.clear();
    p.FormatDevStatus2Str(d, s, a, e);
    total += s.size() + a.size() + e.size() + p.IsAlarmStatus(d);
    total += p.GetVehicleRunningStaus(d, flags & 1, 12.5f, flags & 2, L"").size();
    total += p.GetPeopleRunningStatus(d, flags & 1, 0.0f, 0, L"").size();
    total += p.GetDVRRunningStatus(d, 0).size() + p.GetMoblieRunningStatus(d, 0).size();
    total += p.FormatDevOtherStatus(d).size() + p.FormatOBD2String().size() + p.GetVideo1078DiskError().size();
    std::wstring alarm;
    total += p.ParseIsDiskAlarm(v, alarm) + p.ParseIsNoRecord(v, alarm) + alarm.size();
    CMgrJTT* j = CMgrJTT::GetInstance();
    // Here kind is the unfolded byte, so the media type also sees values outside 0-4.
    total += j->GetAlarmMaskString(gps.AlarmWord).size() + j->GetVideoAlarmMaskString(gps.Status2).size() +
             j->GetMediaType(static_cast<int8_t>(kind)).size() + j->GetAbnormalDrive(gps.ChnWord, proto).size();
    total += FormatStringMgr::FormatSBTireAlarmType(static_cast<int>(gps.ChnWord)).size() +
             FormatStringMgr::FormatSBSimilscore(static_cast<int>(gps.AuxValue)).size();

    // Cleared before the vehicle is deleted, so no lookup can return a dangling pointer. An early
    // return added above would have to do both steps.
    OwnerSlot() = nullptr;
    CFactory::GetInstance()->DeleteVehicleObject(v);
    return total;
}

}  // namespace statusfuzz
