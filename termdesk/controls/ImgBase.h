// CImgBase: the picture interface of the skinned controls (button states, icons),
// so that the controls do not depend on one graphics library. CreateImage(1) makes
// the one implementation, CImgGdiPlus (ImgGdiPlus.h); any other type gives null.
// The caller owns the object. UI thread only.
//   LoadFile(path) / LoadMemory(data, size)  release the current picture first, then
//       load; a file that cannot be read leaves an empty holder (0 x 0, draws nothing).
//   Draw(dc, x, y, w, h)  the whole picture scaled into (x, y, w, h); -1 for w or h
//       takes the picture's own width or height. false without a picture.
//   DrawToRect(dc, rect)  the same into the rectangle, without the -1 rule; returns 0.
//   SaveAsJpeg(path)      JPEG at quality 100.
//   FindEncoder(mime, format)  the index of the image writer whose MIME type is exactly
//       mime (case-sensitive), its format name in *format; -1 when none.
#pragma once

#include <QByteArray>

#include "platform/ui/Paint.h"
#include "termdesk/controls/TermdeskExport.h"

class QPainter;

class TERMDESK_API CImgBase {
public:
    virtual ~CImgBase() = default;
    virtual bool LoadFile(const wchar_t* path) = 0;
    virtual bool LoadMemory(const void* data, int size, int unused = 0) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // 1 bitmap, 0 without picture.
    virtual int GetImageType() = 0;
    virtual int DrawToRect(QPainter* dc, const platform::ui::Rect* rect, int unused = 0) = 0;
    virtual bool Draw(QPainter* dc, int x, int y, int w, int h, int unused = 0) = 0;
    virtual bool IsValid() = 0;
    virtual bool SaveAsJpeg(const wchar_t* path) = 0;
    virtual int FindEncoder(const wchar_t* mime, QByteArray* format) = 0;
};

TERMDESK_API CImgBase* CreateImage(int type);
