// The exports as the host sees them: the window-size table, the command
// dialog and tree of every kind, the host messages of CP808_Msg, the codes of
// DLL_WindowMsg, pointers that name no window, and roll call.
#include "WindowsFixture.h"

#include <QPlainTextEdit>

#include <sys/wait.h>
#include <unistd.h>

#include <typeinfo>

#include "termdesk/dialogs/DlgDeleteArea.h"
#include "termdesk/frame/DlgAlarmDeal.h"
#include "termdesk/frame/DlgCallName.h"

using namespace wintest;

// Calls the exported functions as a host would and checks return codes, created widgets and
// delivered messages. Apart from CP808_Msg, the exports answer 0 for done and 1 for refused. The
// window tests open a kind with Open(kind, false), which leaves the show message to the test, and
// send codes to the returned pointer. Some effects are posted, so those tests look once before
// Pump() and once after it. The last test runs this program again as a child process and judges it
// by its exit status.
TEST(WindowSizes, FollowTheKindTable) {
    struct Case {
        int kind, width, height;
    } cases[] = {
        {-1, 815, 690}, {0, 815, 740},  {1, 815, 740},   {2, 815, 690},   {7, 815, 690},   {8, 815, 550},
        {9, 815, 690},  {10, 815, 550}, {11, 815, 690},  {12, 815, 550},  {17, 815, 550},  {30, 815, 690},
        {32, 450, 400}, {34, 450, 340}, {35, 450, 170},  {36, 700, 550},  {37, 700, 550},  {38, 815, 690},
        {39, 700, 690}, {40, 700, 690}, {45, 700, 690},  {47, 700, 690},  {48, 815, 760},  {49, 815, 690},
        {50, 815, 690}, {99, 815, 690}, {100, 450, 400}, {101, 450, 400}, {102, 815, 690}, {103, 815, 690},
    };
    for (const Case& c : cases) {
        // The kind goes in by address, which is what lets a host pass null for no kind.
        EXPECT_EQ(Dll_GetWindowWidth(&c.kind), c.width) << c.kind;
        EXPECT_EQ(Dll_GetWindowHeight(&c.kind), c.height) << c.kind;
    }
    // No kind at all counts as a kind without dialog.
    EXPECT_EQ(Dll_GetWindowWidth(nullptr), 815);
    EXPECT_EQ(Dll_GetWindowHeight(nullptr), 690);
}

namespace {
// The tree a kind must have: no tree object at all, one with m_bSingleChoice off, or one with it
// on.
enum class Tree { None, Multi, Single };
}

