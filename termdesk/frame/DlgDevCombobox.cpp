/*
 * Keeps the vehicle list of an editable combo box filled only while it is needed and reports
 * choices to the parent tree. Opening the list or typing in the edit clears the items, queries
 * CVehicleBaseMgr and passes the result through one filter in AddVehicles; losing focus empties
 * the list again but leaves the text. Two flags steer the event flow. m_bFilling mutes the index
 * signals while code changes the list, and m_bSearchOpen tells OnDropDown that a search opened the
 * list, so its matches must stay.
 */
#include "termdesk/frame/DlgDevCombobox.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/ui/Color.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/controls/ImgBase.h"
#include "termdesk/frame/WindowMessages.h"

namespace {
// The combo box 1538: its drop-down and focus loss are the dialog's
// notifications (CBN_DROPDOWN, CBN_KILLFOCUS).
class DevCombo : public QComboBox {
public:
    DevCombo(CDlgDevCombobox* owner, QWidget* parent) : QComboBox(parent), m_owner(owner) {}

    // The owner fills the list before the base class opens it, so the popup already shows and
    // measures the new items.
    void showPopup() override {
        m_owner->OnDropDown();
        QComboBox::showPopup();
    }

protected:
    void focusOutEvent(QFocusEvent* event) override {
        QComboBox::focusOutEvent(event);
        // Opening the popup itself takes the focus from the box. Without this test the items would
        // be cleared at the moment they are to be shown.
        if (event->reason() != Qt::PopupFocusReason) m_owner->OnKillFocus();
    }

private:
    CDlgDevCombobox* m_owner;
};

// Filters both the full list and the search matches; a vehicle needs both values to be non-zero.
bool Offered(const CVehicleFunc& v) { return v.GetDevInt(VI_HAS_JT808_DEV) != 0 && v.GetDevInt(VI_ONLINE) != 0; }
}  // namespace

CDlgDevCombobox::CDlgDevCombobox() : CDialogBase(kTemplateId, nullptr) {
    setWindowFlags(Qt::Widget);
    setAutoFillBackground(false);
}

CDlgDevCombobox::~CDlgDevCombobox() = default;

std::wstring CDlgDevCombobox::ItemText(const CVehicleFunc& vehicle) {
    const std::wstring name = vehicle.GetDevStr(VS_NAME, 0);
    const std::wstring extra = vehicle.GetDevStr(VS_TEXT53, 0);
    return extra.empty() ? name : name + L"(" + extra + L")";
}

int CDlgDevCombobox::OnCreate() {
    auto* combo = new DevCombo(this, this);
    m_combo = combo;
    platform::ui::SetControlId(m_combo, kComboId);
    m_combo->setEditable(true);
    // With Qt's default policy, Enter would add the typed text as an item that carries no vehicle
    // id.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    // An editable combo gets a completer by default, which would complete the typed text from the
    // items and compete with the search.
    m_combo->setCompleter(nullptr);
    m_combo->setMaxVisibleItems(20);
    QObject::connect(m_combo->lineEdit(), &QLineEdit::textEdited, this, [this] { OnEditChange(); });
    QObject::connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_bFilling) OnChoose(index, false);
    });
    QObject::connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (!m_bFilling) OnChoose(index, true);
    });
    m_pSearchImage.reset(CreateImage(1));
    if (m_pSearchImage) m_pSearchImage->LoadFile((TD_GetThemePath() + L"search.png").c_str());
    return 0;
}

void CDlgDevCombobox::resizeEvent(QResizeEvent* event) {
    CDialogBase::resizeEvent(event);
    // The 20 pixels left free on the right are where paintEvent draws the search picture.
    if (m_combo) m_combo->setGeometry(0, 0, std::max(0, width() - 20), height());
}

void CDlgDevCombobox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), platform::ui::ToQColor(m_crBackground));
    if (m_pSearchImage && m_combo) m_pSearchImage->Draw(&painter, m_combo->width() + 1, 3, -1, -1);
}

