// TableAlarmLinkage: the actions of one vehicle (or the default row, -1) and alarm type.
#include <cstring>

#include "basekit/foundation/storage/LocalDatabaseTablesInternal.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"

namespace localdb {

namespace {

// Packs an alarm action record into two time columns and five bar-separated text columns, and
// unpacks such a row into a record again. InsertData and FindData share the order of the parts
// inside each column, so a change to one needs the same change in the other. Both find the row by
// vehicle and alarm type, and the table must exist before they run. Loading overwrites only the
// fields the stored text has parts for; the rest of the caller's record stays as it was.
int Bit(const _tagAlarmBaseAction& a, uint8_t bit) { return (a.ActionFlags & bit) ? 1 : 0; }

// Empty parts are kept so that every later part holds its position: "1||5" gives "1", "" and "5".
// Empty text gives no parts at all, which makes FindData skip that column.
std::vector<std::wstring> SplitBar(const std::wstring& text) {
    std::vector<std::wstring> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find(L'|', start);
        parts.push_back(text.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
        if (bar == std::wstring::npos) break;
        start = bar + 1;
    }
    return parts;
}

// A stored switch sets or clears its bit (a stale bit of the caller's record must not
// report an action that is switched off in storage).
void ApplySwitch(_tagAlarmBaseAction& a, uint8_t bit, const std::wstring& value) {
    if (platform::ParseInt(value) != 0) a.ActionFlags |= bit;
    else a.ActionFlags &= static_cast<uint8_t>(~bit);
}

int Number(const std::wstring& value) { return platform::ParseInt(value); }

// Stops at the first zero or at the end of the array, so a name that fills the whole field is not
// read past it.
std::wstring SoundName(const _tagAlarmBaseAction& a) {
    size_t n = 0;
    while (n < sizeof(a.SoundFile) && a.SoundFile[n] != 0) ++n;
    return platform::AnsiToWide(std::string_view(a.SoundFile, n));
}

}  // namespace

// Reads digits at the fixed offsets 0, 3 and 6, so hours and minutes need two digits each.
// "08:30:15" gives 8 * 3600 + 30 * 60 + 15 = 30615. A field beyond the end of the text counts as
// 0.
int ParseDayTimeText(const std::wstring& text) {
    auto field = [&](size_t pos) {
        int v = 0;
        for (size_t i = pos; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && v < 100000000; ++i)
            v = v * 10 + (text[i] - L'0');
        return v;
    };
    return field(0) * 3600 + field(3) * 60 + field(6);
}

int CLocalDatabaseAlarmLinkage::CreateTable() {
    if (!m_pConn) return 1;
    // The UNIQUE clause makes an insert double as an update: InsertData stores AlarmInfo as 0 each
    // time, so a second insert for the same vehicle and type replaces the first row.
    return ExecSql("CREATE TABLE " + Table() +
                   " ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [VehiID] INT NOT NULL, [AlarmType] INT(2) NOT NULL, "
                   "[AlarmInfo] INT(2) NOT NULL, [BegTime] TIME NOT NULL, [EndTime] TIME NOT NULL, [Preview_Info] "
                   "TEXT, [AlarmSound_Info] TEXT, [Snapshot_Info] TEXT, [Record_Info] TEXT, [Other_Info] TEXT, "
                   "UNIQUE([VehiID],[AlarmType],[AlarmInfo]) ON CONFLICT REPLACE );");
}

int CLocalDatabaseAlarmLinkage::InsertData(const _tagAlarmBaseAction& a) {
    // A record with preview on, values 2 and 10, the second switch off and a last value of 0
    // becomes "1|2|10|0|0".
    std::wstring preview = platform::Format(L"%d|%d|%d|%d|%d", Bit(a, ALARM_ACTION_PREVIEW), int{a.PreviewValue1},
                                            a.PreviewValue2, Bit(a, ALARM_ACTION_PREVIEW2), int{a.PreviewValue3});
    std::wstring sound = platform::Format(L"%d|%s|%d", Bit(a, ALARM_ACTION_SOUND), SoundName(a).c_str(), a.SoundValue);
    std::wstring snapshot = platform::Format(L"%d|%d|%d|%d", Bit(a, ALARM_ACTION_SNAPSHOT), a.SnapshotValue1,
                                             int{a.SnapshotValue2}, int{a.SnapshotValue3});
    std::wstring record =
        platform::Format(L"%d|%d|%d", Bit(a, ALARM_ACTION_RECORD), a.RecordValue1, int{a.RecordValue2});
    std::wstring other = platform::Format(L"%d|%d|%d", Bit(a, ALARM_ACTION_OTHER1), Bit(a, ALARM_ACTION_OTHER2),
                                          Bit(a, ALARM_ACTION_OTHER3));
    // The literal 0 for AlarmInfo takes no bound value; the nine values fill the remaining columns
    // in the order of the column list.
    return ExecSql("INSERT INTO [" + Table() +
                       "] (VehiID, AlarmType, AlarmInfo, BegTime, EndTime, Preview_Info, AlarmSound_Info, "
                       "Snapshot_Info, Record_Info, Other_Info) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?);",
                   {int64_t{a.VehiID}, int64_t{a.AlarmType}, FormatSecond(a.BegTime), FormatSecond(a.EndTime),
                    preview, sound, snapshot, record, other});
}

// Also returns 0 when no row matched, because SQLite counts a DELETE that finds nothing as done.
int CLocalDatabaseAlarmLinkage::DeleteData(const _tagAlarmBaseAction& a) {
    return CLocalDatabaseBase::DeleteData("VehiID = ? AND AlarmType = ?", {int64_t{a.VehiID}, int64_t{a.AlarmType}});
}

// The caller sets VehiID and AlarmType first. There is no fallback to the default row here: a
// caller that wants it asks again with -1.
int CLocalDatabaseAlarmLinkage::FindData(_tagAlarmBaseAction& a) {
    QueryResult r = Query("SELECT BegTime, EndTime, Preview_Info, AlarmSound_Info, Snapshot_Info, Record_Info, "
                          "Other_Info FROM [" +
                              Table() + "] WHERE VehiID = ? AND AlarmType = ?;",
                          {int64_t{a.VehiID}, int64_t{a.AlarmType}});
    if (r.rc != 0) return r.rc;
    // A missing row gives 1, the same code as a missing connection, and the record is still
    // untouched at this point.
    if (r.rows.size() != 1 || r.rows[0].size() < 7) return 1;
    const auto& row = r.rows[0];
    // A fixed value, not the column's: the SELECT does not read AlarmInfo.
    a.AlarmInfo = 1;
    a.BegTime = ParseDayTimeText(row[0]);
    a.EndTime = ParseDayTimeText(row[1]);

    std::vector<std::wstring> v = SplitBar(row[2]);  // preview
    // Each part is guarded by its own size check, so a shorter text such as "1|2" sets the switch
    // and the first value and leaves the later fields alone.
    if (v.size() > 0) ApplySwitch(a, ALARM_ACTION_PREVIEW, v[0]);
    if (v.size() > 1) a.PreviewValue1 = static_cast<int8_t>(Number(v[1]));
    if (v.size() > 2) a.PreviewValue2 = Number(v[2]);
    if (v.size() > 3) ApplySwitch(a, ALARM_ACTION_PREVIEW2, v[3]);
    if (v.size() > 4) a.PreviewValue3 = static_cast<int16_t>(Number(v[4]));

    v = SplitBar(row[3]);  // sound
    if (v.size() > 0) ApplySwitch(a, ALARM_ACTION_SOUND, v[0]);
    if (v.size() > 1) {
        std::string name = platform::WideToAnsi(v[1]);
        // Clearing the array first removes the tail of a longer earlier name. At most 31 bytes are
        // then copied, so a longer name is cut.
        std::memset(a.SoundFile, 0, sizeof(a.SoundFile));
        std::memcpy(a.SoundFile, name.data(), name.size() < 31 ? name.size() : 31);
    }
    if (v.size() > 2) a.SoundValue = Number(v[2]);

    v = SplitBar(row[4]);  // snapshot
    if (v.size() > 0) ApplySwitch(a, ALARM_ACTION_SNAPSHOT, v[0]);
    if (v.size() > 1) a.SnapshotValue1 = Number(v[1]);
    if (v.size() > 2) a.SnapshotValue2 = static_cast<int16_t>(Number(v[2]));
    if (v.size() > 3) a.SnapshotValue3 = static_cast<int16_t>(Number(v[3]));

    v = SplitBar(row[5]);  // record
    if (v.size() > 0) ApplySwitch(a, ALARM_ACTION_RECORD, v[0]);
    if (v.size() > 1) a.RecordValue1 = Number(v[1]);
    if (v.size() > 2) a.RecordValue2 = static_cast<int16_t>(Number(v[2]));

    v = SplitBar(row[6]);  // other switches
    if (v.size() > 0) ApplySwitch(a, ALARM_ACTION_OTHER1, v[0]);
    if (v.size() > 1) ApplySwitch(a, ALARM_ACTION_OTHER2, v[1]);
    if (v.size() > 2) ApplySwitch(a, ALARM_ACTION_OTHER3, v[2]);
    return 0;
}

}  // namespace localdb
