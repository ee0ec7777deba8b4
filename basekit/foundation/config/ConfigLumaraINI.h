// CConfigLumaraINI: the numbered configuration store. Every setting of the client is
// an item id (enumConfigItem); the store knows where each value lives (one of
// thirteen INI files, the host's profile store through the host callbacks, or the
// local settings table of the user database), its default, its kind, its range and
// whether it may be written. Values are cached after the first read.
//
// The item tables are data: ConfigItems.inc lists every item once, in the order the
// initialisation defines them; the first definition of an id wins.
//
// Reads and writes (plain items, m_mapConfig):
//   ReadIniInt(id)      0 for unknown ids and items without CFG_INT. A cached read
//                       costs one map lookup under a shared lock. An out-of-range
//                       value (CFG_RANGE) reads as the integer default.
//   ReadIniStr(id)      the text; empty for unknown ids. INI texts are read with a
//                       buffer of 32 growing to 256 characters (255 at most), or of
//                       100 growing to 51200 with CFG_LONGTEXT (51199 at most).
//   WriteIniStr(id, v)  0 for unknown or read-only ids and failed storage writes.
//                       An integer item written with the decimal text of its
//                       integer default has its key removed instead (unless
//                       CFG_KEEPDEFAULT); a text item, when the value equals its
//                       default text. The cache then holds the value written.
//   WriteIniInt(id, v)  WriteIniStr of "%d".
//   IsCheckNumRange / ReadMinInt / ReadMaxInt: the bounds of CFG_INT|CFG_RANGE items.
// Indexed items (m_mapConfigEx): ReadIniStrEx / WriteIniStrEx fill the one "%d" of
// the section (CFG_INDEX_IN_SECTION) or key with the index; nothing is cached; an
// empty text written removes the key or row. Ids not indexed fall back to the plain
// operations.
// UpdateIniStr / UpdateIniInt change a plain item's cached value without storing it
// (read-only items too): run-time items such as PandrelMode get their values so.
// SaveINIToFile(path): writes the cached values of the plain items that were read,
// written or updated in this run (never-loaded items are left alone so stored
// values are not lost) to their own storage (null path) or into one INI file.
// GetConfigInfo: the item's record, valid until Init runs again. The record is the
// item's definition and never changes after Init; m_strValue is its default text.
//
// Passwords (CFG_PROTECTED) are encrypted at rest (ConfigProtect.h): every path that
// stores them writes the protected form; reads return the clear text; a plain value
// found in a file is still read and is stored protected at once.
// Local settings table items (CFG_LOCALDB) go through ConfigLocalSettings.h: while
// the user database is not open they read their default without being marked loaded
// and refuse writes.
// Values written into INI files cannot add lines: CR and LF become blanks.
//
// Threads: every operation may be called from any thread. Storage is read and
// written outside the table lock, so host callbacks may call back into the store.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/StaticObject.h"

// Flag bits of an item.
enum enumConfigFlag : uint32_t {
    CFG_INT = 0x001,               // integer item
    CFG_NOCACHE = 0x002,           // every read goes to the storage
    CFG_LOADED = 0x004,            // the cached value is current
    CFG_RANGE = 0x008,             // m_nMin..m_nMax applies to integer reads
    CFG_LONGTEXT = 0x010,          // long INI text (up to 51199 characters)
    CFG_READONLY = 0x020,          // writes are refused
    CFG_INDEX_IN_SECTION = 0x080,  // indexed items: the index goes into the section
    CFG_PROFILE = 0x100,           // the host's profile store
    CFG_KEEPDEFAULT = 0x200,       // a write stores the value even when it is the default
    CFG_LOCALDB = 0x400,           // the local settings table, row section + key
    CFG_LANGTEXT = 0x800,          // "[LANGID=n]" markers are replaced on reads
    CFG_PROTECTED = 0x1000,        // password: encrypted at rest
};

