// CLangMgr: the list of installed languages in Lang.ini of the application folder.
//   [LANGUAGE] COUNT (default 1); [FILE_NAME] FILE<n>: file name of language n in the
//   Language folder; [LANG<k>] NAME<i>: name of language i written in language k;
//   [CONFIG] OnlyEnglish: not 0 makes the current file "english"; [WEBLANGUAGE]
//   <file name>: the web platform's language code (default "en").
// The current language number is configuration item 1041 (CUR_LANG); number 0 is
// Chinese. The current file name is computed on the first call and kept until the
// next CheckLanguageIni. Editing operations change Lang.ini at once; writing an
// empty value removes the key. Lang.ini texts are read up to 259 characters.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/StaticObject.h"

// The combo box that InitLangCmb fills (a UI layer adapts its widget to it).
class BASEKIT_API ILangComboBox {
public:
    virtual ~ILangComboBox() = default;
    virtual void ResetContent() = 0;
    virtual int InsertString(int index, const std::wstring& text) = 0;
    virtual void SetItemData(int index, uintptr_t data) = 0;
    virtual void SetCurSel(int index) = 0;
};

class BASEKIT_API CLangMgr : public CStaticObject<CLangMgr> {
    friend class CStaticObject<CLangMgr>;

public:
    // Lang.ini path = application folder + "Lang.ini"; the first argument is not used.
    void CheckLanguageIni(const std::wstring& appDataFolder, const std::wstring& appFolder);
    int GetCurrentLangType();
    void SaveLang(int lang);
    int IsChinese();
    std::wstring GetCurrentLangFile();
    // application folder + "Language/" + current file name
    std::wstring ReadLanguage();
    // text empty: application folder + "Language/" first; then language lang's file name.
    void ReadLocalLanguage(std::wstring& text, int lang);
    // folder (+ "/") + current file; folder + "english" when that file does not exist.
    std::wstring GetFullFilePath(const std::wstring& folder);
    // application folder + "MDVRConfig/" + subFolder + "/" + current file name
    std::wstring GetMDVRConfigLangPath(const std::wstring& subFolder);
    std::wstring GetCurrentWebLang();
    int GetLangCount();
    std::wstring GetLangFileName(int lang);
    void InitLangCmb(ILangComboBox* combo);
    // [LANG<section>] NAME<key>: op 1 deletes, 2 writes (empty deletes), 3 reads.
    void UpdateLangText(int sectionLang, int keyLang, std::wstring& text, int op);
    // FILE<lang>: op 0 adds (lang == count) or replaces (lang < count), 1 removes the
    // language and renumbers every list, 2 replaces, 3 reads.
    void UpdateLangFile(int lang, std::wstring& text, int op);
    // Swaps languages a and b everywhere; 0 when either is not a language number.
    int MoveLang(int a, int b);

private:
    CLangMgr();
    virtual ~CLangMgr();

    std::wstring GetAppLangFile();
    std::wstring AppFolder();
    std::wstring Read(const std::wstring& section, const std::wstring& key, const std::wstring& def);
    void Write(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    std::wstring FileNameOf(int lang);

    std::wstring m_strCurLangFile;
    std::wstring m_strLangIni;
    std::wstring m_strAppFolder;
    std::mutex m_lock;  // the three texts above
};
template <> CLangMgr CStaticObject<CLangMgr>::m_Instance;
