/*
 * Chooses the wide theme skin unless both leading picture names are given, and then fits the
 * button to it unscaled.
 */
#include "termdesk/controls/CxLongTextButton.h"

void CCxLongTextButton::LoadSkin(const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d) {
    if (a != nullptr && b != nullptr) {
        CCxButton::LoadSkin(a, b, c, d);
        return;
    }
    LoadThemeSkin(L"btn_long_bk.jpg", L"btn_long_bk_over.jpg", L"btn_long_bk_unenable.jpg");
    FitToImage(false);
}
