// HTTP-style request text, the reply readers and MD5.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hubwire/netcommon/HttpText.h"
#include "hubwire/netcommon/Md5Digest.h"

using namespace netcommon;

namespace {
// The line for 1375274096, with its line end, so it can be put into a request as it stands. A
// fixed date lets whole requests be compared byte for byte.
const char* kDate = "Date: Wed, Jul 31 2013 12:34:56 GMT\r\n";

// Creates a folder under a name made from the process id and a random number. The caller removes
// it.
std::string TempDir() {
    auto base = std::filesystem::temp_directory_path() /
                ("netcommon-http-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(base);
    return base.string();
}
}  // namespace

TEST(HttpText, DateLineIsUtcInTheCLocaleAndByValue) {
    EXPECT_EQ(kDate, FormatHttpDate(1375274096));
    EXPECT_EQ("Date: Thu, Jan 01 1970 00:00:00 GMT\r\n", FormatHttpDate(0));
    // Lines made on many threads at once are all whole lines.
    std::vector<std::thread> threads;
    // One slot for each thread, so the threads share no string and need no lock.
    std::vector<std::string> lines(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // Each thread formats a different day (86400 seconds apart), so text mixed up between
            // threads would differ from the line expected in its slot.
            for (int k = 0; k < 200; ++k) lines[i] = FormatHttpDate(1375274096 + i * 86400);
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(FormatHttpDate(1375274096 + i * 86400), lines[i]);
    std::string now = GetHttpDate();
    EXPECT_EQ(0u, now.find("Date: "));
    // " GMT\r\n" is 6 characters, so it must be the very end of the line.
    EXPECT_EQ(now.size() - 6, now.find(" GMT\r\n"));
}

TEST(HttpText, ExactGetAndPostBytes) {
    // The two numbers become the path "/2/74". The blank before the first line end is part of the
    // expected bytes.
    EXPECT_EQ(std::string("GET /2/74?a=1 HTTP/1.1 \r\n") + kDate +
                  "Connection:Keep-Alive\r\nVersion: QLVWeb6.14.0.1 20130731\r\n\r\n",
              BuildHttpRequest(2, 74, "a=1", nullptr, kDate));
    EXPECT_EQ(BuildHttpRequest(2, 74, "a=1", nullptr, kDate), BuildHttpRequest(2, 74, "a=1", "", kDate))
        << "an empty body gives the GET form";
    // A body adds the Content-Length and Content-Type lines; {"k":"v"} is 9 bytes.
    EXPECT_EQ(std::string("POST /2/74?a=1 HTTP/1.1 \r\n") + kDate +
                  "Content-Length: 9\r\nContent-Type: text/html;charset=utf-8\r\nConnection:Keep-Alive\r\n"
                  "Version: QLVWeb6.14.0.1 20130731\r\n\r\n{\"k\":\"v\"}",
              BuildHttpRequest(2, 74, "a=1", "{\"k\":\"v\"}", kDate));

    char small[20];
    int n = BuildHttpRequest(small, sizeof(small), 2, 74, "a=1", nullptr, kDate);
    // A small buffer gets 19 characters and a NUL, and the result is the count without the NUL. A
    // null buffer gives 0.
    EXPECT_EQ(19, n);
    EXPECT_EQ(std::string("GET /2/74?a=1 HTTP/"), small);
    EXPECT_EQ(0, BuildHttpRequest(nullptr, 10, 2, 74, "a", nullptr, kDate));
}

TEST(HttpText, ContentLengthTable) {
    struct Case {
        const char* text;
        long length;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", 12},
        {"HTTP/1.1 200 OK\r\nContent-Length:  12  \r\n\r\n", 12},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1a\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12", 0},  // no line end
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\ncontent-length: 12\r\n\r\n", 0},  // case-sensitive
    };
    // Blanks around the number are accepted, but any other character, a minus sign included, or a
    // value too large gives 0.
    for (const auto& c : cases) EXPECT_EQ(c.length, GetContentLength(c.text)) << c.text;
    // This tells a missing header from one whose value reads as 0, which GetContentLength alone
    // cannot do.
    EXPECT_EQ(1, HasContentLength(cases[0].text));
    EXPECT_EQ(0, HasContentLength(cases[3].text));
    // An empty string counts as digits, so callers that need a number must check for emptiness
    // themselves.
    EXPECT_EQ(1, IsDigitString(""));
    EXPECT_EQ(1, IsDigitString("0123"));
    EXPECT_EQ(0, IsDigitString("12 "));
}

TEST(HttpText, ReplyCompleteTable) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
    // These 37 bytes hold both lines but not the blank line that ends the head, so the reply is
    // incomplete.
    EXPECT_EQ(0, IsHttpReplyComplete("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", 37));
    EXPECT_EQ(0, IsHttpReplyComplete((head + "12345").c_str(), static_cast<int>(head.size() + 5)));
    EXPECT_EQ(1, IsHttpReplyComplete((head + "1234567890").c_str(), static_cast<int>(head.size() + 10)));
    // Without a Content-Length the reply is complete as soon as the head ends.
    EXPECT_EQ(1, IsHttpReplyComplete("HTTP/1.1 200 OK\r\n\r\n", 19));
    // A huge declared length never completes and never overflows.
    std::string big = "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n";
    EXPECT_EQ(0, IsHttpReplyComplete(big.c_str(), static_cast<int>(big.size())));
}

TEST(HttpText, ParseReplyStatusFromTheStatusLineOnly) {
    // The status comes out as 200 or 400: "404" and "500" both give 400, and so does "2000 OKAY",
    // which merely begins with 200. "200 OK" in a header or body does not count.
    struct Case {
        std::string reply;
        int ret;
        int status;
        std::string body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 1, 200, "hello"},
        {"HTTP/1.1 404 Not Found\r\n\r\n", 1, 400, ""},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 6\r\n\r\n200 OK", 1, 400, "200 OK"},
        {"HTTP/1.1 500 Error\r\nX-Note: 200 OK\r\n\r\n", 1, 400, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort", 1, 200, "short"},  // bounded by the bytes held
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nignored", 1, 200, ""},
        {"HTTP/1.1 2000 OKAY\r\n\r\n", 1, 400, ""},
        {"garbage 200 OK", 0, -1, "untouched"},
    };
    for (const auto& c : cases) {
        // Start values that no successful parse would give, so the last case can show that a
        // failed parse leaves both outputs alone.
        int status = -1;
        std::string body = "untouched";
        EXPECT_EQ(c.ret, ParseHttpReply(c.reply.c_str(), static_cast<int>(c.reply.size()), &status, &body))
            << c.reply;
        EXPECT_EQ(c.status, status) << c.reply;
        EXPECT_EQ(c.body, body) << c.reply;
    }
    // A body with NUL bytes is taken by length.
    std::string withNul("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\na\0b", 42);
    std::string body;
    int status = 0;
    // The 42 bytes are 38 of head, 3 of body and the literal's own closing NUL; the declared
    // length of 3 keeps that last byte out.
    EXPECT_EQ(1, ParseHttpReply(withNul.data(), static_cast<int>(withNul.size()), &status, &body));
    EXPECT_EQ(std::string("a\0b", 3), body);
}

TEST(Md5Digest, Rfc1321Suite) {
    // The lengths matter as well: 62 characters leave no room for the padding in the first 64-byte
    // block, and 80 characters run into a second one.
    const std::pair<std::string, std::string> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, hex] : suite) {
        CMd5Digest d(text);
        EXPECT_EQ(hex, d.ToString()) << text;
        EXPECT_EQ(hex, d.ToString()) << "twice in a row";
        // Byte by byte gives the same digest.
        CMd5Digest bytes;
        // Single bytes have to be gathered into blocks between calls, unlike the whole text given
        // to the constructor.
        for (char c : text) bytes.Update(&c, 1);
        EXPECT_EQ(hex, bytes.ToString());
    }
    // The running state survives Digest(): more bytes may follow.
    CMd5Digest d("ab");
    d.ToString();
    // "ab" was already turned into a digest, yet adding "c" must give the digest of "abc".
    d.Update("c", 1);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", d.ToString());
}

TEST(Md5Digest, StreamOfOneMegabyteEqualsMd5sum) {
    std::string dir = TempDir();
    std::string path = dir + "/data.bin";
    std::mt19937 rng(7);
    // 333 is 5 blocks of 64 and 13 bytes, so the stream ends in a partly filled block.
    std::string data(1048576 + 333, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    // The temporary stream closes the file at the end of this statement, so the reads below see
    // all of it.
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));

    std::ifstream in(path, std::ios::binary);
    CMd5Digest d;
    d.UpdateStream(in);
    EXPECT_FALSE(in.is_open()) << "the stream is closed afterwards";

    // An independent result to compare with; the test needs the md5sum command. Its output line
    // begins with the 32 hex digits.
    std::string cmd = "md5sum '" + path + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    char out[128] = {};
    ASSERT_NE(nullptr, fgets(out, sizeof(out), pipe));
    pclose(pipe);
    EXPECT_EQ(std::string(out, 32), d.ToString());

    // A stream that failed to open adds no bytes, so the result is the digest of empty input.
    std::ifstream failed(dir + "/missing.bin", std::ios::binary);
    CMd5Digest empty;
    empty.UpdateStream(failed);
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", empty.ToString());
    std::filesystem::remove_all(dir);
}
