// termdesk_recorder_gallery [screenshot.png]: the collection dialog (with its
// range controls, and two formatted answers in the
// display) and the status-signal dialog, each in a window of its own, with the
// plug-in's English texts and a theme made on the spot, to look at under a real
// X server (Xvfb). With a file name it saves a picture of the whole screen after
// a second and exits.
#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

#include "termdesk/dialogs/DlgGatherRecord.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/DlgSetupStatusSignal.h"
#include "tests/common/DialogGallery.h"
#include "tests/common/ScreenshotExit.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    fleettest::UseGalleryFolder(dir);
    // The plug-in's English texts as the build joins them beside the plug-in.
    TD_LoadLanguageFile((QCoreApplication::applicationDirPath() + "/plugins/termdesk/language/english").toStdWString().c_str());

    auto* gather = fleettest::ShowDialogWindow<CDlgGatherRecord>("Recorder data collection", 10, 10);
    // Without a stored standard the box offers the 2003 words, which ask for
    // no range: the range controls are shown by hand to see their places.
    qobject_cast<QComboBox*>(DlgItem(gather, 4213))->setCurrentIndex(1);
    for (int id : {4393, 4293, 4294, 4394, 3020, 4013, 4382, 4396, 4397, 4383}) DlgItem(gather, id)->show();
    SetDlgItemText(gather, 4396, L"5");
    PrependDlgItemText(gather, 4210,
                       L"Vehicle number: FV-00001(FV-00001)\r\nClock(02H)\r\nRecorder time: 24-05-01 08:00:00\r\n\r\n",
                       L"");
    PrependDlgItemText(gather, 4210,
                       L"Vehicle number: FV-00002(FV-00002)\r\nStandard version(00H)\r\nYear of the standard: 12\r\n"
                       L"Modification number: 0\r\n\r\n",
                       L"");
    auto* names = fleettest::ShowDialogWindow<CDlgSetupStatusSignal>("Status signal names", 620, 10);
    SetDlgItemText(names, 4391, L"ABC");
    SetDlgItemText(names, 4394, L"左转向灯号");
    SaveScreenAndQuit(argc, argv);
    return app.exec();
}
