/*
 * Keeps the language list in Lang.ini and works out the path of the text file for the language in
 * use. The language number comes from the configuration store, FileNameOf turns it into a file
 * name, and the path methods append that name to the application folder or to a folder given by
 * the caller. List access goes through Lang.ini on every call, so only the paths and the current
 * file name are held in memory. CheckLanguageIni has to run first: until then reads give their
 * defaults and edits do nothing. The mutex is not recursive and the read and write helpers take it
 * themselves, so no method may hold it while calling them.
 */
#include "basekit/foundation/config/LangMgr.h"

#include <utility>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"

namespace {
constexpr size_t kMaxText = 259;
std::wstring LangSection(int k) { return platform::Format(L"LANG%d", k); }
std::wstring NameKey(int i) { return platform::Format(L"NAME%d", i); }
std::wstring FileKey(int i) { return platform::Format(L"FILE%d", i); }
}  // namespace

CLangMgr::CLangMgr() = default;
CLangMgr::~CLangMgr() = default;

void CLangMgr::CheckLanguageIni(const std::wstring& /*appDataFolder*/, const std::wstring& appFolder) {
    std::wstring app = appFolder;
    if (!app.empty() && app.back() != L'/' && app.back() != L'\\') app += L'/';
    std::lock_guard<std::mutex> guard(m_lock);
    m_strAppFolder = app;
    m_strLangIni = app + L"Lang.ini";
    m_strCurLangFile.clear();
}

std::wstring CLangMgr::GetAppLangFile() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strLangIni;
}

// Before CheckLanguageIni has supplied a folder, or when it was given an empty one, the folder
// found by GetModuleFolderPath stands in. That call runs after the inner block has released the
// lock.
std::wstring CLangMgr::AppFolder() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_strAppFolder.empty()) return m_strAppFolder;
    }
    return GetModuleFolderPath();
}

// GetAppLangFile copies the path under the lock and releases it, so the file itself is read
// without holding the mutex.
std::wstring CLangMgr::Read(const std::wstring& section, const std::wstring& key, const std::wstring& def) {
    std::wstring file = GetAppLangFile();
    if (file.empty()) return def;
    std::wstring text = platform::ReadProfileString(section, key, def, file);
    if (text.size() > kMaxText) text.resize(kMaxText);
    return text;
}

void CLangMgr::Write(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    std::wstring file = GetAppLangFile();
    if (file.empty()) return;
    platform::WriteProfileString(section.c_str(), key.c_str(), value.empty() ? nullptr : value.c_str(),
                                 file.c_str());
}

int CLangMgr::GetCurrentLangType() { return CConfigLumaraINI::GetInstance()->ReadIniInt(CFGID_LANGUAGE_CUR_LANG); }
void CLangMgr::SaveLang(int lang) { CConfigLumaraINI::GetInstance()->WriteIniInt(CFGID_LANGUAGE_CUR_LANG, lang); }
int CLangMgr::IsChinese() { return GetCurrentLangType() == 0 ? 1 : 0; }

// A nonzero OnlyEnglish wins over the number passed in, so ReadLocalLanguage follows it too, not
// just the current language. A language without a FILE entry also ends up as "english".
std::wstring CLangMgr::FileNameOf(int lang) {
    if (platform::WToI(Read(L"CONFIG", L"OnlyEnglish", L"0").c_str()) != 0) return L"english";
    return Read(L"FILE_NAME", FileKey(lang), L"english");
}

std::wstring CLangMgr::GetCurrentLangFile() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_strCurLangFile.empty()) return m_strCurLangFile;
    }
    // Computed with the lock released, because FileNameOf reaches GetAppLangFile, which locks the
    // same mutex; holding it here would deadlock.
    std::wstring name = FileNameOf(GetCurrentLangType());
    std::lock_guard<std::mutex> guard(m_lock);
    // Another thread may have stored a name in the meantime. The first one stored is kept, so both
    // callers return the same text.
    if (m_strCurLangFile.empty()) m_strCurLangFile = name;
    return m_strCurLangFile;
}

std::wstring CLangMgr::ReadLanguage() { return AppFolder() + L"Language/" + GetCurrentLangFile(); }

void CLangMgr::ReadLocalLanguage(std::wstring& text, int lang) {
    if (text.empty()) text = AppFolder() + L"Language/";
    text += FileNameOf(lang);
}

std::wstring CLangMgr::GetFullFilePath(const std::wstring& folder) {
    std::wstring base = folder;
    if (base.empty() || (base.back() != L'\\' && base.back() != L'/')) base += L'/';
    std::wstring path = base + GetCurrentLangFile();
    // The existence test ignores case, but the path returned keeps the spelling from Lang.ini
    // rather than the one on disk. The "english" fallback is returned without being tested.
    if (platform::PathIsFile(platform::ResolveCaseInsensitive(platform::PathFromWide(path)))) return path;
    return base + L"english";
}

std::wstring CLangMgr::GetMDVRConfigLangPath(const std::wstring& subFolder) {
    return AppFolder() + L"MDVRConfig/" + subFolder + L"/" + GetCurrentLangFile();
}

std::wstring CLangMgr::GetCurrentWebLang() { return Read(L"WEBLANGUAGE", GetCurrentLangFile(), L"en"); }

int CLangMgr::GetLangCount() {
    std::wstring file = GetAppLangFile();
    return file.empty() ? 1 : platform::GetProfileInt(L"LANGUAGE", L"COUNT", 1, file.c_str());
}

