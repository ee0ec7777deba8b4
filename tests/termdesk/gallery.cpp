// termdesk_gallery [screenshot.png]: shows a popup with the skinned controls (title
// bar with its close button, text buttons, check boxes, a group box and an animated
// picture) over a theme made on the spot, to look at under a real X server (Xvfb).
// With a file name it saves a picture of the whole screen after a second and exits.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "GifBuilder.h"
#include "tests/common/ScreenshotExit.h"
#include "termdesk/controls/AdvComboBox.h"
#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/controls/CxTextButton.h"
#include "termdesk/controls/DlgPopupBase.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/controls/EditCheck.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/controls/PictureEx.h"
#include "termdesk/controls/XEdit.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/controls/XListCtrl.h"

namespace {

// Builds a throwaway theme and language file, then opens four windows on it: the skinned popup,
// the result list, the parameter list and the validating edits. Gradient paints the theme's
// pictures, and Gallery fills the popup with its controls. The files are written and closed before
// the library is pointed at them, and that happens before the first control is made. A timer then
// opens the drop-down and the error balloons once the event loop runs, ahead of the optional
// screenshot.
void Gradient(const QString& path, int w, int h, QColor top, QColor bottom, bool cross = false) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(image.rect(), g);
    p.setPen(QColor(150, 160, 175));
    // Qt draws an outline one pixel beyond the given size, so w - 1 puts the right edge of a 75
    // pixel picture on column 74, its last.
    p.drawRect(0, 0, w - 1, h - 1);
    if (cross) {
        p.setPen(QPen(QColor(80, 80, 80), 2));
        p.drawLine(5, 5, w - 6, h - 6);
        p.drawLine(w - 6, 5, 5, h - 6);
    }
    // Painting has to be finished before the image is written.
    p.end();
    // Without a format name Qt takes it from the file suffix, here jpg.
    image.save(path, nullptr, 95);
}

