/*
 * Parses single SDP attribute lines with sscanf into a _tagSdpMedia. ParseSdpAttribute stops at
 * the first reader that returns 1, and a reader that returns 0 leaves the struct as it was.
 */
#include "streamio/SdpAttr.h"

#include <cstdio>

namespace streamio {

int ParseSdpRtpmap(const char* line, _tagSdpMedia* m) {
    if (!line || !m) return 0;
    unsigned pt = 0, rate = 0, channels = 0;
    char name[64] = {};
    // Tried from the fullest form down: with channels, with a clock rate, then the bare name. The
    // width 63 leaves room for the NUL in name.
    int n = sscanf(line, "a=rtpmap: %u %63[^/]/%u/%u", &pt, name, &rate, &channels);
    if (n < 3) {
        rate = 0;
        n = sscanf(line, "a=rtpmap: %u %63[^/]/%u", &pt, name, &rate);
    }
    if (n < 3) {
        rate = 0;
        n = sscanf(line, "a=rtpmap: %u %63s", &pt, name);
        if (n < 2) return 0;
    }
    m->payloadType = static_cast<uint8_t>(pt);
    m->encodingName = name;
    m->clockRate = n >= 3 ? rate : 0;
    return 1;  // the channel count is read but not kept
}

int ParseSdpRange(const char* line, _tagSdpMedia* m) {
    if (!line || !m) return 0;
    double a = 0, b = 0;
    int n = sscanf(line, "a=range: npt = %lg - %lg", &a, &b);
    if (n < 1) return 0;
    // Bounds move only upwards: with rangeEnd at 10, "npt=0-8" leaves it at 10. An open range such
    // as "npt=0-" yields one number and does not touch the end.
    if (a > m->rangeStart) m->rangeStart = a;
    if (n >= 2 && b > m->rangeEnd) m->rangeEnd = b;
    return 1;
}

int ParseSdpNone(const char*, _tagSdpMedia*) { return 0; }

int ParseSdpDimensions(const char* line, _tagSdpMedia* m) {
    if (!line || !m) return 0;
    int w = 0, h = 0;
    if (sscanf(line, "a=x-dimensions:%d,%d", &w, &h) != 2) return 0;
    m->width = static_cast<int16_t>(w);
    m->height = static_cast<int16_t>(h);
    return 1;
}

int ParseSdpFramerate(const char* line, _tagSdpMedia* m) {
    if (!line || !m) return 0;
    float f = 0;
    if (sscanf(line, "a=framerate: %f", &f) == 1 || sscanf(line, "a=framerate:%f", &f) == 1) {
        // Checked before the cast, as converting a float out of range is undefined. Fractions are
        // cut: 29.97 becomes 29.
        m->frameRate = f > 0 && f < 1e6f ? static_cast<uint32_t>(f) : 0;
        return 1;
    }
    int d = 0;
    if (sscanf(line, "a=x-framerate: %d", &d) == 1) {
        m->frameRate = d > 0 ? static_cast<uint32_t>(d) : 0;
        return 1;
    }
    return 0;
}

int ParseSdpAttribute(const char* line, _tagSdpMedia* m) {
    return ParseSdpRtpmap(line, m) || ParseSdpRange(line, m) || ParseSdpNone(line, m) ||
           ParseSdpDimensions(line, m) || ParseSdpFramerate(line, m);
}

}  // namespace streamio