// Returns the raw entry: unlike FileNameOf it ignores OnlyEnglish and gives an empty text, not
// "english", when the entry is missing.
std::wstring CLangMgr::GetLangFileName(int lang) { return Read(L"FILE_NAME", FileKey(lang), L""); }

void CLangMgr::InitLangCmb(ILangComboBox* combo) {
    if (!combo) return;
    combo->ResetContent();
    int current = GetCurrentLangType();
    int count = GetLangCount();
    for (int i = 0; i < count; ++i) {
        std::wstring inCurrent = Read(LangSection(current), NameKey(i), L"");
        std::wstring own = Read(LangSection(i), NameKey(i), L"");
        // With current language 0, entry 1 shows LANG0 NAME1 followed by LANG1 NAME1 in brackets,
        // so its speakers recognise it. The current language would show the same name twice and
        // therefore gets no brackets.
        std::wstring text = i == current ? inCurrent : inCurrent + L"(" + own + L")";
        int at = combo->InsertString(i, text);
        // The item data carries the language number, so a selection can be mapped back even if the
        // box placed the entry at another position. A negative result from the insert falls back
        // to the position asked for.
        combo->SetItemData(at < 0 ? i : at, static_cast<uintptr_t>(i));
    }
    combo->SetCurSel(current);
}

void CLangMgr::UpdateLangText(int sectionLang, int keyLang, std::wstring& text, int op) {
    std::wstring section = LangSection(sectionLang), key = NameKey(keyLang);
    switch (op) {
        case 1: Write(section, key, L""); break;
        case 2: Write(section, key, text); break;
        case 3: text = Read(section, key, L""); break;
        default: break;
    }
}

void CLangMgr::UpdateLangFile(int lang, std::wstring& text, int op) {
    const int n = GetLangCount();
    switch (op) {
        case 0:
            // Only the number just past the end extends the list, which keeps the numbering free
            // of gaps; a larger number is ignored.
            if (lang < n) {
                Write(L"FILE_NAME", FileKey(lang), text);
            } else if (lang == n) {
                Write(L"FILE_NAME", FileKey(lang), text);
                Write(L"LANGUAGE", L"COUNT", platform::Format(L"%d", n + 1));
            }
            break;
        case 2: Write(L"FILE_NAME", FileKey(lang), text); break;
        case 3: text = Read(L"FILE_NAME", FileKey(lang), L""); break;
        case 1: {
            if (lang < 0 || lang >= n) break;
            // Runs upwards so that each entry is read before it is overwritten. With 4 languages
            // and language 1 removed, FILE2 moves to FILE1 and FILE3 to FILE2; the leftover FILE3
            // is cleared near the end.
            for (int k = lang; k <= n - 2; ++k) Write(L"FILE_NAME", FileKey(k), Read(L"FILE_NAME", FileKey(k + 1), L""));
            // Every section drops the removed language's name and renumbers the rest,
            // the last one too, so that the sections moved down below stay consistent.
            for (int j = 0; j <= n - 1; ++j) {
                for (int k = lang; k <= n - 2; ++k)
                    Write(LangSection(j), NameKey(k), Read(LangSection(j), NameKey(k + 1), L""));
                Write(LangSection(j), NameKey(n - 1), L"");
            }
            // Moves whole sections down, LANG2 to LANG1 and LANG3 to LANG2 in the same example. It
            // must follow the name loop: the names are already renumbered, so NAME0 to NAME2 are
            // all that need copying.
            for (int l = lang; l <= n - 2; ++l)
                for (int m = 0; m <= n - 2; ++m)
                    Write(LangSection(l), NameKey(m), Read(LangSection(l + 1), NameKey(m), L""));
            for (int k = 0; k <= n - 1; ++k) Write(LangSection(n - 1), NameKey(k), L"");
            std::wstring file = GetAppLangFile();
            if (!file.empty()) platform::WriteProfileString(LangSection(n - 1).c_str(), nullptr, nullptr, file.c_str());
            Write(L"FILE_NAME", FileKey(n - 1), L"");
            // The count is lowered last, as every loop above works with the old n. When the last
            // language is removed, the moving loops do nothing and only this clearing of the tail
            // takes effect.
            Write(L"LANGUAGE", L"COUNT", platform::Format(L"%d", n - 1));
            break;
        }
        default: break;
    }
}

// Swaps the file names, then the two name entries in every section, then the two sections
// themselves. Both name passes are needed: with a = 0 and b = 1, a language's own name goes from
// LANG0 NAME0 to LANG0 NAME1, then to LANG1 NAME1. Each pass reads both values before writing
// either.
int CLangMgr::MoveLang(int a, int b) {
    const int n = GetLangCount();
    if (a < 0 || b < 0 || a >= n || b >= n) return 0;
    std::wstring fa = Read(L"FILE_NAME", FileKey(a), L""), fb = Read(L"FILE_NAME", FileKey(b), L"");
    Write(L"FILE_NAME", FileKey(a), fb);
    Write(L"FILE_NAME", FileKey(b), fa);
    for (int i = 0; i < n; ++i) {
        std::wstring na = Read(LangSection(i), NameKey(a), L""), nb = Read(LangSection(i), NameKey(b), L"");
        Write(LangSection(i), NameKey(a), nb);
        Write(LangSection(i), NameKey(b), na);
    }
    for (int j = 0; j < n; ++j) {
        std::wstring va = Read(LangSection(a), NameKey(j), L""), vb = Read(LangSection(b), NameKey(j), L"");
        Write(LangSection(a), NameKey(j), vb);
        Write(LangSection(b), NameKey(j), va);
    }
    return 1;
}