TEST_F(WindowTest, EveryKindGetsItsDialogAndTree) {
    struct Case {
        int kind;
        const char* dialog;  // class name, null: none
        int templateId;
        Tree tree;
    } cases[] = {
        {0, "CDlgSetupCircle", 3000, Tree::Multi},      {4, "CDlgDeleteArea", 4004, Tree::Multi},
        {7, "CDlgDeleteArea", 4004, Tree::Multi},        {11, nullptr, 0, Tree::Multi},
        {12, "CDlgSendText", 4020, Tree::Multi},         {22, "CDlgPosTrack", 4026, Tree::Multi},
        {23, "CDlgSetupTachograph", 4070, Tree::Multi},  {26, "CDlgSetupTachograph", 4070, Tree::Multi},
        {30, "CDlgMediaSearch", 4035, Tree::Single},     {32, "CDlgCheckPost", 4067, Tree::None},
        {34, "CDlgAlarmSupervise", 4069, Tree::None},    {35, "CDlgAlarmHandleReport", 4042, Tree::None},
        {38, "CDlgParamJt808", 4040, Tree::Single},      {45, "CDlgQueryDeviceAttr", 4056, Tree::Multi},
        {47, "CDlgQueryAreaInfo", 4057, Tree::Single},   {48, "CDlgSetupTachograph2012", 4058, Tree::Multi},
        {49, "CDlgSetupStatusSignal", 4062, Tree::Multi}, {50, nullptr, 0, Tree::Multi},
        {99, nullptr, 0, Tree::Multi},                   {100, "CDlgAlarmDeal", 4019, Tree::None},
        {101, "CDlgAlarmDeal", 4019, Tree::None},        {102, "CDlgEquipmentPromote", 4047, Tree::Multi},
        {103, nullptr, 0, Tree::Multi},                  {-5, nullptr, 0, Tree::Multi},
    };
    // Each window is closed before the next kind opens, so the kinds are checked independently of
    // each other.
    for (const Case& c : cases) {
        CDlgMain* w = Open(c.kind, false);
        ASSERT_NE(w, nullptr) << c.kind;
        CBaseDlg* dlg = w->GetCommandDialog();
        if (!c.dialog) {
            EXPECT_EQ(dlg, nullptr) << c.kind;
        } else {
            ASSERT_NE(dlg, nullptr) << c.kind;
            // typeid names are implementation-defined; GCC gives "15CDlgSetupCircle", for example,
            // hence the substring search. CDlgSetupTachograph would also match inside
            // CDlgSetupTachograph2012, so the template id (4070 against 4058) is what tells those
            // two apart.
            EXPECT_NE(std::string(typeid(*dlg).name()).find(c.dialog), std::string::npos) << c.kind;
            EXPECT_EQ(dlg->TemplateId(), c.templateId) << c.kind;
            EXPECT_EQ(dlg->parentWidget(), w);
            // The result list only where the dialog reports into it.
            EXPECT_EQ(w->GetResultList()->isVisibleTo(w), c.tree != Tree::None) << c.kind;
        }
        if (c.tree == Tree::None) {
            EXPECT_EQ(w->GetTree(), nullptr) << c.kind;
        } else {
            ASSERT_NE(w->GetTree(), nullptr) << c.kind;
            EXPECT_EQ(w->GetTree()->m_bSingleChoice, c.tree == Tree::Single) << c.kind;
        }
        Close(w);
    }
}

TEST_F(WindowTest, KindsSetWhatTheirDialogsNeed) {
    // The four kinds share one dialog class and differ only in the message, which rises by 2 per
    // kind: kind 7 gives 0x8601 + 2 * 3 = 0x8607.
    const std::pair<int, int> deletes[] = {{4, 0x8601}, {5, 0x8603}, {6, 0x8605}, {7, 0x8607}};
    for (auto [kind, msg] : deletes) {
        CDlgMain* w = Open(kind, false);
        auto* del = dynamic_cast<CDlgDeleteArea*>(w->GetCommandDialog());
        ASSERT_NE(del, nullptr);
        EXPECT_EQ(del->DeleteMessage(), msg);
        Close(w);
    }
    CDlgDeleteArea other;  // circles until a kind says otherwise; other kinds change nothing
    other.SetAreaKind(12);
    EXPECT_EQ(other.DeleteMessage(), 0x8601);
    other.SetAreaKind(7);
    // Kind 3 comes after 7 on purpose: a result of 0x8607 shows that an unrelated kind keeps the
    // last choice instead of falling back to 0x8601.
    other.SetAreaKind(3);
    EXPECT_EQ(other.DeleteMessage(), 0x8607);
    // Both windows are open together, so the flag has to belong to each dialog and not be shared
    // between them.
    CDlgMain* keep = Open(101, false);
    CDlgMain* once = Open(100, false);
    EXPECT_TRUE(dynamic_cast<CDlgAlarmDeal*>(keep->GetAlarmDealDialog())->m_bKeepOpen);
    EXPECT_FALSE(dynamic_cast<CDlgAlarmDeal*>(once->GetAlarmDealDialog())->m_bKeepOpen);
}

