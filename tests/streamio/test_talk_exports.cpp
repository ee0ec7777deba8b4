// The handle rules of the talkback, broadcast and snapshot exports, in one
// table: null, -1, closed, made-up and other families' handles give 1 and
// are never dereferenced; the timer service takes no handle and gives 0.
#include <functional>

#include "TalkTest.h"

namespace streamio_test {
namespace {

// Opens one live handle of each kind plus one already closed, then feeds unfit handles through a
// table of calls and expects 1 from each. Because the refused calls must leave the live handles
// untouched, the same handles serve every row and are closed successfully only at the end. Between
// the table and those closes come the transit-only calls, the null out-pointers and the timer
// service, whose state is global rather than tied to a handle. The final live count ties it
// together: an object left behind by any step would show there.
TEST_F(TalkFixture, EveryTalkAndSnapshotExportRefusesHandlesNotOfItsFamily) {
    STREAMIO_HANDLE talk = nullptr, tran = nullptr, cast = nullptr, snap = nullptr, closed = nullptr;
    ASSERT_EQ(STREAMIO_TBOpenTalkback("D1", 0, 0, &talk), 0);
    ASSERT_EQ(STREAMIO_TBOpenTalkbackTran("D1", 0, 0, &tran), 0);
    ASSERT_EQ(STREAMIO_BCOpenBroadcast(&cast), 0);
    ASSERT_EQ(STREAMIO_SNOpenSnapshot(&snap, "D1", 0), 0);
    // Opened last and closed before the table runs, so no later successful open in this test can
    // bring the same handle value back to life.
    ASSERT_EQ(STREAMIO_SNOpenSnapshot(&closed, "D1", 1), 0);
    ASSERT_EQ(STREAMIO_SNCloseSnapshot(closed), 0);
    // Static, aligned storage gives a plausible object address that no Open ever returned, so a
    // null or alignment check alone would not refuse it.
    alignas(16) static char madeUp[256];
    using Call = std::function<int(STREAMIO_HANDLE)>;
    // The InputAudioData row captures this array by reference, so it must outlive the table.
    // Length 3 leaves out the terminator.
    const char d[4] = "abc";
    // Family prefix, export, call.
    const std::vector<std::tuple<const char*, const char*, Call>> calls = {
        {"TB", "SetRealServer", [](STREAMIO_HANDLE h) { return STREAMIO_TBSetRealServer(h, "1.2.3.4", 1, "s"); }},
        {"TB", "SetTalkbackMsgCallBack", [](STREAMIO_HANDLE h) { return STREAMIO_TBSetTalkbackMsgCallBack(h, nullptr, nullptr); }},
        {"TB", "StartTalkback", [](STREAMIO_HANDLE h) { return STREAMIO_TBStartTalkback(h); }},
        {"TB", "StopTalkback", [](STREAMIO_HANDLE h) { return STREAMIO_TBStopTalkback(h); }},
        {"TB", "PlaySound", [](STREAMIO_HANDLE h) { return STREAMIO_TBPlaySound(h, 1); }},
        {"TB", "SetVolume", [](STREAMIO_HANDLE h) { return STREAMIO_TBSetVolume(h, 5); }},
        {"TB", "SetGain", [](STREAMIO_HANDLE h) { return STREAMIO_TBSetGain(h, 1.5); }},
        {"TB", "SetAudioDataCB", [](STREAMIO_HANDLE h) { return STREAMIO_TBSetAudioDataCB(h, nullptr, nullptr); }},
        {"TB", "InputAudioData", [&](STREAMIO_HANDLE h) { return STREAMIO_TBInputAudioData(h, d, 3, 4, 0, 0); }},
        {"TB", "CloseTalkback", [](STREAMIO_HANDLE h) { return STREAMIO_TBCloseTalkback(h); }},
        {"TB", "CloseTalkbackTran", [](STREAMIO_HANDLE h) { return STREAMIO_TBCloseTalkbackTran(h); }},
        {"BC", "SetRealServer", [](STREAMIO_HANDLE h) { return STREAMIO_BCSetRealServer(h, "1.2.3.4", 1, "s"); }},
        {"BC", "SetBroadcastMsgCallBack", [](STREAMIO_HANDLE h) { return STREAMIO_BCSetBroadcastMsgCallBack(h, nullptr, nullptr); }},
        {"BC", "StartBroadcast", [](STREAMIO_HANDLE h) { return STREAMIO_BCStartBroadcast(h); }},
        {"BC", "StopBroadcast", [](STREAMIO_HANDLE h) { return STREAMIO_BCStopBroadcast(h); }},
        {"BC", "AddDevice", [](STREAMIO_HANDLE h) { return STREAMIO_BCAddDevice(h, "D1", 0); }},
        {"BC", "DelDevice", [](STREAMIO_HANDLE h) { return STREAMIO_BCDelDevice(h, "D1", 0); }},
        {"BC", "CloseBroadcast", [](STREAMIO_HANDLE h) { return STREAMIO_BCCloseBroadcast(h); }},
        {"SN", "SetRealServer", [](STREAMIO_HANDLE h) { return STREAMIO_SNSetRealServer(h, "1.2.3.4", 1, "s"); }},
        {"SN", "SetSnapMsgCB", [](STREAMIO_HANDLE h) { return STREAMIO_SNSetSnapMsgCB(h, nullptr, nullptr); }},
        {"SN", "SetSnapDataCB", [](STREAMIO_HANDLE h) { return STREAMIO_SNSetSnapDataCB(h, nullptr, nullptr); }},
        {"SN", "StartSnapshot", [](STREAMIO_HANDLE h) { return STREAMIO_SNStartSnapshot(h); }},
        {"SN", "StopSnapshot", [](STREAMIO_HANDLE h) { return STREAMIO_SNStopSnapshot(h); }},
        {"SN", "CloseSnapshot", [](STREAMIO_HANDLE h) { return STREAMIO_SNCloseSnapshot(h); }},
    };
    // Each row makes six calls, four with handles that fit no family and two with live handles of
    // the other families: 24 rows give 144 refusals.
    for (const auto& [family, name, call] : calls) {
        SCOPED_TRACE(std::string(family) + name);
        // Copied to a std::string so that the family tests below compare text; comparing the const
        // char* values would compare addresses.
        const std::string f = family;
        EXPECT_EQ(call(nullptr), 1);
        EXPECT_EQ(call(reinterpret_cast<STREAMIO_HANDLE>(-1)), 1);
        EXPECT_EQ(call(closed), 1);
        EXPECT_EQ(call(madeUp), 1);
        // Handles of the other two families.
        if (f != "TB") {
            // The Close rows run here too: one that wrongly accepted this handle would also make
            // its real close at the end return 1.
            EXPECT_EQ(call(talk), 1);
        }
        if (f != "BC") {
            EXPECT_EQ(call(cast), 1);
        }
        if (f != "SN") {
            EXPECT_EQ(call(snap), 1);
        }
    }
    // The transit-only exports refuse a plain talkback handle.
    EXPECT_EQ(STREAMIO_TBSetAudioDataCB(talk, nullptr, nullptr), 1);
    EXPECT_EQ(STREAMIO_TBInputAudioData(talk, d, 3, 4, 0, 0), 1);
    // The same arguments succeed on the transit handle, so the refusal above comes from the
    // handle's kind and not from the data. Input is accepted before the talkback is started.
    EXPECT_EQ(STREAMIO_TBInputAudioData(tran, d, 3, 4, 0, 0), 0);
    // The Opens refuse a null handle pointer.
    EXPECT_EQ(STREAMIO_TBOpenTalkback("D1", 0, 0, nullptr), 1);
    EXPECT_EQ(STREAMIO_BCOpenBroadcast(nullptr), 1);
    EXPECT_EQ(STREAMIO_SNOpenSnapshotEx(nullptr, "D1", 0, 1), 1);
    // The timer service takes no handle.
    EXPECT_EQ(STREAMIO_SNOpenSnapshotTimer(), 0);
    EXPECT_EQ(STREAMIO_SNSetSnapshotTimerInterval(100), 0);
    EXPECT_EQ(STREAMIO_SNSetSnapshotTimerDataCB(nullptr, nullptr), 0);
    // The first call adds channel 0 of D1; the identical second call returns 1 because that
    // channel is already scheduled.
    EXPECT_EQ(STREAMIO_SNSetSnapshotDev("D1", 0, 0, 600, 1, 1), 0);
    EXPECT_EQ(STREAMIO_SNSetSnapshotDev("D1", 0, 0, 600, 1, 1), 1);
    // Must come before the live count below, since a newly added channel is due at once and may
    // already have a snapshot job open.
    EXPECT_EQ(STREAMIO_SNStopSnapshotTimer(), 0);
    // Stopping a stopped service still gives 0, unlike a handle's second close, which gives 1.
    EXPECT_EQ(STREAMIO_SNStopSnapshotTimer(), 0);
    EXPECT_EQ(STREAMIO_SNSetSnapshotDev("D1", 0, 1, 0, 0, 0), 1);  // stopping removed it
    // Close works once for each family (either talkback close takes either kind).
    EXPECT_EQ(STREAMIO_TBCloseTalkback(tran), 0);
    // The two closes are deliberately crossed: the plain one took the transit handle, and the
    // transit one takes the plain handle.
    EXPECT_EQ(STREAMIO_TBCloseTalkbackTran(talk), 0);
    EXPECT_EQ(STREAMIO_BCCloseBroadcast(cast), 0);
    EXPECT_EQ(STREAMIO_SNCloseSnapshot(snap), 0);
    // The count is static, shared by all objects in the process, so zero also requires that
    // nothing created outside this test is still alive.
    EXPECT_EQ(CIOBase::LiveCount(), 0);
}

}  // namespace
}  // namespace streamio_test
