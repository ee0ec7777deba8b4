// Readers of the SDP media attributes the RTSP session uses: each takes one
// line of a media section and returns 1 when the line was its attribute.
// Texts from the server are read with bounded conversions.
#pragma once

#include <cstdint>
#include <string>

namespace streamio {

// The fields of one SDP media section that the attribute readers set.
struct _tagSdpMedia {
    uint8_t payloadType = 0;
    std::string encodingName;
    uint32_t clockRate = 0;  // 0 when the rtpmap line gives none
    uint32_t frameRate = 0;
    double rangeStart = 0;   // seconds of normal play time
    double rangeEnd = 0;
    int16_t width = 0;
    int16_t height = 0;
};

int ParseSdpRtpmap(const char* line, _tagSdpMedia* media);
int ParseSdpRange(const char* line, _tagSdpMedia* media);
// The reader in the chain that accepts no line.
int ParseSdpNone(const char* line, _tagSdpMedia* media);
int ParseSdpDimensions(const char* line, _tagSdpMedia* media);
int ParseSdpFramerate(const char* line, _tagSdpMedia* media);
// Offers the line to the readers in the order rtpmap, range, the fifth
// reader, dimensions, frame rate; 1 when one accepted it.
int ParseSdpAttribute(const char* line, _tagSdpMedia* media);

}  // namespace streamio