TEST_F(WindowTest, CreationRefusesMissingParentOrOut) {
    // A marker address that is only compared, never dereferenced: a refused call must leave the
    // caller's variable untouched.
    CDlgMain* w = reinterpret_cast<CDlgMain*>(0x1234);
    EXPECT_EQ(Dll_CreateWindow(nullptr, &w, 12), 1);
    EXPECT_EQ(w, reinterpret_cast<CDlgMain*>(0x1234));
    EXPECT_EQ(Dll_CreateWindow(container, nullptr, 12), 1);
    EXPECT_TRUE(container->findChildren<CDlgMain*>().isEmpty());
}

TEST_F(WindowTest, PointersThatNameNoWindowAreRefused) {
    CDlgMain* w = Open(12);
    ASSERT_NE(w, nullptr);
    // A live object that is not a window, so its address is readable but must still not be
    // accepted as a CDlgMain.
    auto* bogus = reinterpret_cast<CDlgMain*>(&host);
    for (CDlgMain* p : {static_cast<CDlgMain*>(nullptr), bogus}) {
        EXPECT_EQ(Dll_DestroyWindow(p), 1);
        EXPECT_EQ(Dll_MoveWindow(p), 1);
        EXPECT_EQ(DLL_WindowMsg(p, CDlgMain::WNDMSG_SHOW, 0, 0), 1);
        // CP808_Msg answers 1 for a valid show too (see HostMessagesOfCp808), so the value does
        // not signal refusal here; the point is that the call returns.
        EXPECT_EQ(CP808_Msg(CP808_SHOW_WINDOW, reinterpret_cast<uintptr_t>(p), 0), 1);
    }
    // From here on w is a stale address, passed only as a value to look up.
    Close(w);
    // A destroyed window is no window any more.
    EXPECT_EQ(Dll_DestroyWindow(w), 1);
    EXPECT_EQ(DLL_WindowMsg(w, CDlgMain::WNDMSG_SHOW, 0, 0), 1);
    // Nor is one that went with its container.
    CDlgMain* inner = Open(12);
    // Qt deletes child widgets with their parent, so deleting this second container destroys its
    // window without a call to Dll_DestroyWindow.
    auto* other = new Container();
    CDlgMain* gone = nullptr;
    ASSERT_EQ(Dll_CreateWindow(other, &gone, 12), 0);
    delete other;
    EXPECT_EQ(Dll_MoveWindow(gone), 1);
    // The window in the fixture's own container must still be known after the other one has gone.
    EXPECT_EQ(Dll_MoveWindow(inner), 0);
    EXPECT_EQ(Dll_SetCTreeCtrl(nullptr), 1);
}

TEST_F(WindowTest, HostMessagesOfCp808) {
    SmallFleet();
    // Unknown codes change nothing and answer 1.
    for (int code : {0, 0x3410, 0x3412, 0x3415, 0x3417, -1}) EXPECT_EQ(CP808_Msg(code, 1, 2), 1) << code;
    // A window without tree reports ready at once, one with a tree after its reload.
    CDlgMain* noTree = Open(100, false);
    EXPECT_EQ(CP808_Msg(CP808_SHOW_WINDOW, reinterpret_cast<uintptr_t>(noTree), 0), 1);
    EXPECT_EQ(host.states, std::vector<int>{0});
    CDlgMain* w = Open(12, false);
    CP808_Msg(CP808_SHOW_WINDOW, reinterpret_cast<uintptr_t>(w), 7);
    EXPECT_EQ(host.states.size(), 1u);  // the reload is posted
    // The tree is still empty at this point, which is why the ready state must not have been
    // reported yet.
    EXPECT_EQ(w->GetTree()->GetTreeCtrl()->GetCount(), 0);
    Pump();
    EXPECT_EQ(host.states, (std::vector<int>{0, 0}));
    EXPECT_GT(w->GetTree()->GetTreeCtrl()->GetCount(), 0);
    // A user value of 0 silences the callback.
    CP808_Msg(CP808_SET_HOST_CALLBACK, 0, reinterpret_cast<intptr_t>(&OnHostState));
    CP808_Msg(CP808_SHOW_WINDOW, reinterpret_cast<uintptr_t>(noTree), 0);
    // The window without a tree reports during the call itself, so a third entry would already be
    // here without a Pump().
    EXPECT_EQ(host.states.size(), 2u);
}

