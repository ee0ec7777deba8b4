// termdesk_dialogs_gallery [screenshot.png]: the transparent setting dialogs and
// the two control dialogs, each in a window of its own, with sample answers
// written into their edits, over a theme made on the spot, to look at under a
// real X server (Xvfb). With a file name it saves a picture of the whole
// screen after a second and exits.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/dialogs/DlgCarCtrl.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/DlgOilAndElec.h"
#include "termdesk/dialogs/DlgParamJt808.h"
#include "termdesk/dialogs/DlgQueryAudioVideo.h"
#include "termdesk/dialogs/DlgSetupOtherCtrl.h"
#include "termdesk/dialogs/DlgXjCarCtrl.h"
#include "termdesk/dialogs/control/TransparentBodies.h"
#include "tests/common/DialogGallery.h"
#include "tests/common/GalleryTheme.h"
#include "tests/common/ScreenshotExit.h"

namespace {
template <class D>
D* Show(const QString& title, int x, int y) {
    return fleettest::ShowDialogWindow<D>(title, x, y);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString theme = dir.path() + "/Theme/Default/";
    QDir().mkpath(theme);
    for (const char* name : {"btn_bk", "btn_long_bk"}) {
        const int width = QString(name) == "btn_bk" ? 90 : 140;
        fleettest::SaveButtonTheme(theme, name, width);
    }
    TD_SetAppFolder((dir.path() + "/").toStdWString().c_str());
    QFile lang(dir.path() + "/english");
    lang.open(QIODevice::WriteOnly);
    lang.write("[STRING]\n11002=OK\n11003=Close\n11004=Send\n11015=Set to several\n11016=Get\n11017=Set\n"
               "11018=Next\n11013=bits\n13312=Query\n13421=Vehicle\n13457=audio\n13458=video\n"
               "15100=Audio encoding\n15101=Channels\n15102=Sampling rate\n15103=Sample width\n"
               "15104=Frame length\n15105=Audio output\n15106=Yes\n15107=No\n15108=Video encoding\n"
               "15109=Audio channels\n15110=Video channels\n13110=Control flag\n13111=Lock doors\n"
               "13112=Unlock doors\n13200=Power off\n13201=Reset\n13202=Factory settings\n"
               "13203=Close data link\n13204=Close all radio\n");
    lang.close();
    TD_LoadLanguageFile((dir.path() + "/english").toStdWString().c_str());

    auto* params = Show<CDlgParamJt808>("Terminal parameters", 10, 10);
    CheckDlgButton(params, 4354, true);
    SetDlgItemText(params, 4365, L"120");
    CheckDlgButton(params, 4375, true);
    SetDlgItemText(params, 4376, L"25");
    SetDlgItemText(params, 4378, L"10");
    Show<CDlgXjCarCtrl>("Restriction", 560, 10);
    Show<CDlgOilAndElec>("Oil and electricity", 560, 150);
    auto* av = Show<CDlgQueryAudioVideo>("Audio and video", 560, 330);
    const uint8_t answer[] = {0x13, 0x01, 0x00, 0x01, 0x01, 0x40, 0x01, 0x62, 0x04, 0x08};
    std::wstring text;
    FormatAudioVideoAnswer(answer, 10, L"FV-00001", &text);
    SetDlgItemText(av, 4368, text);
    Show<CDlgSetupOtherCtrl>("Terminal control", 10, 600);
    Show<CDlgCarCtrl>("Vehicle control", 300, 600);
    SaveScreenAndQuit(argc, argv);
    return app.exec();
}
