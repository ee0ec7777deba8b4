// termdesk_manage_gallery [screenshot.png]: the alarm-handling and upper-platform
// answer dialogs, each in a window of its own and filled from a host record made
// here, over a theme made on the spot, to look at under a real X server (Xvfb).
// With a file name it saves a picture of the whole screen after a second and exits.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "tests/common/GalleryTheme.h"
#include "tests/common/ScreenshotExit.h"

#include <cstring>
#include <vector>

#include "basekit/foundation/switches/VersionsMgr.h"
#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/frame/DlgAlarmDeal.h"
#include "termdesk/frame/DlgAlarmHandleReport.h"
#include "termdesk/frame/DlgAlarmSupervise.h"
#include "termdesk/frame/DlgCheckPost.h"

namespace {
// D needs a constructor taking a parent widget, plus CreateDialog, SetHostData and
// RefreshHostData. CreateDialog runs first, so that there are controls to fill and a size for the
// window to take over. The dialog is returned so that main can set what the record does not hold.
template <class D>
D* Show(const QString& title, int x, int y, const std::vector<uint8_t>& record) {
    auto* window = new QWidget;
    window->setWindowTitle(title);
    auto* dlg = new D(window);
    dlg->CreateDialog();
    dlg->SetHostData(record.data(), 1);
    dlg->RefreshHostData();
    window->resize(dlg->size());
    window->move(x, y);
    dlg->move(0, 0);  // the command window places its dialog
    window->show();
    dlg->show();
    return dlg;
}
// Copies no terminating null; the zero-filled record supplies it. The caller keeps offset plus
// length inside the record.
void Put(std::vector<uint8_t>& r, int off, const char* text) { std::memcpy(&r[off], text, std::strlen(text)); }
void PutU32(std::vector<uint8_t>& r, int off, uint32_t v) { std::memcpy(&r[off], &v, 4); }
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lives until main returns, after the event loop has ended, and then removes the theme and the
    // language file.
    QTemporaryDir dir;
    const QString theme = dir.path() + "/Theme/Default/";
    QDir().mkpath(theme);
    fleettest::SaveButtonTheme(theme, "btn_bk", 90);
    TD_SetAppFolder((dir.path() + "/").toStdWString().c_str());
    QFile lang(dir.path() + "/english");
    lang.open(QIODevice::WriteOnly);
    lang.write("[STRING]\n11002=Confirm\n11003=Close\n11008=Done\n12941=Handling content\n"
               "12943=The content must stay under 256 bytes and must not contain \"|\"\n12948=Handling kind\n"
               "12949=Handled\n12962=Handled and closed\n12945=Object kind\n12946=Object\n12947=Object id\n"
               "13008=Content\n13421=Vehicle\n15001=Handling result\n15004=Source\n15005=Class\n"
               "15006=Supervise time\n15007=Number\n15008=Contact\n15009=Details\n15034=Type\n15035=Alarm time\n"
               "15036=Handled\n15037=In hand\n15038=Not handled\n15039=Will handle\n15040=Message id\n");
    // Closing writes out what QFile still buffers, so the loader below reads the complete file.
    lang.close();
    TD_LoadLanguageFile((dir.path() + "/english").toStdWString().c_str());
    CVersionsMgr::GetInstance()->SetVersionValue(1 << 12);

    std::vector<uint8_t> alarm(748, 0), supervision(748, 0), report(748, 0), question(748, 0);
    Put(alarm, 0, "DEV1");
    auto* deal = Show<CDlgAlarmDeal>("Alarm handling", 20, 20, alarm);
    deal->SetHandleText(L"Driver called, the vehicle is parked.\r\nNo damage.");
    Put(supervision, 0, "DEV1");
    // The fields at 156 and 158 are two bytes wide but each write here covers four, so the offsets
    // must ascend: the write at 158 also zeroes 160 and 161, and only a later write leaves the 1
    // at 160 in place.
    PutU32(supervision, 156, 2);
    PutU32(supervision, 158, 3);
    PutU32(supervision, 160, 1);
    // Packed from the low bits up: year 26 in 6 bits, month 12 in 4, day 27 in 5, hour 9 in 5,
    // minute 59 in 6, second 30 in 6. The time below leaves minute and second at zero.
    PutU32(supervision, 424, 26 | 12 << 6 | 27 << 10 | 9 << 15 | 59 << 20 | 30 << 26);
    PutU32(supervision, 68, 26 | 12 << 6 | 27 << 10 | 10 << 15);
    // Only the first two semicolons split this text; the third part keeps its own one.
    Put(supervision, 164, "A-1029;Mr Chen 138-0000-1234;Overspeed near the depot;please report");
    Show<CDlgAlarmSupervise>("Supervision", 490, 20, supervision);
    // Low byte first: 0x1234, which the dialog shows as 4660.
    report[106] = 0x34, report[107] = 0x12;
    Show<CDlgAlarmHandleReport>("Handling report", 490, 370, report);
    PutU32(question, 148, 2);
    PutU32(question, 152, 31);
    PutU32(question, 160, 77);
    Put(question, 164, "Depot north");
    // The part at 428 comes before the one at 264 when the question is put together.
    Put(question, 428, "Which vehicles are on duty ");
    Put(question, 264, "tonight?");
    Show<CDlgCheckPost>("Check post", 20, 440, question);
    SaveScreenAndQuit(argc, argv);
    return app.exec();
}
