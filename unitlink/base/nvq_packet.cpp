/*
 * Packets are built in two steps: a header with a zero length is written, the caller appends its
 * body, and FinishPacket patches the length digits and closes with "#". Reading runs the other
 * way: a marker is found, the length is checked against the "#", and the text is cut at commas
 * into index ranges. These ranges point into the caller's buffer, so the field getters need the
 * same data pointer that SplitFields got, with its bytes unchanged.
 */
#include "nvq_packet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvo_base.h"

namespace nvq {

std::string BuildHeaderAt(int sequence, int message, const char *deviceId, const char *extra,
                          const struct tm &t, const char *marker) {
    char tm[32];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as "2401".
    snprintf(tm, sizeof(tm), "%02d%02d%02d %02d%02d%02d", (t.tm_year + 1900) % 100, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::string h;
    h.reserve(64);
    h += marker;
    // The four zeros sit at offsets 4 to 7, where FinishPacket overwrites them; this holds only
    // for a marker of four characters.
    h += "0000,";
    h += std::to_string(sequence);
    h += ",V";
    h += std::to_string(message);
    h += ",";
    h += deviceId ? deviceId : "";
    h += ",";
    h += extra ? extra : "";
    h += ",";
    h += tm;
    return h;
}

std::string BuildHeader(int sequence, int message, const char *deviceId, const char *extra,
                        const char *marker) {
    return BuildHeaderAt(sequence, message, deviceId, extra, LocalNow(), marker);
}

// Call it once, after the last append. A packet of 58 bytes has 50 after the marker and digits, so
// it gets "0050"; the "#" is not counted.
bool FinishPacket(std::string &packet) {
    if (packet.size() < 8) return false;
    size_t L = packet.size() - 8;
    if (L > size_t(kMaxTextLength)) return false;
    char digits[8];
    snprintf(digits, sizeof(digits), "%04d", int(L));
    // Four bytes only: the terminator from snprintf would overwrite the comma that follows the
    // digits.
    memcpy(&packet[4], digits, 4);
    packet += '#';
    return true;
}

int FindMarker(const char *data, int length, int from, const char *marker) {
    if (!data || from < 0) return -1;
    for (int i = from; i + 4 <= length; ++i)
        if (data[i] == marker[0] && data[i + 1] == marker[1] && data[i + 2] == marker[2] &&
            data[i + 3] == marker[3])
            return i;
    return -1;
}

// The result is -1 both for a malformed packet and for one whose tail has not arrived. With start
// 0 and digits "0010" the "#" must be at 18, so at least 19 bytes are needed.
int FindEnd(const char *data, int length, int start) {
    if (!data || start < 0 || start + 8 >= length) return -1;
    int L = 0;
    for (int k = 0; k < 4; ++k) {
        char c = data[start + 4 + k];
        if (c < '0' || c > '9') return -1;  // four ASCII digits, nothing else
        L = L * 10 + (c - '0');
    }
    int end = start + 8 + L;
    if (end <= start + 4 || end >= length) return -1;
    if (data[end] != '#') return -1;
    return end;
}

// On false, start tells the two cases apart: -1 means no marker, otherwise it is the place of a
// marker whose packet is incomplete or malformed. Without a marker, end is not written.
bool FindPacket(const char *data, int length, int from, int &start, int &end, const char *marker) {
    start = FindMarker(data, length, from, marker);
    if (start < 0) return false;
    end = FindEnd(data, length, start);
    return end >= 0;
}

bool FindAnyPacket(const char *data, int length, int from, int &start, int &end) {
    int best = -1;
    for (const char *m : {"$$dc", "tkvo", "%%dc"}) {
        int s = FindMarker(data, length, from, m);
        // The earliest of the three markers wins, so packets of different kinds are taken in
        // stream order.
        if (s >= 0 && (best < 0 || s < best)) best = s;
    }
    start = best;
    if (best < 0) return false;
    end = FindEnd(data, length, best);
    return end >= 0;
}

// Here end is exclusive. "a,,b" from 0 to 4 gives (0,0), (2,1) and (3,3), and an empty range still
// gives one empty field.
void SplitFields(const char *data, int first, int end, FieldList &fields) {
    fields.clear();
    if (!data || first < 0 || end < first) return;
    int s = first;
    for (int i = first; i < end; ++i) {
        if (data[i] == ',') {
            fields.emplace_back(s, i - 1);
            s = i + 1;
        }
    }
    fields.emplace_back(s, end - 1);
}

// Needs at least five fields. The caller's field list is filled even when the result is false.
bool ParseHeader(const char *data, int first, int end, char &letter, int &number, std::string &deviceId,
                 FieldList *fieldsOut) {
    FieldList local;
    FieldList &f = fieldsOut ? *fieldsOut : local;
    SplitFields(data, first, end, f);
    letter = 0;
    number = 0;
    deviceId.clear();
    if (f.size() <= 4) return false;
    if (f[1].second >= f[1].first) letter = data[f[1].first];
    number = FieldNumberAfterLetter(data, f, 1);
    deviceId = FieldText(data, f, 2);
    return true;
}

// A missing field and an empty one both read as an empty string, which the getters built on this
// rely on.
std::string FieldText(const char *data, const FieldList &fields, size_t i) {
    if (i >= fields.size()) return std::string();
    int a = fields[i].first, b = fields[i].second;
    if (b < a) return std::string();
    return std::string(data + a, size_t(b - a + 1));
}

// A result equal to n means that the text filled the buffer and lost its end to the terminator:
// ten characters into n = 8 return 8 and keep 7.
int FieldCopy(const char *data, const FieldList &fields, size_t i, char *buf, int n) {
    if (!buf || n <= 0) return 0;
    std::string t = FieldText(data, fields, i);
    int len = int(t.size()) < n ? int(t.size()) : n;
    memcpy(buf, t.data(), size_t(len));
    buf[len < n ? len : n - 1] = 0;
    return len;
}

int FieldInt(const char *data, const FieldList &fields, size_t i) {
    std::string t = FieldText(data, fields, i);
    return atoi(t.c_str());
}

// Works from the last character back to the second: "C100" gives 0 + 0 + 100. A character that is
// no digit still takes a place, so "C1x2" gives 102.
int FieldNumberAfterLetter(const char *data, const FieldList &fields, size_t i) {
    if (i >= fields.size()) return 0;
    int a = fields[i].first, b = fields[i].second;
    if (b <= a) return 0;
    unsigned value = 0, place = 1;
    for (int k = b; k > a; --k) {
        char c = data[k];
        if (c >= '0' && c <= '9') value += unsigned(c - '0') * place;
        place *= 10;
    }
    return int(value);
}

int FieldSecondsOfDay(const char *data, const FieldList &fields, size_t i) {
    std::string t = FieldText(data, fields, i);
    if (t.size() != 6) return 0;
    auto d = [&](int k) { return (t[size_t(k)] - '0') * 10 + (t[size_t(k) + 1] - '0'); };
    // "013005" gives 3600 + 1800 + 5 = 5405.
    return d(0) * 3600 + d(2) * 60 + d(4);
}

// Takes a two-digit year (13 characters) or a four-digit one (15). Any other length returns the
// zeroed struct, whose day 0 no real date has.
struct tm FieldDateTime(const char *data, const FieldList &fields, size_t i) {
    struct tm r;
    memset(&r, 0, sizeof(r));
    std::string t = FieldText(data, fields, i);
    auto num = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t k = 0; k < n; ++k) v = v * 10 + (t[at + k] - '0');
        return v;
    };
    size_t o;
    if (t.size() == 13) {
        r.tm_year = 2000 + num(0, 2) - 1900;
        o = 2;
    } else if (t.size() == 15) {
        r.tm_year = num(0, 4) - 1900;
        o = 4;
    } else {
        return r;
    }
    r.tm_mon = num(o, 2) - 1;
    r.tm_mday = num(o + 2, 2);
    // The month and day take four characters and the separator one, hence the step to o + 5.
    r.tm_hour = num(o + 5, 2);
    r.tm_min = num(o + 7, 2);
    r.tm_sec = num(o + 9, 2);
    return r;
}

