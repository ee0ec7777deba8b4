/*
 * Feeds one channel's live frames from the media library into a framekit play handle and gathers
 * what came of it. Start opens the play handle before the live one because OnFrame, on the
 * library's thread, feeds it; Stop closes them in the reverse order. The callbacks write atomics
 * that Stop copies into m_final, so Result gives only defaults until Stop has run.
 */
#include "host/LiveView.h"

namespace fleethost {

namespace {
constexpr uint32_t kKeyFrame = 0x63643000;
constexpr uint32_t kPFrame = 0x63643100;
}  // namespace

LiveView::LiveView() = default;
LiveView::~LiveView() { Stop(); }

// A false return leaves whatever was already opened in the members; Stop, which the destructor
// also runs, closes it.
bool LiveView::Start(const std::string& devIdno, int channel, uint16_t dirPort) {
    if (FRAMEKIT_OpenPlayHandle(0, &m_play) != 0 || !m_play) return false;
    FRAMEKIT_OpenStream(m_play, 0, 0, 1 << 20, 0);
    if (STREAMIO_OpenRealPlay(devIdno.c_str(), channel, 0, 0, 0, &m_handle) != 0) return false;
    if (dirPort) STREAMIO_SetRealServer(m_handle, "127.0.0.1", dirPort, "");
    STREAMIO_SetRealDataCallBack(m_handle, this, &LiveView::OnFrame);
    STREAMIO_SetRealMsgCallBack(m_handle, this, &LiveView::OnMessage);
    return STREAMIO_StartRealPlay(m_handle, nullptr, 0) == 0;
}

int LiveView::OnMessage(int code, void* user) {
    auto* v = static_cast<LiveView*>(user);
    // The first code stays: if 0 comes and then -1, the result says 0.
    if (!v->m_gotMessage.exchange(true)) v->m_message = code;
    return 0;
}

int LiveView::OnFrame(const char* frame, int length, int code, uint32_t lo, uint32_t hi, void* user) {
    auto* v = static_cast<LiveView*>(user);
    const uint32_t c = static_cast<uint32_t>(code);
    if (c != kKeyFrame && c != kPFrame && c != 1) return 0;  // audio and data are not shown here
    if (c != 1) {
        v->m_frames++;
        if (c == kKeyFrame) v->m_keys++;
        // Predicted frames are counted but not decoded until a key frame comes, at the start and
        // again after a decode error, since they build on pictures the decoder lacks.
        if (v->m_keyWait) {
            if (c == kPFrame) return 0;
            v->m_keyWait = false;
        }
    }
    int type = 0;
    FRAMEKIT_GetFrmType(0, c, &type);
    if (FRAMEKIT_InputFrameData(v->m_play, frame, length, type, lo, hi) == FRAMEKIT_ERR_DECODE) {
        FRAMEKIT_ResetStream(v->m_play);
        v->m_keyWait = true;
    }
    // The width doubles as the mark that the size is known, so later frames skip the statistics
    // call.
    if (v->m_width.load() == 0) {
        FRAMEKIT_PLAY_STATS st{};
        if (FRAMEKIT_GetPlayStats(v->m_play, &st) == 0 && st.nWidth > 0) {
            v->m_height = st.nHeight;
            v->m_width = st.nWidth;
        }
    }
    return 0;
}

void LiveView::Stop() {
    if (m_stopped) return;
    m_stopped = true;
    if (m_handle) {
        STREAMIO_StopRealPlay(m_handle);
        STREAMIO_CloseRealPlay(m_handle);  // no callback runs after this
        m_handle = nullptr;
        m_final.opened = true;
    }
    m_final.message = m_message.load();
    m_final.frames = m_frames.load();
    m_final.keyFrames = m_keys.load();
    m_final.width = m_width.load();
    m_final.height = m_height.load();
    if (m_play) {
        FRAMEKIT_PLAY_STATS st{};
        if (FRAMEKIT_GetPlayStats(m_play, &st) == 0) {
            m_final.decoded = st.u64Decoded;
            m_final.decodeErrors = st.u64Errors;
        }
        FRAMEKIT_ClosePlayHandle(m_play);
        m_play = nullptr;
    }
}

LiveResult LiveView::Result() const { return m_final; }

}  // namespace fleethost
