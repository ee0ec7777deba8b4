// CDlgDevCombobox: the search box above every vehicle tree. An editable
// drop-down list (control 1538) of online vehicles with a JT/T 808 terminal:
// opening it lists them (at most 301), typing lists those that match the typed
// text and opens the list; choosing one sends WM_TREE_CHECK_VEHICLE (0x3400 for
// a changed selection, 0x3401 for a confirmed one, wParam the vehicle id) to the
// parent tree, which checks or picks it. The search picture ("search.png" of
// the theme) stands to the right of the box.
// Made and owned by CDlgTree; UI thread only.
#pragma once

#include <memory>
#include <string>

#include "termdesk/controls/DialogBase.h"

class CImgBase;
class CVehicleBase;
class CVehicleFunc;
class QComboBox;

class TERMDESK_API CDlgDevCombobox : public CDialogBase {
public:
    static constexpr int kTemplateId = 394;
    static constexpr int kComboId = 1538;
    // The list stops growing once it holds more than this many items.
    static constexpr int kListLimit = 300;

    CDlgDevCombobox();
    ~CDlgDevCombobox() override;

    QComboBox* GetCombo() const { return m_combo; }
    int ChosenVehicleId() const { return m_nChosenId; }
    const std::wstring& ChosenText() const { return m_strChosen; }
    // The text an item of the list shows for a vehicle: "name(text 53)", or the
    // name alone when text 53 is empty.
    static std::wstring ItemText(const CVehicleFunc& vehicle);

    void OnOK() override {}
    void OnCancel() override {}

    // What the combo's notifications do (public for the combo that sends them).
    void OnDropDown();
    void OnEditChange();
    void OnKillFocus();
    void OnChoose(int index, bool confirmed);

protected:
    int OnCreate() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void AddVehicles(CVehicleBase** vehicles, int count);
    void ClearItems();

    QComboBox* m_combo = nullptr;
    int m_nChosenId = -1;
    std::wstring m_strChosen;
    std::unique_ptr<CImgBase> m_pSearchImage;
    unsigned m_crBackground = 0xFFFFFF;
    bool m_bSearchOpen = false;
    bool m_bFilling = false;  // the list is changed by code: no notifications
};