void AppendFieldComma(std::string &packet, const char *data, const FieldList &fields, size_t i) {
    packet += FieldText(data, fields, i);
    packet += ',';
}

// Only upper-case digits count, as BytesToHex writes them; other characters are taken as 0.
int HexPairToByte(char hi, char lo) {
    auto v = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    return v(hi) * 16 + v(lo);
}

std::string BytesToHex(const uint8_t *data, int len) {
    static const char *hex = "0123456789ABCDEF";
    std::string s;
    s.reserve(size_t(len) * 2);
    for (int i = 0; i < len; ++i) {
        s += hex[data[i] >> 4];
        s += hex[data[i] & 15];
    }
    return s;
}

std::string PacketSummary(const char *data, int length) {
    int start, end;
    if (!FindAnyPacket(data, length, 0, start, end)) {
        return "[no packet, " + std::to_string(length) + " bytes]";
    }
    FieldList f;
    SplitFields(data, start + 9, end, f);
    std::string s(data + start, 4);
    s += " len=" + std::to_string(end + 1 - start);
    s += " seq=" + FieldText(data, f, 0).substr(0, 12);
    std::string kind = FieldText(data, f, 1).substr(0, 12);
    s += " " + kind;
    // Field 5 is the first one after the five header fields.
    if (kind == "C100") s += "/" + FieldText(data, f, 5).substr(0, 8);
    return s;
}

// Goes by the given length, not by the commas, because raw bytes may contain commas that
// SplitFields has cut at.
bool RawField(const char *packet, const FieldList &f, size_t i, long long length, long long cap,
              std::string &out) {
    out.clear();
    if (i >= f.size() || length < 0 || length > cap) return false;
    long long start = f[i].first;
    long long hash = f.back().second + 1;   // the packet's "#"
    if (start < 0 || start > hash || start + length > hash) return false;
    out.assign(packet + start, size_t(length));
    return true;
}

}  // namespace nvq
