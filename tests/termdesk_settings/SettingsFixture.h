// Shared fixture of the setting-dialog tests: the command-dialog fixture of
// the windows tests (simulator, hubwire, local configuration, typing and
// clicking), plus what these tests read back: control texts, the local store's
// bytes, the log files beside the program, and a click that must send nothing.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "DialogFixture.h"

namespace settingstest {

using namespace wintest;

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

class SettingsTest : public DialogWindowTest {
protected:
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
    static std::wstring LastTip() { return TipLog().texts.empty() ? std::wstring() : TipLog().texts.back(); }
    // The bytes of the local store's user.db (and its journal files).
    static std::string UserDbBytes() {
        const std::filesystem::path folder = platform::PathFromWide(CMgrConfig::GetInstance()->GetUserAppDataPath());
        std::string all;
        for (const char* name : {"user.db", "user.db-wal", "user.db-journal"}) all += ReadFile(folder / name);
        return all;
    }
};

}  // namespace settingstest
