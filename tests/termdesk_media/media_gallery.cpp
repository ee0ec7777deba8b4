// Not a test: shows each regional and multimedia dialog with the plug-in's
// English texts and writes a screenshot of each into the folder given as the
// first argument (default: the current folder), for a look under Xvfb.
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <memory>

#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/dialogs/DlgHBDemoLight.h"
#include "termdesk/dialogs/DlgHBDriverIdentity.h"
#include "termdesk/dialogs/DlgHBElectronicWaybill.h"
#include "termdesk/dialogs/DlgHBExternalScreen.h"
#include "termdesk/dialogs/DlgMediaSearch.h"
#include "termdesk/dialogs/DlgMediaUpload.h"
#include "termdesk/dialogs/DlgSetupSnapShot.h"
#include "termdesk/dialogs/DlgSingleMediaUpload.h"
#include "termdesk/dialogs/DlgSound.h"

namespace {
// D needs a default constructor and the dialog base's CreateDialog; name is the picture's file
// name without its extension. The dialog lives in this call alone, so it is destroyed before the
// next one is built.
template <class D>
void Shoot(const QString& folder, const char* name, int w, int h) {
    auto dlg = std::make_unique<D>();
    dlg->CreateDialog();
    // The branch is dropped at compile time for the other dialogs, so ParseAnswer never has to
    // take a pointer of their types. Two records are fed in because no search is started here.
    if constexpr (std::is_same_v<D, CDlgMediaSearch>) {
        CDlgMediaSearch::ParseAnswer(
            "{\"Item\":[{\"MDID\":12,\"CHID\":1,\"METY\":0,\"EVCO\":2,\"DTM\":\"2013-03-05 08:15:00\"},"
            "{\"MDID\":13,\"CHID\":2,\"METY\":2,\"EVCO\":0,\"DTM\":\"2013-03-05 09:40:12\"}]}",
            dlg.get());
    }
    dlg->resize(w, h);
    dlg->show();
    // main never enters the event loop, so posted layout and paint events are delivered by hand;
    // several passes are made because handling one event can post another.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    dlg->grab().save(QDir(folder).filePath(QString(name) + ".png"));
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? argv[1] : ".";
    // applicationDirPath needs the QApplication above, and the texts are loaded before the first
    // dialog is built.
    const QString lang = QCoreApplication::applicationDirPath() + "/plugins/termdesk/language/english";
    TD_LoadLanguageFile(lang.toStdWString().c_str());
    Shoot<CDlgHBElectronicWaybill>(folder, "waybill", 600, 400);
    Shoot<CDlgHBDriverIdentity>(folder, "driver_identity", 600, 310);
    Shoot<CDlgHBExternalScreen>(folder, "external_screen", 590, 230);
    Shoot<CDlgHBDemoLight>(folder, "roof_light", 590, 230);
    Shoot<CDlgMediaSearch>(folder, "media_search", 700, 450);
    Shoot<CDlgMediaUpload>(folder, "media_upload", 590, 185);
    Shoot<CDlgSingleMediaUpload>(folder, "single_media_upload", 390, 120);
    Shoot<CDlgSetupSnapShot>(folder, "snapshot", 680, 310);
    Shoot<CDlgSound>(folder, "sound", 550, 185);
    return 0;
}
