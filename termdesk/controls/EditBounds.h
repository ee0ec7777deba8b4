// CEditBounds: the number field of the setting and command dialogs. A value outside
// its range (CEditBoundsBase) shows the error balloon: title language text 12701,
// text "%s%d~%d" of language text 12702, the minimum and the maximum. The balloon is
// the field's child window. UI thread only.
#pragma once

#include "termdesk/controls/EditBoundsBase.h"

class CEditBalloon;

class TERMDESK_API CEditBounds : public CEditBoundsBase {
public:
    explicit CEditBounds(QWidget* parent = nullptr);

    void OnOutOfRange() override;
    // The error balloon, null until it was first shown.
    CEditBalloon* Balloon() const { return m_balloon; }

private:
    CEditBalloon* m_balloon = nullptr;
};
