/*
 * Owns a set of play handles whose size is fixed at construction, and passes a call on to one of
 * them or to the whole set.
 */
#include "framekit/MultiPlayer.h"

namespace framekit {

MultiPlayer::MultiPlayer(int count) {
    for (int i = 0; i < count; ++i) m_files.push_back(std::make_unique<PlayHandle>());
}

PlayHandle* MultiPlayer::File(int index) const {
    return index >= 0 && index < Count() ? m_files[static_cast<size_t>(index)].get() : nullptr;
}

int MultiPlayer::ForEach(int index, const std::function<int(PlayHandle&)>& f) {
    if (index == -1) {
        int r = FRAMEKIT_OK;
        // A failing file does not end the loop, so later files still get the call.
        for (auto& p : m_files)
            if (f(*p) != FRAMEKIT_OK) r = FRAMEKIT_ERR;
        return r;
    }
    PlayHandle* p = File(index);
    return p ? f(*p) : FRAMEKIT_ERR;
}

}  // namespace framekit
