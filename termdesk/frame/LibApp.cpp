#include "termdesk/frame/LibApp.h"

#include <QCoreApplication>

#include "basekit/foundation/text/Language.h"
#include "termdesk/frame/DlgCallName.h"

namespace {
CLibVelmora_808App theApp;
}  // namespace

CLibVelmora_808App::CLibVelmora_808App() { InitInstance(); }

CLibVelmora_808App::~CLibVelmora_808App() { ExitInstance(); }

bool CLibVelmora_808App::InitInstance() { return true; }

int CLibVelmora_808App::ExitInstance() {
    // Widgets may be deleted only while the Qt application lives; after it the
    // post routine has already ended the dialog.
    if (QCoreApplication::instance()) {
        qRemovePostRoutine(&CDlgCallName::DestroyInstance);
        CDlgCallName::DestroyInstance();
    }
    CLanguage::ReleaseInstance();
    return 0;
}
