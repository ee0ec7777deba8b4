// The sound controls that live audio and talkback give the host on their
// framekit audio player: play or mute, the volume (its low 16 bits) and the
// player's gain, each returning framekit's result (an error for no player).
#pragma once

#include <cstdint>

#include "framekit/framekit.h"

namespace streamio {

inline int PlayerPlaySound(FRAMEKIT_HANDLE player, int on) { return FRAMEKIT_PlayAudioSound(player, on); }
inline int PlayerSetVolume(FRAMEKIT_HANDLE player, int volume) {
    return FRAMEKIT_SetAudioVolume(player, static_cast<uint16_t>(volume & 0xFFFF));
}
inline int PlayerSetGain(FRAMEKIT_HANDLE player, double gain) { return FRAMEKIT_SetAudioPlayerGain(player, gain); }

}  // namespace streamio
