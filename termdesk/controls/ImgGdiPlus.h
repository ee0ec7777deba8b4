// CImgGdiPlus: the picture implementation behind CImgBase (ImgBase.h). The name is
// the system's; pictures are read, scaled and written through Qt's image classes
// (QImage, QImageReader, QImageWriter). One field: the holder, null until a load.
// A holder whose file could not be read has no picture: measurements give 0 and
// drawing draws nothing. Pictures above platform::ui::kMaxImagePixels are refused.
#pragma once

#include <memory>

#include <QImage>

#include "termdesk/controls/ImgBase.h"

class TERMDESK_API CImgGdiPlus : public CImgBase {
public:
    CImgGdiPlus() = default;
    ~CImgGdiPlus() override = default;

    bool LoadFile(const wchar_t* path) override;
    bool LoadMemory(const void* data, int size, int unused = 0) override;
    int GetWidth() override;
    int GetHeight() override;
    int GetImageType() override;
    int DrawToRect(QPainter* dc, const platform::ui::Rect* rect, int unused = 0) override;
    bool Draw(QPainter* dc, int x, int y, int w, int h, int unused = 0) override;
    bool IsValid() override;
    bool SaveAsJpeg(const wchar_t* path) override;
    int FindEncoder(const wchar_t* mime, QByteArray* format) override;

    // The picture held (null when none); for tests and callers that paint it themselves.
    const QImage* Image() const { return m_holder ? &m_holder->image : nullptr; }

private:
    struct Holder {
        QImage image;
        bool failed = false;  // the last operation on the holder failed
    };
    std::unique_ptr<Holder> m_holder;
};
