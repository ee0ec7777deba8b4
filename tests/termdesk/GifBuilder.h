// Small GIF files built byte by byte for the picture tests: a 4-colour global table
// (0 white, 1 red, 2 green, 3 blue) and frames with their graphic control extension
// (delay in hundredths, disposal). The image data is LZW with a clear code before
// every pair of pixels, so every code stays 3 bits wide.
#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>

namespace tdtest {

struct GifFrame {
    int left, top, width, height;
    int colorIndex;  // one colour over the whole frame
    int delay;       // hundredths of a second; -1: no graphic control extension
    int disposal;
};

inline void Put16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

inline QByteArray LzwPixels(int count, int index) {
    std::vector<int> codes;
    for (int i = 0; i < count; i += 2) {
        codes.push_back(4);  // clear
        codes.push_back(index);
        if (i + 1 < count) codes.push_back(index);
    }
    codes.push_back(5);  // end of information
    QByteArray bytes;
    uint32_t acc = 0;
    int bits = 0;
    for (int c : codes) {
        acc |= static_cast<uint32_t>(c) << bits;
        bits += 3;
        while (bits >= 8) {
            bytes.append(static_cast<char>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) bytes.append(static_cast<char>(acc & 0xFF));
    QByteArray out;
    out.append(static_cast<char>(2));  // minimum code size
    for (int i = 0; i < bytes.size(); i += 255) {
        const QByteArray chunk = bytes.mid(i, 255);
        out.append(static_cast<char>(chunk.size()));
        out.append(chunk);
    }
    out.append(static_cast<char>(0));
    return out;
}

inline QByteArray GifHeader(int width, int height) {
    QByteArray out("GIF89a");
    Put16(out, width);
    Put16(out, height);
    out.append(static_cast<char>(0x81));  // global table of 4 entries
    out.append(static_cast<char>(0));     // background: white
    out.append(static_cast<char>(0));
    const unsigned char table[] = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    out.append(reinterpret_cast<const char*>(table), sizeof(table));
    return out;
}

inline QByteArray GifFrameBytes(const GifFrame& f) {
    QByteArray out;
    if (f.delay >= 0) {
        out.append("\x21\xF9\x04", 3);
        out.append(static_cast<char>((f.disposal & 7) << 2));
        Put16(out, f.delay);
        out.append(static_cast<char>(0));
        out.append(static_cast<char>(0));
    }
    out.append(static_cast<char>(0x2C));
    Put16(out, f.left);
    Put16(out, f.top);
    Put16(out, f.width);
    Put16(out, f.height);
    out.append(static_cast<char>(0));
    out.append(LzwPixels(f.width * f.height, f.colorIndex));
    return out;
}

inline QByteArray Gif(int width, int height, const std::vector<GifFrame>& frames, bool trailer = true) {
    QByteArray out = GifHeader(width, height);
    for (const GifFrame& f : frames) out.append(GifFrameBytes(f));
    if (trailer) out.append(static_cast<char>(0x3B));
    return out;
}

}  // namespace tdtest
