// TableClientImage and TableServerImage.
#include <cstring>

#include "basekit/foundation/records/GPSFile.h"
#include "basekit/foundation/storage/LocalDatabaseTablesInternal.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"

namespace localdb {

namespace {
// Keeps two tables of image records in which a path occurs once, and trims them to kRowCap rows
// after each successful insert. SearchData builds a SELECT from the filters that are set and turns
// the rows of the client table back into records. Times are stored as text; the two parsers cut
// them at the fixed columns of "YYYY-MM-DD HH:MM:SS" through FieldAt, which gives 0 for a field
// that starts past the end.
int FieldAt(const std::wstring& text, size_t pos, size_t width) {
    if (pos >= text.size()) return 0;
    return platform::ParseInt(std::wstring_view(text).substr(pos, width));
}
}  // namespace

_tagGPSTime ParseGpsTimeText(const std::wstring& text) {
    _tagGPSTime t;
    std::memset(&t, 0, sizeof(t));
    // The year is held as an offset from 2000 in six bits: 2024 becomes 24, and 2063 is the last
    // year that fits. The masks keep each part within its own bit width.
    t.Year = static_cast<uint32_t>(FieldAt(text, 0, 4) - 2000) & 0x3F;
    t.Month = static_cast<uint32_t>(FieldAt(text, 5, 2)) & 0xF;
    t.Day = static_cast<uint32_t>(FieldAt(text, 8, 2)) & 0x1F;
    t.Hour = static_cast<uint32_t>(FieldAt(text, 11, 2)) & 0x1F;
    t.Minute = static_cast<uint32_t>(FieldAt(text, 14, 2)) & 0x3F;
    t.Second = static_cast<uint32_t>(FieldAt(text, 17, 2)) & 0x3F;
    return t;
}

// Keeps the full year, unlike ParseGpsTimeText. A bare date such as "2024-03-05" gives hour,
// minute and second 0. The weekday is not worked out and is 0 for any date.
SYSTEMTIME ParseSystemTimeText(const std::wstring& text) {
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(FieldAt(text, 0, 4));
    t.wMonth = static_cast<uint16_t>(FieldAt(text, 5, 2));
    t.wDay = static_cast<uint16_t>(FieldAt(text, 8, 2));
    t.wHour = static_cast<uint16_t>(FieldAt(text, 11, 2));
    t.wMinute = static_cast<uint16_t>(FieldAt(text, 14, 2));
    t.wSecond = static_cast<uint16_t>(FieldAt(text, 17, 2));
    t.wDayOfWeek = 0;
    t.wMilliseconds = 0;
    return t;
}

int CLocalDatabaseClientImage::CreateTable() {
    if (!m_pConn) return 1;
    // Inserting a known path deletes the old row and adds a new one with a higher ID, so the image
    // then counts as the newest for the row cap. An empty path is stored as "" rather than NULL,
    // so two of them also replace each other.
    return ExecSql("CREATE TABLE " + Table() +
                   " ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [VehiID] INT, [Channel] INT, [MediaType] INT, "
                   "[Union_Type] INT, [AlarmInfo] INT, [Time] DATETIME, [Path] TEXT UNIQUE ON CONFLICT REPLACE, "
                   "[NOTE] TEXT);");
}

int CLocalDatabaseClientImage::InsertData(const _tagCaptureImage_S& image) {
    _tagGPSTime time = image.Time;
    int rc = ExecSql("INSERT INTO [" + Table() +
                         "] (VehiID, Channel, MediaType, Union_Type, AlarmInfo, Time, Path, NOTE) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?);",
                     {int64_t{image.VehiID}, int64_t{image.Channel}, int64_t{image.MediaType},
                      int64_t{image.Union_Type}, int64_t{image.AlarmInfo}, FormatGpsTime(time),
                      Utf16Field(image.Path, 260), Utf16Field(image.NOTE, 1024)});
    // Drops the rows with the lowest IDs beyond the cap. A failure to trim does not change the
    // result, since the new row is already stored.
    if (rc == 0) ApplyRowCap(kRowCap);
    return rc;
}

int CLocalDatabaseClientImage::UpdateData(const std::wstring& path, const std::wstring& note) {
    return ExecSql("UPDATE [" + Table() + "] SET NOTE = ? WHERE Path = ?;", {note, path});
}

// Removes only the table row; the image file itself is left in place.
int CLocalDatabaseClientImage::DeleteByPath(const std::wstring& path) {
    return CLocalDatabaseBase::DeleteData("Path = ?", {path});
}

// A failed query and a search without matches both give an empty list, so the caller cannot tell
// them apart.
std::vector<_tagCaptureImage_S> CLocalDatabaseClientImage::SearchData(const Search& search) {
    std::vector<_tagCaptureImage_S> out;
    // A null list means no vehicle filter, while an empty list means no vehicle at all.
    if (search.vehicleIds && search.vehicleIds->empty()) return out;
    std::string sql = "SELECT VehiID, Channel, MediaType, Union_Type, AlarmInfo, Time, Path, NOTE FROM [" + Table() +
                      "] WHERE MediaType = 0";
    SqlValues values;
    if (search.vehicleIds) {
        // Integers only: a group may hold more vehicles than there are bind slots.
        sql += " AND VehiID IN (";
        for (size_t i = 0; i < search.vehicleIds->size(); ++i) {
            if (i) sql += ",";
            sql += std::to_string((*search.vehicleIds)[i]);
        }
        sql += ")";
    }
    if (!search.anyChannel) {
        sql += " AND Channel = ?";
        values.emplace_back(int64_t{search.channel});
    }
    // Compares text, both ends included. This follows time order only if the bounds have the
    // stored, zero-padded form: "09:00:00" sorts before "10:00:00", but "9:00:00" would sort after
    // it.
    sql += " AND Time >= ? AND Time <= ?";
    values.emplace_back(search.from);
    values.emplace_back(search.to);
    // Mode 1 matches the low 16 bits of the type, so 0x10005 looks for 5. Mode 1 with type 0, and
    // modes other than 0 and 1, add no type filter.
    if (search.typeMode == 1 && search.typeValue != 0) {
        sql += " AND Union_Type = ?";
        values.emplace_back(int64_t{search.typeValue & 0xFFFF});
    } else if (search.typeMode == 0) {
        sql += " AND (Union_Type = -1 OR Union_Type = 0)";
    }
    sql += " ORDER BY ID;";
    // The values were added in the order of the placeholders: channel if set, from, to, then type.
    // A new condition must keep that order.
    QueryResult r = Query(sql, values);
    if (r.rc != 0) return out;
    out.reserve(r.rows.size());
    for (const auto& row : r.rows) {
        if (row.size() < 8) continue;
        _tagCaptureImage_S image;
        std::memset(&image, 0, sizeof(image));
        image.VehiID = CellInt(row[0]);
        image.Channel = CellInt(row[1]);
        image.MediaType = CellInt(row[2]);
        image.Union_Type = CellInt(row[3]);
        image.AlarmInfo = CellInt(row[4]);
        image.Time = ParseGpsTimeText(row[5]);
        SetUtf16Field(image.Path, 260, row[6]);
        SetUtf16Field(image.NOTE, 1024, row[7]);
        out.push_back(image);
    }
    return out;
}

int CLocalDatabaseServerImage::CreateTable() {
    if (!m_pConn) return 1;
    return ExecSql("CREATE TABLE " + Table() +
                   " ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [VehiID] INT, [Channel] INT, [FileType] INT, "
                   "[AlarmInfo] INT, [Time] DATETIME, [Path] TEXT UNIQUE ON CONFLICT REPLACE );");
}

int CLocalDatabaseServerImage::InsertData(int vehicleId, const _tagGPSFile& file, const std::wstring& localPath) {
    std::wstring time = platform::Format(L"%04d-%02d-%02d ", file.nYear, file.nMonth, file.nDay) +
                        FormatSecond(file.nBegTime);
    // Going through int32_t stores a 32-bit value with all bits set as -1 rather than 4294967295.
    int rc = ExecSql("INSERT INTO [" + Table() +
                         "] (VehiID, Channel, FileType, AlarmInfo, Time, Path) VALUES (?, ?, ?, ?, ?, ?);",
                     {int64_t{vehicleId}, int64_t{static_cast<int32_t>(file.nChn)},
                      int64_t{static_cast<int32_t>(file.nFileType)}, int64_t{static_cast<int32_t>(file.AlarmInfo)},
                      time, localPath});
    if (rc == 0) ApplyRowCap(kRowCap);
    return rc;
}

}  // namespace localdb
