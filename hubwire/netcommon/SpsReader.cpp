/*
 * Reads the picture size and frame rate from an H.264 sequence parameter set. ParseSpsInfo first
 * strips the emulation-prevention bytes, then walks the fields in stream order with BitReader;
 * most have no fixed length, so even unused ones must be read to reach the next. Read errors do
 * not stop the reader but stay recorded in it until Bad() is asked. Damage found before the size
 * gives false, while damage after it costs only the frame rate.
 */
#include "hubwire/netcommon/SpsReader.h"

namespace netcommon {

namespace {

class BitReader {
public:
    BitReader(const uint8_t* data, int length) : m_data(data), m_bits(static_cast<int64_t>(length) * 8) {}

    // Bits past the end read as 0.
    uint32_t U(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v <<= 1;
            // Bits come most significant first: 0x67 read as 1, 2 and 5 bits gives 0, 3 and 7.
            if (m_pos < m_bits) v |= (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u;
            // Moves on even past the end, which is how Bad() notices an overrun.
            ++m_pos;
        }
        return v;
    }
    // Exp-Golomb; more than 31 leading zeros cannot be a valid value here.
    uint32_t Ue() {
        // The loop also consumes the 1 bit that ends the zeros. For 00101, zeros is 2, the next
        // two bits give 1, and the value is 3 + 1 = 4.
        int zeros = 0;
        while (m_pos < m_bits && U(1) == 0) {
            if (++zeros > 31) {
                m_bad = true;
                return 0;
            }
        }
        if (m_pos > m_bits) m_bad = true;
        if (zeros == 0) return 0;
        uint64_t v = (1ull << zeros) - 1 + U(zeros);
        if (v > 0xFFFFFFFEull) m_bad = true;
        return static_cast<uint32_t>(v);
    }
    int32_t Se() {
        uint32_t k = Ue();
        // Maps 1, 2, 3, 4 to 1, -1, 2, -2.
        return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
    }
    bool Bad() const { return m_bad || m_pos > m_bits; }
    void SetBad() { m_bad = true; }

private:
    const uint8_t* m_data;
    int64_t m_bits;
    int64_t m_pos = 0;
    bool m_bad = false;
};

bool HasChromaInfo(uint32_t profile) {
    switch (profile) {
        case 100: case 110: case 122: case 244: case 44: case 83: case 86:
        case 118: case 128: case 138: case 139: case 134: case 135:
            return true;
        default:
            return false;
    }
}

// The list values are not kept, but must be followed: once next is 0, the stream holds no more
// deltas for this list. With last 8, a delta of -8 gives 256 % 256 = 0, and the remaining entries
// read nothing.
void SkipScalingList(BitReader& r, int size) {
    int last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0) {
            // delta_scale is -128..127; a larger value (up to 2^31) is a damaged
            // set and would overflow the sum.
            int32_t delta = r.Se();
            if (delta < -128 || delta > 127) {
                r.SetBad();
                return;
            }
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
        if (r.Bad()) return;
    }
}

}  // namespace

// Expects the NAL header byte first, without a start code. The caller's buffer is rewritten in
// place; out never passes i, so no unread byte is lost. On false, width and height are left as
// they were.
bool ParseSpsInfo(uint8_t* sps, int length, int* width, int* height, int* frameRate) {
    if (frameRate) *frameRate = 0;
    if (!sps || length < 1) return false;
    // Remove emulation-prevention bytes (00 00 03 -> 00 00).
    int out = 0, zeros = 0;
    for (int i = 0; i < length; ++i) {
        uint8_t b = sps[i];
        if (zeros >= 2 && b == 0x03) {
            // Restarting the count lets 00 00 03 00 00 03 lose both 03 bytes.
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        sps[out++] = b;
    }
    BitReader r(sps, out);
    r.U(1);  // forbidden_zero_bit
    r.U(2);  // nal_ref_idc
    if (r.U(5) != 7) return false;
    uint32_t profile = r.U(8);
    r.U(8);  // constraint flags and reserved bits
    r.U(8);  // level_idc
    r.Ue();  // seq_parameter_set_id
    if (HasChromaInfo(profile)) {
        uint32_t chroma = r.Ue();
        if (chroma == 3) r.U(1);  // separate_colour_plane_flag
        r.Ue();                   // bit_depth_luma_minus8
        r.Ue();                   // bit_depth_chroma_minus8
        r.U(1);                   // qpprime_y_zero_transform_bypass_flag
        if (r.U(1)) {             // seq_scaling_matrix_present_flag
            int lists = chroma != 3 ? 8 : 12;
            for (int i = 0; i < lists; ++i)
                if (r.U(1)) SkipScalingList(r, i < 6 ? 16 : 64);
            if (r.Bad()) return false;
        }
    }
    r.Ue();  // log2_max_frame_num_minus4
    uint32_t pocType = r.Ue();
    if (pocType == 0) {
        r.Ue();
    } else if (pocType == 1) {
        r.U(1);
        r.Se();
        r.Se();
        uint32_t cycle = r.Ue();
        // Bounds the loop below, which a damaged count could otherwise run for billions of rounds.
        if (cycle > 255) return false;
        for (uint32_t i = 0; i < cycle; ++i) r.Se();
    }
    r.Ue();  // max_num_ref_frames
    r.U(1);  // gaps_in_frame_num_value_allowed_flag
    uint32_t widthMbs = r.Ue();
    uint32_t heightUnits = r.Ue();
    uint32_t frameMbsOnly = r.U(1);
    // Missing bits read as 0 and could pass for a small picture, so Bad() is asked before the size
    // is stored.
    if (r.Bad() || widthMbs > 1023 || heightUnits > 1023) return false;
    if (width) *width = static_cast<int>((widthMbs + 1) * 16);
    // Without frame_mbs_only the unit covers two macroblock rows: 33 gives 34 * 16 * 2 = 1088, the
    // same as 67 with the flag set.
    if (height) *height = static_cast<int>((heightUnits + 1) * 16 * (frameMbsOnly ? 1 : 2));
    if (!frameMbsOnly) r.U(1);  // mb_adaptive_frame_field_flag
    r.U(1);                     // direct_8x8_inference_flag
    if (r.U(1)) {               // frame_cropping_flag
        r.Ue();
        r.Ue();
        r.Ue();
        r.Ue();
    }
    // The size is known from here on; a set cut short in its VUI keeps it.
    if (!r.U(1)) return true;  // vui_parameters_present_flag
    if (r.U(1)) {                  // aspect_ratio_info_present_flag
        if (r.U(8) == 255) {
            r.U(16);
            r.U(16);
        }
    }
    if (r.U(1)) r.U(1);  // overscan
    if (r.U(1)) {        // video_signal_type_present_flag
        r.U(3);
        r.U(1);
        if (r.U(1)) r.U(24);
    }
    if (r.U(1)) {  // chroma_loc_info_present_flag
        r.Ue();
        r.Ue();
    }
    if (!r.U(1)) return true;  // timing_info_present_flag
    uint32_t units = r.U(32);
    uint32_t scale = r.U(32);
    r.U(1);  // fixed_frame_rate_flag
    if (r.Bad()) return true;
    // A frame lasts two ticks, so scale 50 with units 1 gives 25. The division truncates: 60000 /
    // 2002 gives 29. The 64-bit factor keeps the doubling from overflowing.
    if (frameRate && units != 0) *frameRate = static_cast<int>(scale / (2ull * units));
    return true;
}

}  // namespace netcommon
