// Arbitrary bytes into the HTTP reply readers, the header-field walker, the
// SPS reader and the zip reader; the first byte picks the reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "hubwire/netcommon/HttpText.h"
#include "hubwire/netcommon/MediaText.h"
#include "hubwire/netcommon/SpsReader.h"
#include "hubwire/netcommon/Unzip.h"

using namespace netcommon;

// Drives the reply, header, SPS and zip readers with arbitrary input and aborts when a result
// breaks one of their promises. The first byte modulo 4 selects the case and the rest is the
// input, so 6 selects the SPS reader. A reader that rejects its input is a normal outcome; what is
// checked is mainly the range of what a reader reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The string copy supplies the terminating zero that the readers taking only c_str() rely on.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: {
            int status = 0;
            std::string body;
            long length = GetContentLength(text.c_str());
            if (length < 0 || length > kMaxHttpContentLength) abort();
            IsHttpReplyComplete(text.c_str(), static_cast<int>(text.size()));
            if (ParseHttpReply(text.data(), static_cast<int>(text.size()), &status, &body)) {
                if (status != 200 && status != 400) abort();
                if (body.size() > text.size()) abort();
            }
            break;
        }
        case 1: {
            const char* value = nullptr;
            int valueLength = 0;
            if (FindHeaderField(text.c_str(), "Session:", 8, &value, &valueLength)) {
                if (value < text.c_str() || value + valueLength > text.c_str() + text.size()) abort();
            }
            int offset = 0;
            if (FindHeaderEnd(text.data(), static_cast<int>(text.size()), &offset) &&
                (offset < 4 || static_cast<size_t>(offset) > text.size()))
                abort();
            for (const char* p = text.c_str(); p; p = NextLine(p)) {
            }
            break;
        }
        case 2: {
            // ParseSpsInfo edits its buffer in place, and the input is const, so it gets a copy.
            std::vector<uint8_t> sps(data + 1, data + size);
            int w = 0, h = 0, rate = 0;
            if (ParseSpsInfo(sps.data(), static_cast<int>(sps.size()), &w, &h, &rate) && (w <= 0 || h <= 0))
                abort();
            break;
        }
        default: {
            // Starts with one byte so that the check below can tell whether a failed unzip
            // restored the earlier contents instead of clearing them.
            std::vector<uint8_t> out{1};
            int r = UnzipFileToBuffer(data + 1, static_cast<int>(size - 1), "a", out);
            if (!r && out.size() != 1) abort();
            break;
        }
    }
    return 0;
}
