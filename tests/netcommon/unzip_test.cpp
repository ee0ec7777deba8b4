// Unzip of one named entry from an archive built here with minizip.
#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "hubwire/netcommon/Unzip.h"

using namespace netcommon;
using Bytes = std::vector<uint8_t>;

namespace {

// Builds small archives with minizip in a temporary file, reads them back into memory and checks
// UnzipFileToBuffer on them. Good archives must yield the named entry byte for byte, appended to
// the output vector. For the failures, the two header finders locate the entry's records so that
// single fields can be damaged in a copy, and the vector must stay as it was.
Bytes BuildZip(const std::vector<std::pair<std::string, Bytes>>& entries) {
    // The process id and a random number keep test runs in parallel from sharing a file.
    auto path = std::filesystem::temp_directory_path() /
                ("netcommon-zip-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()) +
                 ".zip");
    zipFile z = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(nullptr, z);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        EXPECT_EQ(ZIP_OK, zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                                Z_DEFAULT_COMPRESSION, 0));
        EXPECT_EQ(ZIP_OK, zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size())));
        zipCloseFileInZip(z);
    }
    // Closing writes the central directory, so the file is read only after this.
    zipClose(z, nullptr);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(path);
    return bytes;
}

Bytes Data(size_t n, uint32_t seed) {
    // A fixed seed gives the same bytes on every run.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b) c = static_cast<uint8_t>(rng() % 16);  // compressible
    return b;
}

// Offset of a local file header's field for the entry at `localOffset`.
size_t FindLocalHeader(const Bytes& zip, const std::string& name) {
    // The fixed part of a local header is 30 bytes long and the name follows it; comparing the
    // name picks the right entry.
    for (size_t i = 0; i + 30 < zip.size(); ++i)
        if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4 &&
            std::string(zip.begin() + i + 30, zip.begin() + i + 30 + name.size()) == name)
            return i;
    return std::string::npos;
}

size_t FindCentralHeader(const Bytes& zip, const std::string& name) {
    // A central directory record has 46 fixed bytes before the name.
    for (size_t i = 0; i + 46 < zip.size(); ++i)
        if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2 &&
            std::string(zip.begin() + i + 46, zip.begin() + i + 46 + name.size()) == name)
            return i;
    return std::string::npos;
}

}  // namespace

TEST(Unzip, NamedEntryComesOutByteExact) {
    Bytes a = Data(100000, 1), b = Data(5, 2);
    Bytes zip = BuildZip({{"config/a.ini", a}, {"track.bin", b}, {"empty", {}}});
    Bytes out{9, 9};
    ASSERT_EQ(1, UnzipFileToBuffer(zip.data(), static_cast<int>(zip.size()), "track.bin", out));
    EXPECT_EQ((Bytes{9, 9, b[0], b[1], b[2], b[3], b[4]}), out) << "appended to what the vector held";
    out.clear();
    ASSERT_EQ(1, UnzipFileToBuffer(zip.data(), static_cast<int>(zip.size()), "config/a.ini", out));
    EXPECT_EQ(a, out);
    out.clear();
    EXPECT_EQ(1, UnzipFileToBuffer(zip.data(), static_cast<int>(zip.size()), "empty", out));
    EXPECT_TRUE(out.empty());
}

TEST(Unzip, FailuresLeaveTheVectorUnchanged) {
    Bytes a = Data(50000, 3);
    Bytes zip = BuildZip({{"a.bin", a}});
    const Bytes before{1, 2, 3};
    auto check = [&](const Bytes& archive, const char* name, const char* what) {
        // Each case starts from a fresh copy, so a failed one cannot affect the next.
        Bytes out = before;
        EXPECT_EQ(0, UnzipFileToBuffer(archive.data(), static_cast<int>(archive.size()), name, out)) << what;
        EXPECT_EQ(before, out) << what;
    };
    check(zip, "A.BIN", "name compared exactly");
    check(zip, "missing", "unknown name");
    check(Bytes(100, 'x'), "a.bin", "not an archive");
    // The central directory sits at the end of an archive, so the first half lacks it.
    check(Bytes(zip.begin(), zip.begin() + zip.size() / 2), "a.bin", "truncated archive");

    size_t local = FindLocalHeader(zip, "a.bin");
    size_t central = FindCentralHeader(zip, "a.bin");
    ASSERT_NE(std::string::npos, local);
    ASSERT_NE(std::string::npos, central);

    Bytes corrupt = zip;  // flip bytes inside the compressed data
    // The data starts after 30 header bytes and the 5 characters of the name; bytes 100 to 139 of
    // it are flipped.
    for (size_t i = local + 30 + 5 + 100; i < local + 30 + 5 + 140; ++i) corrupt[i] ^= 0x5A;
    check(corrupt, "a.bin", "corrupt data");

    Bytes badCrc = zip;  // the CRC in the central directory
    // The CRC is at offset 16 of the central record. XOR with 0xFF always changes the byte,
    // whatever it was.
    badCrc[central + 16] ^= 0xFF;
    check(badCrc, "a.bin", "wrong CRC");

    Bytes bomb = zip;  // declared uncompressed size far above the cap
    // Stays below 0xFFFFFFFF, which in ZIP would refer to a 64-bit size stored elsewhere.
    uint32_t huge = 0xF0000000u;
    std::memcpy(&bomb[central + 24], &huge, 4);
    check(bomb, "a.bin", "declared size above the cap");

    Bytes smaller = zip;  // declared smaller than what inflates
    // The entry really inflates to 50000 bytes, so output has to be refused once it passes the
    // declared 1000.
    uint32_t less = 1000;
    std::memcpy(&smaller[central + 24], &less, 4);
    check(smaller, "a.bin", "inflates to more than declared");

    Bytes out;
    EXPECT_EQ(0, UnzipFileToBuffer(nullptr, 10, "a.bin", out));
    EXPECT_EQ(0, UnzipFileToBuffer(zip.data(), 0, "a.bin", out));
}