// The files of the store (which path member an item's m_pFile points at).
enum enumConfigFile : int {
    CFGFILE_NONE = 0,
    CFGFILE_APP,
    CFGFILE_CONFIG,
    CFGFILE_LANG,
    CFGFILE_VER,
    CFGFILE_UISTYLE,
    CFGFILE_MAPTYPE,
    CFGFILE_MAPMARKER,
    CFGFILE_TREEINFO,
    CFGFILE_PLATFORM,
    CFGFILE_MAP,
    CFGFILE_WINPOS,
    CFGFILE_CUSTOMSETMENU,
    CFGFILE_COMMIMG,
    CFGFILE_COUNT
};

// Item ids.
enum enumConfigItem : int {
#define CFG_GROUP(name)
#define CFG_PLAIN(id, name, ...) name = id,
#define CFG_INDEXED(id, name, ...) name = id,
#define CFG_SHADOW(...)
#define CFG_RUNPATH(id, name, file) name = id,
#include "basekit/foundation/config/ConfigItems.inc"
#undef CFG_GROUP
#undef CFG_PLAIN
#undef CFG_INDEXED
#undef CFG_SHADOW
#undef CFG_RUNPATH
    CFGID_PATH_TREEINFO_INI = 10006,  // added at login by SetTreeAttentionCfg
    PandrelMode = CFGID_PandrelMode,
};

// One item: its definition as built by the tables.
class BASEKIT_API CConfigInfo {
public:
    CConfigInfo(uint32_t flags, const std::wstring& section, const std::wstring& key,
                const std::wstring& value, int def, const std::wstring* file, int min, int max);

    uint32_t m_dwFlags;
    std::wstring m_strSection;
    std::wstring m_strKey;
    std::wstring m_strValue;  // the default text
    int m_nDefault;
    const std::wstring* m_pFile;  // one of the store's path members, or null
    int m_nMin;
    int m_nMax;
};

class CMgrConfig;

class BASEKIT_API CConfigLumaraINI : public CStaticObject<CConfigLumaraINI> {
    friend class CStaticObject<CConfigLumaraINI>;
    friend class CMgrConfig;

public:
    void Init();

    int ReadIniInt(int id);
    int WriteIniInt(int id, int value);
    std::wstring ReadIniStr(int id);
    int WriteIniStr(int id, const std::wstring& value);
    int IsCheckNumRange(int id);
    int ReadMaxInt(int id);
    int ReadMinInt(int id);

    std::wstring ReadIniStrEx(int id, int index);
    int WriteIniStrEx(int id, int index, const std::wstring& text);
    int UpdateIniStr(int id, const std::wstring& text);
    int UpdateIniInt(int id, int value);
    void SaveINIToFile(const wchar_t* path);
    int GetConfigInfo(int id, const CConfigInfo*& info);

    // Sets the store's file paths from the configuration folder (the per-user
    // application-data folder) and the application folder, and restores config.ini
    // from the application folder's config.ini.bak when it is missing. Called by
    // CMgrConfig::Init(0); public so that a host or a test can point the store at
    // other folders.
    void CheckQlvClientIni(const std::wstring& configFolder, const std::wstring& appFolder);
    // The login's TreeInfo.ini: folder + "TreeInfo.ini"; adds item 10006 (first call
    // wins for the item, the path follows every call). Called by CMgrConfig::Init(1).
    void SetTreeAttentionCfg(const std::wstring& folder);

    // The current path of one of the store's files (empty until set).
    std::wstring GetFilePath(enumConfigFile file);
    // Forgets the cached values of the local settings table items (CFG_LOCALDB): the
    // local database calls it when it opens another login's user database, so the
    // next read comes from that database.
    void ForgetLocalItems();

private:
    CConfigLumaraINI();
    virtual ~CConfigLumaraINI();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
template <> CConfigLumaraINI CStaticObject<CConfigLumaraINI>::m_Instance;