// The popup with the skinned controls. They are its children, so Qt deletes them with it, and
// nothing here keeps pointers to them.
class Gallery : public CDlgPopupBase {
public:
    Gallery() : CDlgPopupBase(4041, nullptr) { resize(380, 250); }
    int OnCreateBody() override {
        const wchar_t* names[] = {L"Send", L"Cancel", L"Choose all"};
        // Steps of 90 put the buttons at x = 20, 110 and 200.
        for (int i = 0; i < 3; ++i) {
            auto* b = new CCxTextButton(this);
            b->SetSkin();
            b->move(20 + i * 90, 200);
            b->SetText(names[i]);
        }
        // Made before the check boxes because later siblings are stacked on top; the other way
        // round the group box would lie over them.
        auto* group = new CXGroupBox(this);
        // Spans y = 45 to 185 and so encloses the three check boxes, the last of which ends at
        // 155.
        group->setGeometry(15, 45, 220, 140);
        group->SetText("Targets");
        auto* a = new CGuiCheckBox(this);
        a->setText("Online vehicles only");
        a->setGeometry(30, 75, 180, 20);
        a->SetCheck(true);
        auto* b = new CGuiCheckBox(this);
        b->setText("Repeat every minute");
        b->setGeometry(30, 105, 180, 20);
        auto* c = new CGuiCheckBox(this);
        c->setText("Disabled choice");
        c->setGeometry(30, 135, 180, 20);
        c->setEnabled(false);
        auto* picture = new CPictureEx(this);
        picture->move(270, 80);
        // The animation is built in memory, so the theme folder needs no file for it.
        picture->LoadFromMemory(tdtest::Gif(4, 4, {{0, 0, 4, 4, 1, 20, 2}, {0, 0, 2, 2, 2, 20, 3}, {2, 2, 2, 2, 3, 20, 0}}));
        picture->resize(4, 4);
        picture->SetBackground(RGB(255, 255, 255));
        picture->Play();
        auto* label = new QLabel("Frames", this);
        label->move(262, 95);
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before the first widget is made.
    QApplication app(argc, argv);
    // Declared before the windows and therefore destroyed after them, so the theme files stay on
    // disk as long as a control exists.
    QTemporaryDir dir;
    const QString theme = dir.path() + "/Theme/Default/";
    QDir().mkpath(theme);
    Gradient(theme + "btn_bk.jpg", 75, 24, QColor(252, 252, 252), QColor(218, 222, 228));
    Gradient(theme + "btn_bk_over.jpg", 75, 24, QColor(235, 244, 255), QColor(188, 214, 245));
    Gradient(theme + "btn_bk_unenable.jpg", 75, 24, QColor(240, 240, 240), QColor(240, 240, 240));
    // The last argument adds the cross of the close button.
    Gradient(theme + "dlg_btn_exit.jpg", 20, 20, QColor(230, 230, 230), QColor(200, 200, 200), true);
    Gradient(theme + "dlg_btn_exit_over.jpg", 20, 20, QColor(255, 200, 200), QColor(230, 120, 120), true);
    QFile ini(theme + "color_config.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write("[COLOR]\nm_nFlatDesign=0,0,0\nm_dwRGBBorder=160,170,185\n");
    // Closing writes out what QFile still buffers; only then can the library read the whole file.
    ini.close();
    // The folder is passed with its trailing slash, and the theme lies below it in Theme/Default/.
    TD_SetAppFolder((dir.path() + "/").toStdWString().c_str());
    QFile lang(dir.path() + "/english");
    lang.open(QIODevice::WriteOnly);
    lang.write("[STRING]\n12701=Invalid value\n12702=Allowed range:\n");
    lang.close();
    TD_LoadLanguageFile((dir.path() + "/english").toStdWString().c_str());

    Gallery gallery;
    gallery.SetTitle("Choose vehicles");
    gallery.move(60, 60);
    gallery.show();
    // The result list beside it: states, a selection, a cut text, sorted by time.
    CXListCtrl results;
    results.setWindowTitle("Results");
    const wchar_t* titles[] = {L"Plate", L"Terminal", L"Result", L"Time", L"data", L"state"};
    // The data and state columns get width 0 and stay out of sight.
    const int widths[] = {90, 110, 150, 130, 0, 0};
    for (int c = 0; c < 6; ++c) results.InsertColumnEx(c, titles[c], 0, widths[c]);
    results.SetDataColumns(4, 5);
    const wchar_t* rows[][4] = {{L"B-10423", L"13800001234", L"Online", L"24-01-05 10:00:00"},
                                {L"B-20911", L"13800005678", L"Warning", L"23-12-31 23:59:59"},
                                {L"B-33310", L"13800009012", L"Normal", L"24-01-05 09:12:44"},
                                {L"B-47702", L"13800003456", L"ConfirmedWarning", L"24-01-04 18:30:05"},
                                {L"B-51128", L"13800007890", L"Offline", L"24-01-05 10:05:31"}};
    for (int r = 0; r < 5; ++r) {
        results.InsertItem(r, rows[r][0]);
        results.SetItemText(r, 1, rows[r][1]);
        // Only the last row gets 300 dots, to show how a long text is cut.
        results.SetItemText(r, 2, rows[r][2] + std::wstring(r == 4 ? 300 : 0, L'.'));
        results.SetItemText(r, 3, rows[r][3]);
        // The state column takes the result without the dots, so "Offline" still matches as a
        // state name.
        results.SetItemText(r, 5, rows[r][2]);
    }
    // Newest first gives B-51128, B-10423, B-33310, B-47702, B-20911, so row 2, selected next, is
    // B-33310.
    results.SortColumn(3, 0);
    results.SelectRow(2);
    results.resize(520, 220);
    results.move(470, 60);
    results.show();
    // The multi-column list: check cells with the header box, choices, edited cells.
    QWidget settings;
    settings.setWindowTitle("Parameters");
    settings.setGeometry(470, 330, 470, 200);
    auto* params = new CMultiListCtrl(&settings);
    params->setGeometry(10, 10, 450, 180);
    params->InsertColumn(0, L"Parameter", 0, 150);
    params->InsertColumn(1, L"Value", 0, 150);
    params->InsertColumn(2, L"Send", 2, 70);
    // The choices are passed by address below; being static, they stay valid for the whole run.
    static std::vector<std::wstring> speeds = {L"Every 10 s", L"Every 30 s", L"Every minute"};
    const wchar_t* names[] = {L"Heartbeat", L"Report interval", L"Overspeed (km/h)", L"Latitude", L"APN"};
    const wchar_t* values[] = {L"30", L"", L"120", L"22.543096", L"cmnet"};
    for (int r = 0; r < 5; ++r) {
        params->InsertItem(r, names[r]);
        params->SetItemText(r, 1, values[r]);
        params->SetCellCheck(r, 2, r == 2 ? 0 : 1);
        params->EnableCellEdit(r, 1);
    }
    // Row 1 is "Report interval", the one left without a value above, which now gets the choices.
    params->SetCellCombo(1, 1, true, &speeds, 10, 1, false);
    params->SetHeaderCheckedState(2, 1);
    params->SetCellCheck(0, 2, 1);
    params->SetFullRowSelect(true);
    params->SelectRow(3, false);
    settings.show();
    // The validating edits, each showing its error balloon.
    QWidget edits;
    edits.setWindowTitle("Edits");
    edits.setGeometry(1010, 60, 260, 200);
    auto* bounds = new CEditBounds(&edits);
    bounds->setGeometry(20, 20, 120, 22);
    bounds->SetRange(0, 255);
    // Above the range of 0 to 255, to go with the balloon opened by the timer.
    bounds->setText("300");
    auto* check = new CEditCheck(&edits);
    check->setGeometry(20, 110, 120, 22);
    check->setText("ascii only");
    auto* cell = new CXEdit(&edits, L"");
    cell->setGeometry(150, 110, 90, 20);
    CellEditRule rule;
    rule.checkRange = true;
    rule.valueType = 2;
    // The timer later enters 95.5, which lies above the upper bound of 90.
    rule.SetFloatRange(-90.0f, 90.0f);
    rule.errorTitle = L"Latitude [VALUE]";
    rule.errorText = L"Range [FMIN] to [FMAX]";
    cell->SetRule(rule);
    auto* combo = new CAdvComboBox(&edits);
    combo->setGeometry(20, 60, 140, 22);
    for (const wchar_t* text : {L"Every 10 s", L"Every 30 s", L"Every minute", L"Never"}) combo->AddString(text);
    combo->SetCurSel(1);
    edits.show();
    // Waits until the event loop runs and the windows are up. The pointers stay valid because the
    // controls are children of edits, which lives until main returns.
    QTimer::singleShot(300, [bounds, cell, check, combo]() {
        combo->ToggleDropDown();
        // Called directly, since nobody types here to set off the check.
        bounds->OnOutOfRange();
        cell->SetText(L"95.5");
        check->setFocus();
    });
    // Has to come before exec, which does not return until the application quits.
    SaveScreenAndQuit(argc, argv);
    return app.exec();
}
