// The animated picture (GIF frames, waits, disposal, still pictures, bad files) and
// the loading popup on the test clock.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "GifBuilder.h"
#include "SkinFolder.h"
#include "platform/core/Tick.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Timer.h"
#include "termdesk/controls/DlgLoadingBase.h"
#include "termdesk/controls/PictureEx.h"

using namespace tdtest;
using platform::ui::Rgb;

namespace {

constexpr auto kWhite = Rgb(255, 255, 255), kRed = Rgb(255, 0, 0), kGreen = Rgb(0, 255, 0), kBlue = Rgb(0, 0, 255);

// Red over the whole screen (restore background after it), green top-left (restore
// previous after it), blue bottom-right.
QByteArray ThreeFrames() {
    // Each frame reads x, y, width, height, colour index, delay in hundredths of a second,
    // disposal code. The second one is 2 x 2 at the top left, colour 2 (green), 5 hundredths = 50
    // ms, disposal 3.
    return Gif(4, 4, {{0, 0, 4, 4, 1, 0, 2}, {0, 0, 2, 2, 2, 5, 3}, {2, 2, 2, 2, 3, 100, 0}});
}

TEST(PictureTest, AnimatedGifFramesWaitsAndDisposal) {
    uitest::EnsureApp();
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadFromMemory(ThreeFrames()));
    EXPECT_TRUE(picture.IsGif());
    ASSERT_EQ(picture.FrameCount(), 3);
    EXPECT_EQ(picture.GetPictureSize(), QSize(4, 4));
    EXPECT_EQ(picture.size(), QSize(4, 4));
    EXPECT_EQ(picture.FrameWaitMs(0), 100);  // delay 0 counts as 100 ms
    EXPECT_EQ(picture.FrameWaitMs(1), 50);
    EXPECT_EQ(picture.FrameWaitMs(2), 1000);

    picture.SetBackground(kWhite);
    // Play returns true once there is nothing left to run, as for a still picture. False is also
    // the answer when no picture is loaded, so IsPlaying has to confirm that the animation runs.
    EXPECT_FALSE(picture.Play());  // animated: the frames run on
    EXPECT_TRUE(picture.IsPlaying());
    // Read without waiting: the first frame is already composed when Play returns.
    EXPECT_EQ(At(picture.Picture(), 0, 0), kRed);
    // Frame 2: the red frame was restored to the background first.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return picture.CurrentFrame() == 1; }, 2000));
    EXPECT_EQ(At(picture.Picture(), 0, 0), kGreen);
    // (3, 3) lies outside the 2 x 2 green frame, so white here can only come from clearing the red
    // frame to the SetBackground colour.
    EXPECT_EQ(At(picture.Picture(), 3, 3), kWhite);
    // Frame 3: the green frame was taken back to what was under it.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return picture.CurrentFrame() == 2; }, 2000));
    // The blue frame starts at (2, 2) and does not touch (0, 0). White shows that green was undone
    // to the state before it, which was the cleared background and not the red frame.
    EXPECT_EQ(At(picture.Picture(), 0, 0), kWhite);
    EXPECT_EQ(At(picture.Picture(), 3, 3), kBlue);
    picture.Halt();
    EXPECT_FALSE(picture.IsPlaying());
    EXPECT_EQ(picture.CurrentFrame(), 2);  // kept for the next Play
}

TEST(PictureTest, FrameTimesFollowTheTestClock) {
    uitest::EnsureApp();
    // Ten ticks now pass per real millisecond, while the qWaitFor limits below stay in real time.
    // The 150 ticks to the third frame take about 15 ms.
    platform::testclock::SetScale(10.0);
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadFromMemory(ThreeFrames()));
    const uint32_t start = platform::GetTickCount();
    picture.Play();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return picture.CurrentFrame() == 2; }, 2000));
    const uint32_t toThird = platform::TickDiff(platform::GetTickCount(), start);
    // Frame 0 comes round again only after the last frame's wait, so this measures one whole loop.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return picture.CurrentFrame() == 0; }, 2000));
    const uint32_t round = platform::TickDiff(platform::GetTickCount(), start);
    EXPECT_GE(toThird, 150u);  // 100 + 50 ticks
    // Tells scaled waits from unscaled ones: 150 real milliseconds would count as 1,500 ticks
    // here.
    EXPECT_LT(toThird, 900u);
    EXPECT_GE(round, 1150u);  // and 1,000 on the third frame
    platform::testclock::Reset();
}

TEST(PictureTest, StillPicturesAndOneFrameGifsStartNoFrames) {
    SkinFolder skin;
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadFromMemory(Gif(4, 4, {{0, 0, 4, 4, 3, 20, 0}})));
    // A GIF with a single frame is still readable but counts as no animation, hence 0 and not 1.
    EXPECT_EQ(picture.FrameCount(), 0);
    EXPECT_TRUE(picture.Play());
    EXPECT_FALSE(picture.IsPlaying());
    EXPECT_EQ(At(picture.Picture(), 1, 1), kBlue);

    skin.Picture("still.png", 30, 20, QColor(0, 255, 0));
    // Loads into the object that still holds the GIF, so IsGif and the size also show that the
    // earlier picture was replaced.
    ASSERT_TRUE(picture.LoadFromFile(skin.PathW("still.png").c_str()));
    EXPECT_FALSE(picture.IsGif());
    EXPECT_EQ(picture.GetPictureSize(), QSize(30, 20));
    EXPECT_TRUE(picture.Play());
    EXPECT_EQ(At(picture.Picture(), 29, 19), kGreen);
}

