// Shared fixture of the setting-dialog tests: the command windows of the
// plug-in over the small fleet, the real hubwire logged in to the simulator,
// the local configuration (user.db) in a temporary folder, an administrator,
// and the user's hands: typing with key events (ASCII) or an input method's
// commit (other text), clicks with the mouse, and the requests the simulator
// received (command word and body).
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "WindowsFixture.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/UserPrivilegeManger.h"
#include "platform/core/Path.h"
#include "termdesk/controls/XListCtrl.h"

namespace settingstest {

using namespace wintest;

// The plug-in's text of an id (quotes around a value keep its blanks).
inline std::wstring T(int id) {
    std::wstring text = TdText(id);
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') text = text.substr(1, text.size() - 2);
    return text;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The log files beside the test program (where the plug-in's writer puts its
// Log/ folder), their whole text.
inline std::string AllLogText() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec).parent_path();
    std::string all;
    for (fs::recursive_directory_iterator it(exe, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".log") all += ReadFile(it->path());
    return all;
}

// True when the libraries beside the program write level-1 lines (LOG.INI
// LEVEL 0 or 1, as CI's test stage sets it).
inline bool LibrariesLogLevelOne() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    std::istringstream ini(ReadFile(exe / "LOG.INI"));
    for (std::string line; std::getline(ini, line);)
        if (line.rfind("LEVEL=", 0) == 0) return std::atoi(line.c_str() + 6) <= 1;
    return false;
}

// True when the store's bytes hold the ASCII text, in UTF-8 or in the UTF-16
// the store writes its texts in.
inline bool StoreHolds(const std::string& bytes, const std::string& text) {
    std::string wide;
    for (char c : text) wide += std::string{c, '\0'};
    return bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos;
}

class SettingsTest : public SimWindowTest {
protected:
    void SetUp() override {
        SimWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(platform::CreateFolderTree(dir.filePath("app/").toStdString()));
        CMgrConfig::GetInstance()->InitBeforeLogin(dir.filePath("app/").toStdWString(),
                                                   dir.filePath("data").toStdWString());
        CConfigLumaraINI::GetInstance()->Init();
        CMgrConfig::GetInstance()->Init(0);
        CMgrAppInfo::GetInstance()->SetLoginInfo(L"127.0.0.1", 6605, L"", L"u", L"pw", L"127.0.0.1");
        CMgrConfig::GetInstance()->Init(1);
        CUserPrivilegeManger::GetInstance()->SetUserPrivilege(0, "");  // an administrator
        SmallFleet();
    }

    // Opens a window of the kind with vehicle S-A checked.
    CDlgMain* OpenFor(int kind) {
        CDlgMain* w = Open(kind);
        if (!w) return nullptr;
        TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
        Click(tree, ItemByText(tree, L"S-A"), true);
        return w;
    }
    static QWidget* Item(CDlgMain* w, int id) { return platform::ui::GetDlgItem(w->GetCommandDialog(), id); }
    template <class W>
    static W* ItemAs(CDlgMain* w, int id) {
        return dynamic_cast<W*>(Item(w, id));
    }
    static std::wstring TextOf(CDlgMain* w, int id) {
        QWidget* item = Item(w, id);
        if (auto* e = qobject_cast<QLineEdit*>(item)) return e->text().toStdWString();
        if (auto* p = qobject_cast<QPlainTextEdit*>(item)) return p->toPlainText().toStdWString();
        if (auto* l = qobject_cast<QLabel*>(item)) return l->text().toStdWString();
        return {};
    }
    // Clears the edit and types the text: key events for printable ASCII, an
    // input method's commit for anything else (as a user of an input method).
    static void Type(CDlgMain* w, int id, const QString& text) {
        QWidget* item = Item(w, id);
        ASSERT_NE(item, nullptr) << id;
        item->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(item)) e->clear();
        else if (auto* p = qobject_cast<QPlainTextEdit*>(item)) p->clear();
        QString ascii;
        auto flush = [&] {
            if (!ascii.isEmpty()) QTest::keyClicks(item, ascii);
            ascii.clear();
        };
        for (QChar ch : text) {
            if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F) {
                ascii += ch;
                continue;
            }
            flush();
            QInputMethodEvent commit;
            commit.setCommitString(QString(ch));
            QApplication::sendEvent(item, &commit);
        }
        flush();
    }
    static void ClickItem(CDlgMain* w, int id) {
        QWidget* item = Item(w, id);
        ASSERT_NE(item, nullptr) << id;
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
    }

    std::vector<std::string> Requests() {
        std::vector<std::string> out;
        for (const auto& r : sim.Log().Select(fleetsim::Is(fleetsim::Transport::Http))) out.push_back(r.text());
        return out;
    }
    // Clicks the button and waits until the run wrote its rows.
    void SendAndWait(CDlgMain* w, int button = 3031, int rows = 1) {
        ClickItem(w, button);
        ASSERT_TRUE(PumpUntil([&] {
            return w->GetResultList()->GetItemCount() == rows && !w->GetCommandDialog()->IsRunning();
        })) << "rows " << w->GetResultList()->GetItemCount() << " tips " << TipLog().texts.size();
    }
    // Clicks the button, lets a would-be run start, and says whether nothing
    // was sent and no row written.
    bool ClickSendsNothing(CDlgMain* w, int button = 3031) {
        const size_t before = Requests().size();
        const int rows = w->GetResultList()->GetItemCount();
        ClickItem(w, button);
        PumpUntil([] { return false; }, 400);  // the first pass would go after 100 ms
        return Requests().size() == before && w->GetResultList()->GetItemCount() == rows &&
               !w->GetCommandDialog()->IsRunning();
    }
    static std::string Body(const std::string& request) {
        const size_t at = request.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : request.substr(at + 4);
    }
    static std::string Command(const std::string& request) {
        const std::string head = "POST /2/74?{\"Command\":";
        if (request.rfind(head, 0) != 0) return {};
        return request.substr(head.size(), request.find(',', head.size()) - head.size());
    }
    static std::wstring Param(CDlgMain* w, int row = 0) { return w->GetResultList()->GetItemText(row, 4); }
    static std::wstring LastTip() { return TipLog().texts.empty() ? std::wstring() : TipLog().texts.back(); }
    // The bytes of the local store's user.db (and its journal files).
    static std::string UserDbBytes() {
        const std::filesystem::path folder = platform::PathFromWide(CMgrConfig::GetInstance()->GetUserAppDataPath());
        std::string all;
        for (const char* name : {"user.db", "user.db-wal", "user.db-journal"}) all += ReadFile(folder / name);
        return all;
    }

    QTemporaryDir dir;
};

}  // namespace settingstest
