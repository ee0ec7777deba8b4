// CCxLongTextButton: a CCxTextButton whose theme skin is the wide set
// "btn_long_bk.jpg", "btn_long_bk_over.jpg" (over and pressed) and
// "btn_long_bk_unenable.jpg". Given pictures (a and b both set) load as for
// CCxButton. UI thread only.
#pragma once

#include "termdesk/controls/CxTextButton.h"

class TERMDESK_API CCxLongTextButton : public CCxTextButton {
public:
    explicit CCxLongTextButton(QWidget* parent = nullptr) : CCxTextButton(parent) {}

    void LoadSkin(const wchar_t* normal, const wchar_t* pressed, const wchar_t* over, const wchar_t* disabled) override;
};
