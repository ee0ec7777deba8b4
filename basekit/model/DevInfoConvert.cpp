/*
 * Turns the text fields of one vehicle record from UTF-8 into ANSI at fixed byte offsets. The
 * entry point first copies the record whole, so bytes outside the converted fields carry over
 * unchanged. It then reads from a local snapshot and writes into the destination, which keeps
 * overlapping reads and in-place calls independent of the order of conversions. The layout kind
 * decides which of the later offsets hold text.
 */
#include "basekit/model/DevInfoConvert.h"

#include <cstring>
#include <string>

#include "basekit/foundation/text/TextConvert.h"

namespace {

struct Field {
    std::size_t offset;
    std::size_t width;
};

// One text field: the source text (bounded by `sourceWidth`) converted into the
// destination field of `width` bytes.
void Convert(_tagGPSDevInfo* dst, const _tagGPSDevInfo* src, std::size_t offset, std::size_t width,
             std::size_t sourceWidth) {
    const std::string text = gpsrec::RecordText(src, sizeof(*src), offset, sourceWidth);
    char* out = reinterpret_cast<char*>(dst) + offset;
    // Zeroing the full width leaves no UTF-8 bytes behind a shorter ANSI text.
    std::memset(out, 0, width);
    Utf8ToAnsiBuf(text.c_str(), out, static_cast<int>(width));
}

// Handles fields lying side by side: offset 236, count 12 and width 16 cover 236, 252 and so on to
// 412, ending at 428.
void ConvertRun(_tagGPSDevInfo* dst, const _tagGPSDevInfo* src, std::size_t offset, int count, std::size_t width) {
    for (int i = 0; i < count; ++i) Convert(dst, src, offset + width * i, width, width);
}

}  // namespace

void ChangeDevInfoFromUTF8ToAsic(_tagGPSDevInfo* destination, const _tagGPSDevInfo* source) {
    if (destination == nullptr || source == nullptr) return;
    _tagGPSDevInfo src;
    std::memcpy(&src, source, sizeof(src));  // the two may be the same record
    std::memcpy(destination, &src, sizeof(src));
    Convert(destination, &src, 4, 32, 32);
    // A long UTF-8 name may run on past its 32 bytes, so reading goes on to 106 while the output
    // still keeps to 32.
    Convert(destination, &src, 36, 32, 106 - 36);
    Convert(destination, &src, 68, 16, 16);
    Convert(destination, &src, 106, 94, 94);
    switch (src.LayoutKind) {
    case 1:
        ConvertRun(destination, &src, 236, 12, 16);
        ConvertRun(destination, &src, 428, 4, 16);
        ConvertRun(destination, &src, 492, 8, 16);
        ConvertRun(destination, &src, 620, 4, 16);
        ConvertRun(destination, &src, 684, 7, 16);
        Convert(destination, &src, 822, 2, 2);
        break;
    case 16:
        ConvertRun(destination, &src, 232, 16, 16);
        ConvertRun(destination, &src, 488, 12, 16);
        ConvertRun(destination, &src, 680, 4, 16);
        ConvertRun(destination, &src, 744, 2, 16);
        break;
    case 256:
        Convert(destination, &src, 233, 19, 19);
        Convert(destination, &src, 252, 16, 16);
        Convert(destination, &src, 268, 64, 64);
        Convert(destination, &src, 332, 256, 256);
        break;
    default:
        break;
    }
}
