// Byte fixtures kept as text files of hex under tests/data/: one message per
// line, fields split by " | ", the bytes in the last field (blanks between the
// hex digits are allowed, for grouping). Lines that are empty or start with '#'
// are comments. Header-only; each test reads the fields it names.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fleettest {

struct HexRow {
    std::vector<std::string> fields;  // every field but the last, trimmed
    std::vector<uint8_t> bytes;       // the last field, decoded
    const std::string& operator[](size_t i) const { return fields.at(i); }
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

inline std::string TrimBlanks(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

inline std::vector<uint8_t> HexBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : hex)
        if (c != ' ' && c != '\t' && c != '\r') digits += c;
    if (digits.size() % 2) throw std::runtime_error("odd number of hex digits: " + hex);
    for (size_t i = 0; i < digits.size(); i += 2) out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// The rows of tests/data/<name>; throws when the file cannot be read.
inline std::vector<HexRow> ReadHexFixture(const std::string& name) {
    const std::string path = std::string(FLEET_SOURCE_DIR) + "/tests/data/" + name;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<HexRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (TrimBlanks(line).empty() || TrimBlanks(line)[0] == '#') continue;
        HexRow row;
        size_t start = 0;
        for (;;) {
            const size_t bar = line.find(" | ", start);
            const std::string field = TrimBlanks(line.substr(start, bar == std::string::npos ? bar : bar - start));
            if (bar == std::string::npos) {
                row.bytes = HexBytes(field);
                break;
            }
            row.fields.push_back(field);
            start = bar + 3;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace fleettest
