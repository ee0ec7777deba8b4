/*
 * Answers the questions about a window kind from its number alone: the container's size, whether
 * there is a tree, whether it picks one vehicle, and which command dialog to build. The functions
 * keep no state, and their only link is that the height asks KindHasNoTree. Otherwise each has its
 * own list of kinds, so a new kind has to be entered in each list whose default does not suit it.
 * A number that no list names still gets a size, 815 by 690, but no dialog.
 */
#include "termdesk/frame/WindowKinds.h"

#include "termdesk/dialogs/DlgCarCtrl.h"
#include "termdesk/dialogs/DlgDeleteArea.h"
#include "termdesk/dialogs/DlgEquipmentPromote.h"
#include "termdesk/dialogs/DlgGatherRecord.h"
#include "termdesk/dialogs/DlgHBDemoLight.h"
#include "termdesk/dialogs/DlgHBDriverIdentity.h"
#include "termdesk/dialogs/DlgHBElectronicWaybill.h"
#include "termdesk/dialogs/DlgHBExternalScreen.h"
#include "termdesk/dialogs/DlgLimitdrive.h"
#include "termdesk/dialogs/DlgMediaSearch.h"
#include "termdesk/dialogs/DlgMediaUpload.h"
#include "termdesk/dialogs/DlgNightdrive.h"
#include "termdesk/dialogs/DlgOilAndElec.h"
#include "termdesk/dialogs/DlgParamJt808.h"
#include "termdesk/dialogs/DlgQueryAreaInfo.h"
#include "termdesk/dialogs/DlgQueryAudioVideo.h"
#include "termdesk/dialogs/DlgQueryDeviceAttr.h"
#include "termdesk/dialogs/DlgRSA.h"
#include "termdesk/dialogs/DlgSetupCircle.h"
#include "termdesk/dialogs/DlgSetupConSer.h"
#include "termdesk/dialogs/DlgSetupEdge.h"
#include "termdesk/dialogs/DlgSetupOtherCtrl.h"
#include "termdesk/dialogs/DlgSetupPoligon.h"
#include "termdesk/dialogs/DlgSetupSnapShot.h"
#include "termdesk/dialogs/DlgSetupStatusSignal.h"
#include "termdesk/dialogs/DlgSetupTachograph.h"
#include "termdesk/dialogs/DlgSetupTachograph2012.h"
#include "termdesk/dialogs/DlgSetupThread.h"
#include "termdesk/dialogs/DlgSetupUpGrade.h"
#include "termdesk/dialogs/DlgSingleMediaUpload.h"
#include "termdesk/dialogs/DlgSound.h"
#include "termdesk/dialogs/DlgXjCarCtrl.h"
#include "termdesk/frame/DlgAlarmDeal.h"
#include "termdesk/frame/DlgAlarmHandleReport.h"
#include "termdesk/frame/DlgAlarmSupervise.h"
#include "termdesk/frame/DlgCDMAData.h"
#include "termdesk/frame/DlgCallPhone.h"
#include "termdesk/frame/DlgCheckPost.h"
#include "termdesk/frame/DlgInfoOnDemand.h"
#include "termdesk/frame/DlgInfoService.h"
#include "termdesk/frame/DlgPosTrack.h"
#include "termdesk/frame/DlgSendQuition.h"
#include "termdesk/frame/DlgSendText.h"
#include "termdesk/frame/DlgSetupEvent.h"
#include "termdesk/frame/DlgSetupPhone.h"

// The five kinds at 450 are exactly those of KindHasNoTree, but the list is written out here a
// second time, so the two stay matched only if both are edited.
int WindowWidthOfKind(int kind) {
    switch (kind) {
    case 32: case 34: case 35: case 100: case 101: return 450;
    case 36: case 37: case 39: case 40: case 45: case 47: return 700;
    default: return 815;
    }
}