TEST_F(WindowTest, WindowMessageCodesOnKinds12And100) {
    CDlgMain* text = Open(12, false);
    CDlgMain* deal = Open(100, false);
    auto* dealDlg = dynamic_cast<CDlgAlarmDeal*>(deal->GetCommandDialog());
    ASSERT_NE(dealDlg, nullptr);
    int records[3] = {1, 2, 3};
    // Kind 12 has a tree and kind 100 has none; the codes in this loop must work the same for
    // both.
    for (CDlgMain* w : {text, deal}) {
        CBaseDlg* dlg = w->GetCommandDialog();
        EXPECT_EQ(DLL_WindowMsg(w, CDlgMain::WNDMSG_SET_HOST_DATA, reinterpret_cast<uintptr_t>(records), 3), 0);
        // The dialog hands back the address of the array itself, so the host has to keep its
        // records alive while the dialog uses them.
        EXPECT_EQ(dlg->HostData(), records);
        EXPECT_EQ(dlg->HostDataCount(), 3);
        DLL_WindowMsg(w, CDlgMain::WNDMSG_SET_HOST_DATA, reinterpret_cast<uintptr_t>(records), -4);
        EXPECT_EQ(dlg->HostDataCount(), 0);  // a negative count is none
        EXPECT_EQ(DLL_WindowMsg(w, CDlgMain::WNDMSG_SHOW, 0, 0), 0);
        EXPECT_FALSE(w->isVisible());
        // Any nonzero wParam shows the window, not just 1. isVisible() also needs every ancestor
        // shown, so the check depends on the container being visible.
        DLL_WindowMsg(w, CDlgMain::WNDMSG_SHOW, 5, 0);
        EXPECT_TRUE(w->isVisible());
        DLL_WindowMsg(w, CDlgMain::WNDMSG_PRESET_VEHICLE, 0, 23);
        EXPECT_EQ(dlg->PresetVehicleId(), 23);
        // Codes without meaning do nothing, whatever they carry.
        for (unsigned code : {0u, 3u, 7u, 0xFFFEu, 0x10000u, 0xFFFFFFFFu})
            EXPECT_EQ(DLL_WindowMsg(w, code, reinterpret_cast<uintptr_t>(L"x"), 99), 0);
        // The meaningless codes carried 99 in lParam, where a preset id travels; 23 shows that
        // none of them was taken for a preset.
        EXPECT_EQ(dlg->PresetVehicleId(), 23);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(DLL_WindowMsg(w, CDlgMain::WNDMSG_REFRESH_HOST_DATA, 0, 0), 0);
    }
    // The dialog passes the preset on to the window's tree, so both hold the same id.
    EXPECT_EQ(text->GetTree()->m_nPresetVehicleId, 23);
    // Handling text and the confirm press reach only the alarm-handling dialog.
    DLL_WindowMsg(text, CDlgMain::WNDMSG_SET_HANDLE_TEXT, reinterpret_cast<uintptr_t>(L"ignored"), 0);
    DLL_WindowMsg(text, CDlgMain::WNDMSG_PRESS_CONFIRM, 0, 0);
    DLL_WindowMsg(deal, CDlgMain::WNDMSG_SET_HANDLE_TEXT, reinterpret_cast<uintptr_t>(L"<b>Checked</b>"), 0);
    EXPECT_EQ(dealDlg->HandleText(), L"<b>Checked</b>");
    auto* edit = dynamic_cast<QPlainTextEdit*>(platform::ui::GetDlgItem(dealDlg, CDlgAlarmDeal::kHandleTextId));
    ASSERT_NE(edit, nullptr);
    // Had the text been set as HTML, toPlainText() would return it without the tags; the brackets
    // must survive unchanged.
    EXPECT_EQ(edit->toPlainText(), QString("<b>Checked</b>"));
    // A null text pointer is accepted and clears the text.
    DLL_WindowMsg(deal, CDlgMain::WNDMSG_SET_HANDLE_TEXT, 0, 0);
    EXPECT_EQ(dealDlg->HandleText(), L"");
    // The press is posted, so the host's call returns before the dialog handles it; the count
    // moves from 0 to 1 only in Pump().
    DLL_WindowMsg(deal, CDlgMain::WNDMSG_PRESS_CONFIRM, 0, 0);
    EXPECT_EQ(dealDlg->ConfirmCount(), 0);  // posted
    Pump();
    EXPECT_EQ(dealDlg->ConfirmCount(), 1);
    // A window without dialog ignores the codes that need one.
    CDlgMain* none = Open(11, false);
    DLL_WindowMsg(none, CDlgMain::WNDMSG_PRESET_VEHICLE, 0, 5);
    // Having a tree is not enough: without a dialog the preset is dropped and the id stays 0.
    EXPECT_EQ(none->GetTree()->m_nPresetVehicleId, 0);
}

