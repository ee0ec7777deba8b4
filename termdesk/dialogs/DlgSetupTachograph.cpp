#include "termdesk/dialogs/DlgSetupTachograph.h"

#include <QEvent>
#include <QScrollArea>

#include <algorithm>

#include "termdesk/dialogs/recorder/DlgFeature.h"
#include "termdesk/dialogs/recorder/DlgSetupDerID.h"
#include "termdesk/dialogs/recorder/DlgSetupTime.h"
#include "termdesk/dialogs/recorder/DlgSetupVIN.h"
#include "termdesk/dialogs/recorder/RecorderPage.h"

CDlgSetupTachograph::CDlgSetupTachograph() : CDlgSetupTachograph(kTemplateId) {}

CDlgSetupTachograph::CDlgSetupTachograph(int templateId) : CBaseDlg(templateId) {
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The pages follow the visible width down to their own; below it (a vertical
    // scroll bar took its room) they scroll sideways too.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(false);
    m_content = new QWidget;
    m_scroll->setWidget(m_content);
    // The visible width changes when the vertical scroll bar comes or goes.
    m_scroll->viewport()->installEventFilter(this);
}

CDlgSetupTachograph::~CDlgSetupTachograph() {
    if (m_scroll) m_scroll->viewport()->removeEventFilter(this);
    m_pages.clear();
}

bool CDlgSetupTachograph::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    CreatePages();
    // The main window gives the dialog the room of its pages (dpi-scaled trees
    // leave it less than its kind's width).
    setMinimumWidth(CRecorderPage::kMinWidth);
    LayoutPages();
    return true;
}

void CDlgSetupTachograph::CreatePages() {
    CreatePage(std::make_unique<CDlgSetupDerID>());
    CreatePage(std::make_unique<CDlgSetupVIN>());
    CreatePage(std::make_unique<CDlgSetupTime>());
    CreatePage(std::make_unique<CDlgFeature>());
}

void CDlgSetupTachograph::CreatePage(std::unique_ptr<CRecorderPage> page) {
    page->setParent(m_content, Qt::Widget);
    if (!page->CreateDialog()) return;
    page->show();
    m_pages.push_back(std::move(page));
}

std::vector<CRecorderPage*> CDlgSetupTachograph::Pages() const {
    std::vector<CRecorderPage*> out;
    for (const auto& p : m_pages) out.push_back(p.get());
    return out;
}

void CDlgSetupTachograph::OnAttachTreeAndList(CTargetSource* tree, CResultRowSink* list) {
    for (const auto& p : m_pages) p->AttachTreeAndList(tree, list);
}

void CDlgSetupTachograph::LayoutPages() {
    m_scroll->setGeometry(rect());
    const int width = std::max(m_scroll->viewport()->width(), int(CRecorderPage::kMinWidth));
    int y = 0;
    for (const auto& p : m_pages) {
        const int h = p->height();
        p->setGeometry(0, y, width, h);
        y += h;
    }
    m_content->resize(width, y);
}

bool CDlgSetupTachograph::eventFilter(QObject* watched, QEvent* event) {
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize &&
        m_content->width() != m_scroll->viewport()->width())
        LayoutPages();
    return CBaseDlg::eventFilter(watched, event);
}

void CDlgSetupTachograph::resizeEvent(QResizeEvent* event) {
    CBaseDlg::resizeEvent(event);
    LayoutPages();
}
