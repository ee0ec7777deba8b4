/*
 * Runs a modal picker that shows a vehicle tree above a confirm button and keeps the checked
 * devices for its caller. The button is made with the body and the tree only in OnInitDialog, so
 * the layout code copes with either one missing.
 */
#include "termdesk/frame/DlgMulti.h"

#include "basekit/foundation/text/Language.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/CxButton.h"
#include "termdesk/frame/DlgTree.h"

CDlgMulti::CDlgMulti() : CDlgPopupBase(kTemplateId, nullptr) { resize(TdScaleByDpi(300), TdScaleByDpi(420)); }

CDlgMulti::~CDlgMulti() {
    delete m_pTree;
    m_pTree = nullptr;
}

int CDlgMulti::OnCreateBody() {
    m_btnConfirm = new CCxButton(this);
    platform::ui::SetControlId(m_btnConfirm, kConfirmId);
    QObject::connect(m_btnConfirm, &QAbstractButton::clicked, this, [this] { OnConfirm(); });
    return 0;
}

bool CDlgMulti::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    CreateVehicleTree(&m_pTree, this, false);
    if (m_pTree) {
        m_pTree->m_bSingleChoice = m_bSingleChoice;
        m_pTree->FillTree();
        m_pTree->show();
    }
    m_btnConfirm->SetSkin();
    m_btnConfirm->SetText(CLanguage::GetInstance()->GetString(11002).c_str());
    SetTitle(QString::fromStdWString(CLanguage::GetInstance()->GetString(11014)));
    // An earlier size pass would have skipped the tree, which exists only since this method ran,
    // so the layout is done again here.
    OnSizeBody(0, width(), height());
    return true;
}

void CDlgMulti::OnSizeBody(int, int cx, int cy) {
    // The tree fills the body between the title and the button row (33 px),
    // 2 px in from every side; the button sits centred in that row.
    if (m_pTree) {
        const int top = TitleHeight() + 2;
        // Clamping at 0 keeps a window lower than its title and button row from giving the tree a
        // negative size.
        m_pTree->setGeometry(2, top, std::max(0, cx - 4), std::max(0, cy - 33 - 2 - top));
    }
    if (m_btnConfirm) {
        const int w = m_btnConfirm->width() > 0 ? m_btnConfirm->width() : 80;
        const int h = m_btnConfirm->height() > 0 ? m_btnConfirm->height() : 24;
        // At 300 x 420 an 80 x 24 button lands at x 110, y 391.
        m_btnConfirm->setGeometry((cx - w) / 2, cy - 33 + (33 - h) / 2, w, h);
    }
}

void CDlgMulti::OnConfirm() {
    // Without a tree, or with nothing checked, the list is empty and the dialog still ends with
    // IDOK, so callers must expect an empty choice.
    m_vecChosen = m_pTree ? m_pTree->GetCheckedDevices() : std::vector<std::string>();
    EndDialog(IDOK);
}