// Picks a base height, then adds 210 when the kind has a tree. Kind 8 gives 340 + 210 = 550 and
// kind 48 gives 550 + 210 = 760, while kind 35 keeps its bare 170. Kind 34 shares the base of kind
// 8 but ends at 340, because it has no tree.
int WindowHeightOfKind(int kind) {
    int base;
    switch (kind) {
    case 0: case 1: base = 530; break;
    case 8: case 10: case 12: case 17: case 34: case 36: case 37: base = 340; break;
    case 32: case 100: case 101: base = 400; break;
    case 35: base = 170; break;
    case 48: base = 550; break;
    default: base = 480; break;
    }
    // The result list's room under the command dialog.
    return KindHasNoTree(kind) ? base : base + 210;
}

// WindowHeightOfKind calls this, so adding a kind here also takes 210 pixels off its height.
bool KindHasNoTree(int kind) {
    return kind == 32 || kind == 34 || kind == 35 || kind == 100 || kind == 101;
}

// None of these is a kind of KindHasNoTree, so each has a tree for the single choice.
bool KindIsSingleChoice(int kind) { return kind == 30 || kind == 38 || kind == 47; }

// Each call builds a fresh object. The constructors are not given the kind, so where several kinds
// share a class (4 to 7, 23 to 26, 100 and 101) the new dialog cannot learn from its construction
// which one was asked for.
CBaseDlg* MakeCommandDialog(int kind) {
    switch (kind) {
    case 0:
        return new CDlgSetupCircle();
    case 1:
        return new CDlgSetupEdge();
    case 2:
        return new CDlgSetupPoligon();
    case 3:
        return new CDlgSetupThread();
    case 4:
    case 5:
    case 6:
    case 7:
        return new CDlgDeleteArea();
    case 8:
        return new CDlgSetupUpGrade();
    case 9:
        return new CDlgSetupConSer();
    case 10:
        return new CDlgSetupOtherCtrl();
    case 12:
        return new CDlgSendText();
    case 13:
        return new CDlgSetupEvent();
    case 14:
        return new CDlgSendQuition();
    case 15:
        return new CDlgInfoOnDemand();
    case 16:
        return new CDlgInfoService();
    case 17:
        return new CDlgCallPhone();
    case 18:
        return new CDlgSetupPhone();
    case 19:
        return new CDlgCarCtrl();
    case 20:
        return new CDlgGatherRecord();
    case 21:
        return new CDlgRSA();
    case 22:
        return new CDlgPosTrack();
    case 23:
    case 24:
    case 25:
    case 26:
        return new CDlgSetupTachograph();
    case 27:
        return new CDlgSetupSnapShot();
    case 28:
        return new CDlgSound();
    case 29:
        return new CDlgMediaUpload();
    case 30:
        return new CDlgMediaSearch();
    case 31:
        return new CDlgCDMAData();
    case 32:
        return new CDlgCheckPost();
    case 33:
        return new CDlgSingleMediaUpload();
    case 34:
        return new CDlgAlarmSupervise();
    case 35:
        return new CDlgAlarmHandleReport();
    case 36:
        return new CDlgNightdrive();
    case 37:
        return new CDlgLimitdrive();
    case 38:
        return new CDlgParamJt808();
    case 39:
        return new CDlgOilAndElec();
    case 40:
        return new CDlgQueryAudioVideo();
    case 41:
        return new CDlgHBElectronicWaybill();
    case 42:
        return new CDlgHBExternalScreen();
    case 43:
        return new CDlgHBDriverIdentity();
    case 44:
        return new CDlgHBDemoLight();
    case 45:
        return new CDlgQueryDeviceAttr();
    case 46:
        return new CDlgXjCarCtrl();
    case 47:
        return new CDlgQueryAreaInfo();
    case 48:
        return new CDlgSetupTachograph2012();
    case 49:
        return new CDlgSetupStatusSignal();
    case 100:
    case 101:
        return new CDlgAlarmDeal();
    case 102:
        return new CDlgEquipmentPromote();
    // Negative numbers land here too. The caller has to test for null, and cannot use the size
    // functions as a test, since they give such kinds their default values.
    default:
        return nullptr;
    }
}
