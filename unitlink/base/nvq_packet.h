// The text packet of the device links:
//   marker ("$$dc", "%%dc" or "tkvo"), four length digits L, L bytes of text
//   beginning with ",", then "#".
// Building, finding, splitting and reading fields.  Pure functions: the
// status block and the device id come from the caller.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace nvq {

constexpr int kMaxTextLength = 9999;             // four digits
constexpr int kMaxPacketLength = kMaxTextLength + 9;

// (first index, last index), inclusive; an empty field has last = first - 1.
using FieldList = std::vector<std::pair<int, int>>;

// Header "$$dc0000,<seq>,V<msg>,<id>,<extra>,<YYMMDD HHMMSS>" (placeholder length).
std::string BuildHeader(int sequence, int message, const char *deviceId, const char *extra,
                        const char *marker = "$$dc");
std::string BuildHeaderAt(int sequence, int message, const char *deviceId, const char *extra,
                          const struct tm &t, const char *marker = "$$dc");
// Appends "#" and writes the length digits; false (packet unchanged) when the
// text is longer than four digits allow.
bool FinishPacket(std::string &packet);

int FindMarker(const char *data, int length, int from, const char *marker = "$$dc");
// Index of "#" for a packet starting at `start`, or -1.  The four length
// characters must be ASCII digits.
int FindEnd(const char *data, int length, int start);
bool FindPacket(const char *data, int length, int from, int &start, int &end,
                const char *marker = "$$dc");
// Any of the three markers.
bool FindAnyPacket(const char *data, int length, int from, int &start, int &end);

void SplitFields(const char *data, int first, int end, FieldList &fields);
bool ParseHeader(const char *data, int first, int end, char &letter, int &number,
                 std::string &deviceId, FieldList *fieldsOut = nullptr);

std::string FieldText(const char *data, const FieldList &fields, size_t i);
int FieldCopy(const char *data, const FieldList &fields, size_t i, char *buf, int n);
int FieldInt(const char *data, const FieldList &fields, size_t i);
int FieldNumberAfterLetter(const char *data, const FieldList &fields, size_t i);
int FieldSecondsOfDay(const char *data, const FieldList &fields, size_t i);
struct tm FieldDateTime(const char *data, const FieldList &fields, size_t i);
void AppendFieldComma(std::string &packet, const char *data, const FieldList &fields, size_t i);
// Bytes from the start of field i, `length` of them; false when the length is
// negative, over `cap` or runs past the packet's "#".
bool RawField(const char *packet, const FieldList &f, size_t i, long long length, long long cap,
              std::string &out);
int HexPairToByte(char hi, char lo);
std::string BytesToHex(const uint8_t *data, int len);

// A packet described for the log: marker, length, sequence and command or
// message number; never its fields, which may hold secrets.
std::string PacketSummary(const char *data, int length);

}  // namespace nvq
