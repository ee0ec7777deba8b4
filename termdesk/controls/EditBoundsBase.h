// CEditBoundsBase: a number field that checks its value against a range when it
// loses the focus. The range is active only when minimum < maximum (both 0 at
// first, so a fresh field checks nothing). On focus loss the text is read as _wtoi
// reads it (leading blanks, a sign, digits up to the first other character; empty
// gives 0) and OnOutOfRange is called when the value lies outside the range. The
// text is never changed: the dialog's own input check decides what is sent.
// CEditBounds implements OnOutOfRange with the error balloon. UI thread only.
#pragma once

#include <cstdint>

#include <QLineEdit>

#include "termdesk/controls/TermdeskExport.h"

class TERMDESK_API CEditBoundsBase : public QLineEdit {
public:
    explicit CEditBoundsBase(QWidget* parent = nullptr);
    ~CEditBoundsBase() override;

    // Sets both bounds, clears the 64-bit bounds and returns the minimum.
    int SetRange(int minimum, int maximum);
    int Minimum() const { return m_nMin; }
    int Maximum() const { return m_nMax; }

    virtual void OnOutOfRange() = 0;
    // The 64-bit range's hook: no operation sets a 64-bit range, so it is never reached.
    virtual void OnOutOfRange64() {}

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    int m_nMin = 0;
    int m_nMax = 0;
    int64_t m_nMin64 = 0;
    int64_t m_nMax64 = 0;
};