void CDlgDevCombobox::ClearItems() {
    m_bFilling = true;
    m_combo->clear();
    m_bFilling = false;
}

// Takes over the vehicles array and releases it here, so callers must not use it afterwards. A
// null array with count 0 adds nothing.
void CDlgDevCombobox::AddVehicles(CVehicleBase** vehicles, int count) {
    m_bFilling = true;
    for (int i = 0; i < count; ++i) {
        CVehicleFunc v(vehicles[i]);
        if (!Offered(v)) continue;
        m_combo->addItem(QString::fromStdWString(ItemText(v)), v.GetDevInt(VI_ID));
        // Tested after the add, so only items that passed the filter count towards the limit.
        if (m_combo->count() > kListLimit) break;
    }
    // Qt selects the first item added to an empty combo by itself. Dropping that selection makes a
    // later pick of item 0 a real change; it also empties the edit, which is why the callers put
    // the text back.
    m_combo->setCurrentIndex(-1);
    m_bFilling = false;
    if (vehicles) BASEKIT_Release(vehicles);
}

void CDlgDevCombobox::OnDropDown() {
    if (!m_combo) return;
    if (m_bSearchOpen) {
        m_bSearchOpen = false;
        return;
    }
    // Read before ClearItems, because clearing an editable combo also wipes its edit text.
    const QString text = m_combo->lineEdit()->text();
    ClearItems();
    CVehicleBase** vehicles = nullptr;
    int count = 0;
    CVehicleBaseMgr::GetInstance()->GetAllVehiMap(&vehicles, count, 17, 0x1111, 17);
    AddVehicles(vehicles, count);
    m_bFilling = true;
    m_combo->setEditText(text);
    m_bFilling = false;
}

void CDlgDevCombobox::OnEditChange() {
    if (!m_combo) return;
    // Must be set before showPopup below, which runs OnDropDown; that call then resets the flag
    // and returns instead of replacing the matches with all vehicles.
    m_bSearchOpen = true;
    QLineEdit* edit = m_combo->lineEdit();
    const QString typed = edit->text();
    const std::wstring text = typed.trimmed().toStdWString();
    ClearItems();
    if (!text.empty()) {
        CVehicleBase** vehicles = nullptr;
        int count = 0;
        CVehicleBaseMgr::GetInstance()->SearchDevice(text, &vehicles, count);
        AddVehicles(vehicles, count);
        if (m_combo->count() > 0) m_combo->showPopup();
    }
    m_bFilling = true;
    // The text goes back as typed, spaces included; only the search uses the trimmed form.
    // setEditText does not raise textEdited, so this handler is not entered again.
    m_combo->setEditText(typed);
    m_bFilling = false;
    edit->setCursorPosition(int(typed.size()));
}

void CDlgDevCombobox::OnKillFocus() {
    if (!m_combo) return;
    const QString text = m_combo->lineEdit()->text();
    ClearItems();
    m_bFilling = true;
    m_combo->setEditText(text);
    m_bFilling = false;
}

// Picking a new item from the popup arrives twice, first from currentIndexChanged with confirmed
// false, then from activated with confirmed true. The id and text are stored before the message
// goes out, so a receiver can already read them from this box.
void CDlgDevCombobox::OnChoose(int index, bool confirmed) {
    if (!m_combo || index < 0 || index >= m_combo->count()) return;
    m_nChosenId = m_combo->itemData(index).toInt();
    m_strChosen = m_combo->itemText(index).toStdWString();
    if (QWidget* tree = parentWidget()) {
        platform::ui::SendWindowMessage(tree, confirmed ? WM_TREE_CHECK_VEHICLE_OK : WM_TREE_CHECK_VEHICLE,
                                        static_cast<uintptr_t>(m_nChosenId), 0);
    }
}
