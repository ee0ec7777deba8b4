// Fuzz target of the frame-to-decoder path: the input is a run of records
// {u8 operation, u16 length, bytes} that go to one play handle (heads, key
// and predicted frames, audio, data frames, resets after a -7) and one
// audio player (heads and frames), as the media library feeds them.
#include <cstdint>
#include <cstring>

#include "framekit/framekit.h"

namespace {

struct Handles {
    FRAMEKIT_HANDLE play = nullptr;
    FRAMEKIT_HANDLE audio = nullptr;
    Handles() {
        FRAMEKIT_Initialize(0);
        FRAMEKIT_OpenPlayHandle(0, &play);
        FRAMEKIT_OpenStream(play, 0, 0, 2097152, 0);
        FRAMEKIT_PlaySound(play);
        FRAMEKIT_OpenAudioPlayer(0, &audio);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Handles h;
    // Each input starts from fresh decoders, as a new connection does.
    FRAMEKIT_ResetStream(h.play);
    FRAMEKIT_ResetAudioPlayer(h.audio);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t op = data[at];
        size_t len = data[at + 1] | (data[at + 2] << 8);
        at += 3;
        if (len > size - at) len = size - at;
        const char* p = reinterpret_cast<const char*>(data + at);
        const int n = static_cast<int>(len);
        switch (op % 8) {
            case 0: FRAMEKIT_InputFrameData(h.play, p, n, FRAMEKIT_FRAME_HEAD, 0, 0); break;
            case 1:
            case 2:
                if (FRAMEKIT_InputFrameData(h.play, p, n, op % 8 == 1 ? FRAMEKIT_FRAME_I : FRAMEKIT_FRAME_P, 0, 0) ==
                    FRAMEKIT_ERR_DECODE)
                    FRAMEKIT_ResetStream(h.play);
                break;
            case 3: FRAMEKIT_InputFrameData(h.play, p, n, FRAMEKIT_FRAME_AUDIO, 0, 0); break;
            case 4: FRAMEKIT_InputAudioHead(h.audio, p, n); break;
            case 5: FRAMEKIT_InputAudioData(h.audio, p, n, 0, 0); break;
            case 6: FRAMEKIT_ResetStream(h.play); break;
            default: FRAMEKIT_InputFrameData(h.play, p, n, FRAMEKIT_FRAME_DATA, 0, 0); break;
        }
        at += len;
    }
    return 0;
}
