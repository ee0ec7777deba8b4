// A language file for the body tests: every id the setting bodies show reads
// "T<id>" in termdesk's table and in the foundation's (error texts), so that a
// test sees which text went where.
#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "basekit/foundation/text/Language.h"
#include "termdesk/controls/ControlsLibrary.h"

namespace bodytest {

inline std::wstring T(int id) { return L"T" + std::to_wstring(id); }

class BodyLanguage {
public:
    BodyLanguage() {
        std::string text = "[STRING]\n";
        const int ranges[][2] = {{10500, 10540}, {11000, 11030}, {12400, 12420}, {12700, 12720},
                                 {12900, 12912}, {13150, 13160}, {13420, 13480}, {14000, 14001},
                                 {12616, 12617}};
        for (const auto& r : ranges)
            for (int id = r[0]; id < r[1]; ++id) text += std::to_string(id) + "=T" + std::to_string(id) + "\n";
        Load("lang-bodies", text);
    }
    // The other suites of the binary see empty tables again.
    ~BodyLanguage() { Load("lang-empty", "[STRING]\n"); }

private:
    void Load(const char* name, const std::string& text) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.c_str());
        file.close();
        TD_LoadLanguageFile(path.toStdWString().c_str());
        CLanguage::GetInstance()->LoadLangFile(path.toStdWString());
    }

    QTemporaryDir m_dir;
};

}  // namespace bodytest