TEST_F(WindowTest, DialogMessagesReachTheContainer) {
    CDlgMain* w = Open(12, false);
    w->GetCommandDialog()->RequestClose();
    Pump();
    ASSERT_EQ(container->messages.size(), 1u);
    EXPECT_EQ(container->messages[0].msg, platform::ui::WM_CLOSE_MSG);
    // Sent messages arrive during the call, unlike the close request above, so the count is
    // checked without a Pump().
    platform::ui::SendWindowMessage(w, WM_ALARM_HANDLED, 3, 2);
    platform::ui::SendWindowMessage(w, WM_CHECKPOST_ANSWERED, reinterpret_cast<uintptr_t>(L"answer"), 9);
    ASSERT_EQ(container->messages.size(), 3u);
    EXPECT_EQ(container->messages[1].msg, WM_ALARM_HANDLED);
    EXPECT_EQ(container->messages[1].wParam, 3u);
    EXPECT_EQ(container->messages[1].lParam, 2);
    EXPECT_EQ(container->messages[2].msg, WM_CHECKPOST_ANSWERED);
    EXPECT_EQ(container->messages[2].lParam, 9);
}

TEST_F(WindowTest, RollCallsShareOneDialog) {
    EXPECT_EQ(DLL808_CallName(nullptr), 1);
    EXPECT_EQ(DLL808_CallName(""), 1);
    ASSERT_EQ(DLL808_CallName("DEV1"), 0);
    CDlgCallName* first = CDlgCallName::Instance();
    ASSERT_EQ(DLL808_CallName("DEV2"), 0);
    // The same pointer after a second device shows that the existing dialog was reused.
    EXPECT_EQ(CDlgCallName::Instance(), first);
    EXPECT_FALSE(first->isVisible());
    // The instance is shared by the whole process, so it is removed here instead of being left to
    // later tests.
    CDlgCallName::DestroyInstance();
}

// The child's exit code names the outcome: 0 when the dialog went with the application, 3 when it
// was not created, 7 when it outlived the application, and 6 when execve failed.
TEST(RollCallExit, DialogGoesWithTheQtApplication) {
    // A fresh exec of this program as a host that ends its Qt application while
    // the roll-call dialog exists (never a fork of a process with threads).
    char self[4096];
    // readlink writes no terminating zero, so one byte is held back and the end is set at self[n].
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("TERMDESK_EXIT_CHILD=1");
    // The pointers are taken only once env is complete, because a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {self, nullptr};
    // Paths and arrays are built before the fork: in a process with threads, the child may only
    // make async-signal-safe calls until it execs.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execve(self, argv, envp.data());
        // Reached only if execve fails; _exit skips the exit handlers and static destructors
        // copied from the parent.
        _exit(6);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal stops the test here, since WEXITSTATUS has a meaning only after a
    // normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
