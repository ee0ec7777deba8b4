// CPictureEx: the picture control of the loading popup. It reads a picture file;
// an animated GIF is split into its frames by Qt's image reader (frame pictures,
// delays and disposal, composed over the logical screen), and played on the UI
// thread by a timer; any other picture (or a one-frame GIF) is shown still, at its
// pixel size. UI thread only; the control owns what it loaded.
//   LoadFromFile(path) / LoadFromMemory(bytes)  clear first; false when nothing could
//       be read: no GIF frame, no picture, or a picture above the limits (a logical
//       screen above platform::ui::kMaxImagePixels, more than kMaxFrames frames or
//       kMaxFrameBytes of decoded frames: the frames read so far are kept).
//       A GIF that breaks off after some frames keeps the frames read.
//   Play()      animated: starts the frames (false); still: shows it (true); false
//               when nothing is loaded.
//   Halt()      stops the frames; the current frame index is kept.
//   Clear()     halts and frees everything; the background goes back to white.
//   SetBackground(colour)  once loaded: the colour under the frames, the whole
//               picture filled with it.
//   SetColorKey(on)  pixels of the background colour are drawn see-through.
// Frame timing: a frame whose delay is below 5 hundredths (or absent) stays 100 ms,
// else delay x 10 ms; waits follow the test clock's scale.
#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include "termdesk/controls/Foundation.h"
#include "termdesk/controls/TermdeskExport.h"

class QTimer;

class TERMDESK_API CPictureEx : public QWidget {
public:
    static constexpr int kMaxFrames = 1000;
    static constexpr qint64 kMaxFrameBytes = 256LL * 1024 * 1024;

    struct TFrame {
        QImage picture;  // the frame composed over the logical screen
        int width = 0;
        int height = 0;
        int left = 0;
        int top = 0;
        unsigned delay = 0;  // hundredths of a second; 0 when absent
    };

    explicit CPictureEx(QWidget* parent = nullptr);
    ~CPictureEx() override;

    bool LoadFromFile(const wchar_t* path);
    bool LoadFromMemory(const QByteArray& data);
    bool Play();
    void Halt();
    void Clear();
    void SetBackground(COLORREF color);
    void SetColorKey(bool on);
    QSize GetPictureSize() const { return m_PictureSize; }

    bool IsGif() const { return m_bIsGIF; }
    bool IsPlaying() const { return m_bIsPlaying; }
    bool IsReady() const { return m_bIsInitialized; }
    int FrameCount() const { return static_cast<int>(m_arrFrames.size()); }
    const TFrame& Frame(int index) const { return m_arrFrames.at(index); }
    int CurrentFrame() const { return m_nCurrFrame; }
    // How long frame `index` stays, in ticks.
    int FrameWaitMs(int index) const;
    // The picture the control shows now.
    const QImage& Picture() const { return m_offscreen; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool PrepareDC(int width, int height);
    void ShowFrame(int index);
    void ScheduleNext();
    void NextFrame();

    QSize m_PictureSize;
    COLORREF m_clrBackground = RGB(255, 255, 255);
    int m_nCurrFrame = 0;
    qint64 m_nDataSize = 0;
    bool m_bIsGIF = false;
    bool m_bIsPlaying = false;
    bool m_bIsInitialized = false;
    bool m_bColorKey = false;
    QImage m_offscreen;
    QImage m_still;
    std::vector<TFrame> m_arrFrames;
    QTimer* m_pFrameTimer;
};
