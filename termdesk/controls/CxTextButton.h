// CCxTextButton: a CCxButton that draws its window caption (the text it was created
// with) when no text was given with SetText. UI thread only.
#pragma once

#include "termdesk/controls/CxButton.h"

class TERMDESK_API CCxTextButton : public CCxButton {
public:
    explicit CCxTextButton(QWidget* parent = nullptr) : CCxButton(parent) {}

protected:
    QString DisplayText(int state) const override;
};