TEST(PictureTest, BrokenFilesFailCleanlyOrKeepWhatWasRead) {
    SkinFolder skin;
    CPictureEx picture;
    // Cut off after the second frame: two frames stay.
    const QByteArray full = ThreeFrames();
    const QByteArray two = GifHeader(4, 4) + GifFrameBytes({0, 0, 4, 4, 1, 0, 2}) + GifFrameBytes({0, 0, 2, 2, 2, 5, 3});
    // 21 F9 opens the graphic control block of a third frame, and the data ends there. The reader
    // has to drop the started frame without losing the two complete ones.
    ASSERT_TRUE(picture.LoadFromMemory(two + QByteArray("\x21\xF9", 2)));
    EXPECT_EQ(picture.FrameCount(), 2);
    // Cut inside the first frame's data, and a file of ten bytes: nothing.
    EXPECT_FALSE(picture.LoadFromMemory(full.left(30)));
    // The two frames of the load before are gone as well: a failed load leaves the object empty.
    EXPECT_FALSE(picture.IsReady());
    // The length is given because the text holds zero bytes; without it the array would end after
    // the first \x04. Ten bytes cover the signature, width and height, but not the rest of the
    // screen descriptor.
    skin.Bytes("ten.gif", QByteArray("GIF89a\x04\x00\x04\x00", 10));
    EXPECT_FALSE(picture.LoadFromFile(skin.PathW("ten.gif").c_str()));
    EXPECT_FALSE(picture.LoadFromFile(skin.PathW("missing.gif").c_str()));
    // A logical screen of 60,000 x 60,000: refused before anything is decoded.
    QByteArray huge = full;
    // Bytes 6 to 9 of a GIF are width and height, low byte first: 60 EA is 0xEA60 = 60,000.
    // Writing to the copy leaves `full` as it was.
    huge[6] = '\x60';
    huge[7] = '\xEA';
    huge[8] = '\x60';
    huge[9] = '\xEA';
    EXPECT_FALSE(picture.LoadFromMemory(huge));
    EXPECT_FALSE(picture.LoadFromMemory(QByteArray("not a picture")));
    EXPECT_FALSE(picture.Play());
}

class LoadingPopupTest : public ::testing::Test {
protected:
    // The picture file is in place before a test constructs its popup. At scale 4 the popup's
    // 1,000 tick poll takes 250 real milliseconds.
    void SetUp() override {
        skin.Bytes("loading.gif", ThreeFrames());
        platform::testclock::SetScale(4.0);
    }
    // Runs even when an ASSERT ends a test early. Hook and clock scale are process-wide and would
    // otherwise reach the next test.
    void TearDown() override {
        platform::ui::SetModalHook(nullptr);
        platform::testclock::Reset();
    }
    SkinFolder skin;
};

TEST_F(LoadingPopupTest, ClosesAtTheFirstTickAfterTheEvent) {
    platform::ManualResetEvent event;
    // Set before the popup opens, so the time taken below is purely the wait for the first poll
    // and not for the event.
    event.Set();
    CDlgLoadingBase popup(4044, nullptr);
    popup.SetWaitEvent(event, 20000);
    bool keysIgnored = false;
    // Runs while the popup is up. Escape and close() would end a plain QDialog; here the popup
    // must still be visible afterwards. keysIgnored also stays false if the hook is never called.
    platform::ui::SetModalHook([&](QDialog* d) {
        EXPECT_EQ(d->size(), QSize(4, 4));  // sized to the picture
        QTest::keyClick(d, Qt::Key_Escape);
        QTest::keyClick(d, Qt::Key_Return);
        d->close();
        keysIgnored = d->isVisible();
    });
    const uint32_t start = platform::GetTickCount();
    EXPECT_EQ(popup.DoModal(), IDOK);
    const uint32_t took = platform::TickDiff(platform::GetTickCount(), start);
    EXPECT_TRUE(keysIgnored);
    EXPECT_TRUE(popup.IsDone());
    EXPECT_GE(took, 900u);
    EXPECT_LE(took, 1200u);
    ASSERT_NE(popup.Picture(), nullptr);
    EXPECT_EQ(popup.Picture()->FrameCount(), 3);
}

TEST_F(LoadingPopupTest, TimeOutEndsTheWaitAndAMissingPictureKeepsTheDialogSize) {
    // Removed before the popup is constructed, so no picture can be found at any point.
    QFile::remove(skin.Theme() + "loading.gif");
    platform::ManualResetEvent never;
    CDlgLoadingBase popup(4044, nullptr);
    popup.resize(50, 40);
    popup.SetWaitEvent(never, 2500);
    const uint32_t start = platform::GetTickCount();
    // A time-out gives IDOK just as a set event does, so the result does not tell the two apart.
    EXPECT_EQ(popup.DoModal(), IDOK);
    const uint32_t took = platform::TickDiff(platform::GetTickCount(), start);
    EXPECT_GE(took, 2900u);  // the tick at 3,000 is the first after 2,500
    EXPECT_LE(took, 3400u);
    EXPECT_EQ(popup.size(), QSize(50, 40));
    EXPECT_FALSE(popup.Picture()->IsReady());
}

TEST_F(LoadingPopupTest, WithoutAnEventItNeverClosesByItself) {
    CDlgLoadingBase popup(4044, nullptr);
    platform::ui::SetModalHook([](QDialog* d) {
        // Keeps the event loop turning for more than two poll periods, so a running poll would
        // have had its chance to close the dialog.
        QTest::qWait(600);  // 2,400 ticks
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(platform::ui::HasTimer(d, CDlgLoadingBase::kPollTimer));
        // The way out of DoModal here; the 5 comes back as its result.
        d->done(5);
    });
    EXPECT_EQ(popup.DoModal(), 5);
}

}  // namespace
