// CLanguage: the language text table. A language file is an INI file whose section
// "STRING" holds decimal text ids as keys (UTF-8, UTF-16LE with BOM or GBK; see
// platform/core/Ini.h). Values are read up to 259 characters.
//   GetInstance()      created on first use, once even under concurrency.
//   ReleaseInstance()  destroys it (BASEKIT_UnInitialize); the next GetInstance
//                      makes a new, empty one.
//   LoadLangFile(name) 1 when the name differs from the current one (exact compare)
//                      and the file can be opened for reading: it becomes current
//                      and the cache is emptied. Otherwise 0 and nothing changes.
//   ReadString(id, out) true with a cached or newly read non-empty text; false for an
//                      absent or empty entry (out untouched). Found texts and misses
//                      are both cached, so neither reads the file again until the
//                      next LoadLangFile.
//   GetString(id)      the text, or empty.
//   FileProblem(path)  what keeps a language file from giving texts, to be told to
//                      the user: "PATH is missing", "PATH cannot be read: REASON",
//                      "PATH is larger than 16 MB and is not read", "PATH holds no
//                      texts in section STRING"; empty when it gives texts.
//   Generation()       a number that changes whenever the answers of GetString may
//                      change (a file made current, the instance released), so a
//                      caller may keep texts while it stays the same.
// Every operation holds the table's lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/MutexLock.h"

class BASEKIT_API CLanguage {
public:
    static CLanguage* GetInstance();
    static void ReleaseInstance();

    int LoadLangFile(const wchar_t* fileName);
    int LoadLangFile(const std::wstring& fileName) { return LoadLangFile(fileName.c_str()); }
    bool ReadString(int id, std::wstring& text);
    std::wstring GetString(int id);
    std::wstring GetCurrentFile();
    static uint64_t Generation();
    static std::wstring FileProblem(const std::wstring& path);

    virtual ~CLanguage() = default;

private:
    CLanguage() = default;

    std::wstring m_strFileName;
    std::map<int, std::wstring> m_cache;  // found texts; missing ones hold an empty text
    CMutexLock m_cs;
};
