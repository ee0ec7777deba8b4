// CDlgSetupTachograph: the host of the setting pages of GB/T 19056-2003
// recorders (template 4070, window kinds 23 to 26): driver (CDlgSetupDerID),
// vehicle identity (CDlgSetupVIN, 2003 form), clock (CDlgSetupTime) and
// characteristic coefficient (CDlgFeature), stacked from top to bottom in that
// order. Each page keeps its own height and takes the host's full width, never
// less than its own (CRecorderPage::kMinWidth, also the host's least width);
// when the pages are taller or wider than the host, they scroll. The host sends nothing of its
// own: each page is a command dialog with its own buttons and commands, and
// gets the host's tree and result list when the main window attaches them.
// Also the base of the 2012 host, which stacks other pages the same way.
// The host owns its pages (made in OnInitDialog, deleted with the host, so their
// destruction closes their own commands). UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "termdesk/frame/BaseDlg.h"

class CRecorderPage;
class QScrollArea;

class TERMDESK_API CDlgSetupTachograph : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4070;

    CDlgSetupTachograph();
    ~CDlgSetupTachograph() override;

    bool OnInitDialog() override;
    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
    void OnAttachTreeAndList(CTargetSource* tree, CResultRowSink* list) override;

    // The pages that exist, top to bottom.
    std::vector<CRecorderPage*> Pages() const;
    // Stacks the pages at the width of the host's visible area.
    void LayoutPages();

protected:
    explicit CDlgSetupTachograph(int templateId);
    // Makes the pages in stacking order (CreatePage for each).
    virtual void CreatePages();
    // Creates the page's window as a child of the host and shows it; a page
    // whose window cannot be made is deleted and left out.
    void CreatePage(std::unique_ptr<CRecorderPage> page);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    std::vector<std::unique_ptr<CRecorderPage>> m_pages;
};
