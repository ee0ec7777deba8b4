// CommandContext: one per started terminal command, zero-filled. A copy goes
// to the reply hooks and, for roll calls, to the host, so its 1,108 bytes keep
// the layout the host reads: DevIDNO at 0, result at 72, the reply content at
// 76 (at most 1,024 bytes, always terminated by the zero at 1100), the packet
// index at 1104. The handle and owner fields at 64 and 68 are 32-bit numbers on
// every build: the command's serial number within its dialog and the owner's
// window handle (platform::ui::WindowHandle, cut to 32 bits). Pointers to the
// command and the dialog never travel in this record. Longer replies are not
// lost: the reply hooks read the whole body through CBaseDlg::ReplyText.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct CommandContext {
    char devIdno[64];
    uint32_t handle;
    uint32_t owner;
    int32_t result;
    char content[1024];
    uint32_t terminator;
    int32_t packetIndex;
};
#pragma pack(pop)
static_assert(sizeof(CommandContext) == 1108);
static_assert(offsetof(CommandContext, result) == 72);
static_assert(offsetof(CommandContext, content) == 76);
static_assert(offsetof(CommandContext, packetIndex) == 1104);
