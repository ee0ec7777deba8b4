#include "basekit/foundation/config/ConfigLumaraINI.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/config/ConfigLocalSettings.h"
#include "basekit/foundation/config/ConfigProtect.h"
#include "basekit/foundation/text/FormatStrLangID.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/config/LangMgr.h"
#include "basekit/foundation/text/Language.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"
#include "platform/core/RwLock.h"
#include "platform/core/Text.h"

namespace {

// Each shard is writer-first, so a stream of cached reads on many threads cannot
// hold off writes and updates.
using RwLock = platform::WriterFirstRwLock;

// Readers take one of several locks (each thread always the same one), writers take
// them all in order: cached reads on many threads do not share one lock word.
class ShardedRwLock {
public:
    void lock() {
        for (Shard& s : m_shards) s.lock.lock();
    }
    void unlock() {
        for (size_t i = kShards; i-- > 0;) m_shards[i].lock.unlock();
    }
    void lock_shared() { m_shards[ThreadShard()].lock.lock_shared(); }
    void unlock_shared() { m_shards[ThreadShard()].lock.unlock_shared(); }

private:
    static constexpr size_t kShards = 16;
    static size_t ThreadShard() {
        static std::atomic<size_t> next{0};
        thread_local size_t shard = next.fetch_add(1, std::memory_order_relaxed) % kShards;
        return shard;
    }
    struct alignas(64) Shard {
        RwLock lock;
    };
    Shard m_shards[kShards];
};

std::atomic<const ConfigLocalSettings*> g_localSettings{nullptr};

const ConfigLocalSettings* OpenLocalSettings() {
    const ConfigLocalSettings* table = g_localSettings.load(std::memory_order_acquire);
    if (!table || !table->isOpen || !table->get || !table->set || !table->isOpen()) return nullptr;
    return table;
}

std::wstring DecimalText(int value) { return platform::Format(L"%d", value); }

// text == DecimalText(value), without making the text.
bool IsDecimalText(const std::wstring& text, int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const size_t n = static_cast<size_t>(end - digits);
    if (text.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (text[i] != static_cast<wchar_t>(digits[i])) return false;
    return true;
}

// Values that go into INI files stay on their line.
std::wstring OneLine(const std::wstring& value) {
    std::wstring out = value;
    for (wchar_t& c : out)
        if (c == L'\r' || c == L'\n') c = L' ';
    return out;
}

// Reads an INI text with a buffer that doubles while the text fills it.
std::wstring ReadIniGrowing(const std::wstring& section, const std::wstring& key, const std::wstring& def,
                            const std::wstring& file, uint32_t size, uint32_t limit) {
    std::vector<wchar_t> buffer;
    for (;;) {
        buffer.assign(size, L'\0');
        uint32_t n = platform::GetProfileString(section.c_str(), key.c_str(), def.c_str(), buffer.data(), size,
                                                file.c_str());
        if (n >= size - 1 && size < limit) {
            size *= 2;
            continue;
        }
        return std::wstring(buffer.data(), n);
    }
}

}  // namespace

void SetConfigLocalSettings(const ConfigLocalSettings* table) {
    g_localSettings.store(table, std::memory_order_release);
}
const ConfigLocalSettings* GetConfigLocalSettings() { return g_localSettings.load(std::memory_order_acquire); }

CConfigInfo::CConfigInfo(uint32_t flags, const std::wstring& section, const std::wstring& key,
                         const std::wstring& value, int def, const std::wstring* file, int min, int max)
    : m_dwFlags(flags), m_strSection(section), m_strKey(key), m_strValue(value), m_nDefault(def),
      m_pFile(file), m_nMin(min), m_nMax(max) {}

struct CConfigLumaraINI::Impl {
    // A plain item: its definition and its cache.
    struct Entry {
        explicit Entry(const CConfigInfo& def) : flags(def.m_dwFlags), value(def.m_strValue), info(def) { Refresh(); }
        // What a save reads of every record comes first, next to the tree node's
        // links: a save then touches one or two cache lines of each record.
        uint32_t flags;      // info's flags plus CFG_LOADED once loaded
        bool touched = false;  // read from storage, written or updated in this run
        bool atDefault = false;  // the value stands for the default: a save stores no key
        uint32_t saveAt = UINT32_MAX;  // its place in saveItems, if a save may write it
        std::wstring value;  // the cached value text
        int intValue = 0;    // the cached text as an integer (m_nDefault when empty)
        uint64_t version = 0;  // counts cache changes; a storage read fills only an unchanged entry
        CConfigInfo info;
        // Where the section and key names stand in the table's names text.
        uint32_t sectionAt = 0, sectionSize = 0, keyAt = 0, keySize = 0;

        static int ParseCached(const std::wstring& text, const CConfigInfo& def) {
            return text.empty() ? def.m_nDefault : platform::ParseInt(text);
        }
        // After a change of value: its integer, and whether it stands for the
        // default. An integer item at its integer default (or empty with a 0
        // default) does; a text item only when empty (a text "0" is a value like
        // any other).
        void Refresh() {
            intValue = ParseCached(value, info);
            if (!(info.m_dwFlags & CFG_INT)) atDefault = value.empty();
            else atDefault = value.empty() ? info.m_nDefault == 0 : IsDecimalText(value, info.m_nDefault);
        }
        void Set(const std::wstring& text) {
            value = text;
            Refresh();
            flags |= CFG_LOADED;
            touched = true;
            ++version;
        }
    };

    // What an operation needs of an item, copied under the lock.
    struct Snapshot {
        bool found = false;
        bool indexed = false;
        uint32_t flags = 0;
        std::wstring section, key, value, defaultText, file;
        int nDefault = 0, nMin = 0, nMax = 0;
        uint64_t version = 0;
        uint64_t generation = 0;
    };

    ShardedRwLock lock;                   // the tables, the caches and the paths
    std::recursive_mutex writeLock;       // serialises storage writes with their cache updates
    std::wstring paths[CFGFILE_COUNT];    // stable addresses: the records point at them
    std::map<int, Entry> plain;           // m_mapConfig
    // The section and key names of the plain records, one after the other (each
    // section name once): a save holds them while it writes, even when Init
    // replaces the records meanwhile.
    std::shared_ptr<const std::wstring> names = std::make_shared<const std::wstring>();
    std::map<int, CConfigInfo> indexed;   // m_mapConfigEx
    uint64_t generation = 0;              // counts Init runs

    // The records a save may write, in id order: those neither read-only nor of
    // the host profile, an INI item only with a section and a key name. Built
    // with the records, so a save neither walks the tree nor filters it again;
    // the entries are map nodes, which keep their addresses while the records
    // stand.
    // The entry's touched and atDefault are copied here as they change (see
    // Publish): a save reads this one array and looks at an entry only for a
    // value to write.
    struct SaveItem {
        enum Kind : uint8_t { kIni, kIniProtected, kLocal };
        const Entry* e;
        std::wstring_view section, key;  // into names
        Kind kind;
        bool touched, atDefault;
    };
    std::vector<SaveItem> saveItems;
    // The first batch and the values of the last save, kept for their room: a
    // save then writes into memory that is already there. Under writeLock.
    std::vector<platform::ProfileWrite> saveBatch;
    std::wstring saveValues;

    // Cached integer reads without the lock: one slot per id below kFastIds holding
    // kFastValid | the range-checked value while the item is an integer item whose
    // cache is current, and kFastValid | 0 for an id that names no item or an item
    // that is not an integer (ReadIniInt's answer for them). Slots change only under
    // the exclusive lock.
    static constexpr int kFastIds = 10016;
    static constexpr uint64_t kFastValid = 1ull << 63;
    std::unique_ptr<std::atomic<uint64_t>[]> fast{NoItems()};
    static std::atomic<uint64_t>* NoItems() {
        auto* slots = new std::atomic<uint64_t>[kFastIds];
        for (int id = 0; id < kFastIds; ++id) slots[id].store(kFastValid, std::memory_order_relaxed);
        return slots;
    }

    // The bounds of a plain integer item with a range; false for any other item.
    bool IntRange(int id, int& low, int& high) {
        std::shared_lock<ShardedRwLock> guard(lock);
        auto it = plain.find(id);
        if (it == plain.end()) return false;
        const CConfigInfo& info = it->second.info;
        if (!(info.m_dwFlags & CFG_INT) || !(info.m_dwFlags & CFG_RANGE)) return false;
        low = info.m_nMin;
        high = info.m_nMax;
        return true;
    }

    // Makes the entry's state current for the lock-free integer reads and for
    // saves. Under the exclusive lock, after every change of an entry.
    void Publish(int id, const Entry& e) {
        if (e.saveAt < saveItems.size()) {
            SaveItem& item = saveItems[e.saveAt];
            item.touched = e.touched;
            item.atDefault = e.atDefault;
        }
        if (id < 0 || id >= kFastIds) return;
        uint64_t slot = kFastValid;
        if (e.flags & CFG_INT) {
            const bool usable = (e.flags & CFG_LOADED) && !(e.flags & CFG_NOCACHE);
            slot = usable ? kFastValid | static_cast<uint32_t>(RangeChecked(e)) : 0;
        }
        fast[id].store(slot, std::memory_order_release);
    }

    const std::wstring* FilePtr(int file) { return file > CFGFILE_NONE && file < CFGFILE_COUNT ? &paths[file] : nullptr; }

    // The key folder of the passwords: the folder of config.ini (the per-user
    // application-data folder), or the default one before the paths are set.
    std::wstring KeyFolder() {
        std::wstring cfg;
        {
            std::shared_lock<ShardedRwLock> guard(lock);
            cfg = paths[CFGFILE_CONFIG];
        }
        if (!cfg.empty()) return platform::PathToWide(platform::FolderOf(platform::PathFromWide(cfg)));
        return GetUserAppDataFolder() + L"/quelvo";
    }

    Snapshot Take(int id, bool allowIndexed) {
        Snapshot s;
        std::shared_lock<ShardedRwLock> guard(lock);
        s.generation = generation;
        if (allowIndexed) {
            auto ix = indexed.find(id);
            if (ix != indexed.end()) {
                const CConfigInfo& info = ix->second;
                s.found = s.indexed = true;
                s.flags = info.m_dwFlags;
                s.section = info.m_strSection;
                s.key = info.m_strKey;
                s.defaultText = info.m_strValue;
                s.nDefault = info.m_nDefault;
                if (info.m_pFile) s.file = *info.m_pFile;
                return s;
            }
        }
        auto it = plain.find(id);
        if (it == plain.end()) return s;
        const Entry& e = it->second;
        s.found = true;
        s.flags = e.flags;
        s.section = e.info.m_strSection;
        s.key = e.info.m_strKey;
        s.value = e.value;
        s.defaultText = e.info.m_strValue;
        s.nDefault = e.info.m_nDefault;
        s.nMin = e.info.m_nMin;
        s.nMax = e.info.m_nMax;
        s.version = e.version;
        if (e.info.m_pFile) s.file = *e.info.m_pFile;
        return s;
    }

    // Turns a stored password back into clear text; a plain value is stored
    // protected at once (INI files and the host profile).
    std::wstring Reveal(const Snapshot& s, const std::wstring& stored) {
        if (stored.empty()) return stored;
        std::wstring clear;
        std::wstring folder = KeyFolder();
        if (configprotect::IsProtected(stored)) {
            configprotect::Unprotect(folder, stored, clear);
            return clear;  // empty when it cannot be decrypted: never hand out cipher text
        }
        std::wstring sealed;
        if (configprotect::Protect(folder, stored, sealed)) {
            std::lock_guard<std::recursive_mutex> w(writeLock);
            if (s.flags & CFG_PROFILE) WriteProfileStringEx(s.section.c_str(), s.key.c_str(), sealed.c_str());
            else if (!(s.flags & CFG_LOCALDB) && !s.file.empty())
                platform::WriteProfileString(s.section.c_str(), s.key.c_str(), sealed.c_str(), s.file.c_str());
        }
        return stored;
    }

    // Reads the stored text of an item (section and key already formatted). def is
    // the text handed to the storage as its default. forInt: the integer read's
    // fixed buffer. Sets *localClosed when the item lives in a closed local table.
    std::wstring ReadStorage(const Snapshot& s, const std::wstring& def, bool forInt, bool* localClosed) {
        const bool secret = (s.flags & CFG_PROTECTED) != 0;
        const std::wstring& storageDef = secret ? std::wstring() : def;
        std::wstring text;
        if (s.flags & CFG_PROFILE) {
            text = GetProfileStringEx(s.section.c_str(), s.key.c_str(), storageDef.c_str());
        } else if (s.flags & CFG_LOCALDB) {
            const ConfigLocalSettings* table = OpenLocalSettings();
            if (!table) {
                if (localClosed) *localClosed = true;
                return def;
            }
            text = table->get(s.section + s.key, storageDef);
        } else {
            if (s.file.empty()) return def;  // the paths are not set yet
            if (secret) {
                // Protected values are longer than their clear text: read them whole,
                // then apply the item's own limit to the clear text.
                text = ReadIniGrowing(s.section, s.key, storageDef, s.file, 100, 51200);
            } else if (forInt) {
                std::vector<wchar_t> buffer(260, L'\0');
                uint32_t n = platform::GetProfileString(s.section.c_str(), s.key.c_str(), def.c_str(), buffer.data(),
                                                        259, s.file.c_str());
                text.assign(buffer.data(), n);
            } else if (s.flags & CFG_LONGTEXT) {
                text = ReadIniGrowing(s.section, s.key, def, s.file, 100, 51200);
            } else {
                text = ReadIniGrowing(s.section, s.key, def, s.file, 32, 256);
            }
        }
        if (secret) {
            text = Reveal(s, text);
            size_t limit = forInt ? 258 : (s.flags & CFG_LONGTEXT) ? 51199 : 255;
            if (!(s.flags & (CFG_PROFILE | CFG_LOCALDB)) && text.size() > limit) text.resize(limit);
            if (text.empty()) text = def;
        }
        return text;
    }

    // The text that goes to storage for a password item; false when it cannot be
    // protected (then nothing may be stored).
    bool Seal(const Snapshot& s, const std::wstring& value, std::wstring& out) {
        if (!(s.flags & CFG_PROTECTED) || value.empty()) {
            out = (s.flags & (CFG_PROFILE | CFG_LOCALDB)) ? value : OneLine(value);
            return true;
        }
        return configprotect::Protect(KeyFolder(), value, out);
    }

    // Stores (value) or removes (null) under the snapshot's section and key.
    int WriteStorage(const Snapshot& s, const std::wstring* value, const std::wstring& fileOverride = {}) {
        std::wstring stored;
        if (value && !Seal(s, *value, stored)) return 0;
        const wchar_t* v = value ? stored.c_str() : nullptr;
        if (s.flags & CFG_PROFILE) return WriteProfileStringEx(s.section.c_str(), s.key.c_str(), v);
        if (s.flags & CFG_LOCALDB) {
            const ConfigLocalSettings* table = OpenLocalSettings();
            return table ? table->set(s.section + s.key, v) : 0;
        }
        const std::wstring& file = fileOverride.empty() ? s.file : fileOverride;
        if (file.empty() || s.section.empty() || s.key.empty()) return 0;
        return platform::WriteProfileString(s.section.c_str(), s.key.c_str(), v, file.c_str()) ? 1 : 0;
    }

    // Loads a plain item from storage into the cache (when no write or update came
    // in between) and returns the entry's state afterwards.
    Snapshot Load(int id, bool forInt) {
        Snapshot s = Take(id, false);
        if (!s.found) return s;
        bool localClosed = false;
        std::wstring text = ReadStorage(s, s.value, forInt, &localClosed);
        std::wstring pathFix;
        bool fixPath = false;
        if (!forInt && (id == CFGID_DOWNPATH || id == CFGID_IMGPATH)) {
            std::wstring folder = text.empty() ? s.value : text;
            fixPath = CheckPathExist(id, folder);
            if (fixPath) pathFix = folder;
        }
        std::unique_lock<ShardedRwLock> guard(lock);
        auto it = plain.find(id);
        if (it == plain.end() || generation != s.generation) return s;
        Entry& e = it->second;
        if (e.version == s.version && !localClosed) {
            if (!text.empty()) e.value = text;
            if (fixPath) e.value = pathFix;
            e.Refresh();
            e.flags |= CFG_LOADED;
            e.touched = true;
            ++e.version;
            Publish(id, e);
        }
        s.flags = e.flags;
        s.value = localClosed ? e.info.m_strValue : e.value;
        if (localClosed) s.flags &= ~CFG_LOADED;
        return s;
    }

    bool CheckPathExist(int id, std::wstring& folder) {
        if (!folder.empty() && platform::PathIsFolder(platform::PathFromWide(folder))) return false;
        std::wstring root = KeyFolder();
        if (!root.empty() && root.back() != L'/') root += L'/';
        if (id == CFGID_DOWNPATH) folder = root + L"GPS_DOWNLOAD/DOWNLOAD_FILE/";
        else if (id == CFGID_IMGPATH) folder = root + L"GPS_DOWNLOAD/CAPTURE_IMAGE/";
        else folder = root + platform::Format(L"GPS_DOWNLOAD/%d/", id);
        CreateDirTree(folder);
        return true;
    }

    static int RangeChecked(const Entry& e) {
        int v = e.intValue;
        if ((e.flags & CFG_RANGE) && (v < e.info.m_nMin || v > e.info.m_nMax)) v = e.info.m_nDefault;
        return v;
    }

    static std::wstring FormatPattern(const std::wstring& pattern, int index) {
        if (pattern.find(L'%') == std::wstring::npos) return pattern;
        return platform::Format(pattern.c_str(), index);
    }
};

CConfigLumaraINI::CConfigLumaraINI() : m_impl(std::make_unique<Impl>()) {}
CConfigLumaraINI::~CConfigLumaraINI() = default;

void CConfigLumaraINI::Init() {
    Impl& d = *m_impl;
    std::map<int, Impl::Entry> plain;
    std::map<int, CConfigInfo> indexed;
    {
        std::shared_lock<ShardedRwLock> guard(d.lock);
        auto insertPlain = [&](int id, const CConfigInfo& info) { plain.try_emplace(id, info); };
        auto insertIndexed = [&](int id, const CConfigInfo& info) {
            if (!plain.count(id)) indexed.try_emplace(id, info);
        };
#define CFG_GROUP(name)
#define CFG_PLAIN(id, name, file, section, key, text, def, min, max, flags) \
    insertPlain(id, CConfigInfo(flags, section, key, text, def, d.FilePtr(file), min, max));
#define CFG_SHADOW(id, file, section, key, text, def, min, max, flags) \
    insertPlain(id, CConfigInfo(flags, section, key, text, def, d.FilePtr(file), min, max));
#define CFG_INDEXED(id, name, file, section, key, text, def, min, max, flags) \
    insertIndexed(id, CConfigInfo(flags, section, key, text, def, d.FilePtr(file), min, max));
#define CFG_RUNPATH(id, name, file) \
    insertPlain(id, CConfigInfo(CFG_LOADED | CFG_READONLY, L"", L"", d.paths[file], 0, nullptr, 0, 0));
#include "basekit/foundation/config/ConfigItems.inc"
#undef CFG_GROUP
#undef CFG_PLAIN
#undef CFG_SHADOW
#undef CFG_INDEXED
#undef CFG_RUNPATH
    }
    std::shared_ptr<const std::wstring> names;
    {
        auto text = std::make_shared<std::wstring>();
        std::map<std::wstring, uint32_t> sections;  // each section name once
        for (auto& [id, e] : plain) {
            const std::wstring& section = e.info.m_strSection;
            auto [at, added] = sections.try_emplace(section, static_cast<uint32_t>(text->size()));
            if (added) text->append(section);
            e.sectionAt = at->second;
            e.sectionSize = static_cast<uint32_t>(section.size());
            e.keyAt = static_cast<uint32_t>(text->size());
            e.keySize = static_cast<uint32_t>(e.info.m_strKey.size());
            text->append(e.info.m_strKey);
        }
        names = std::move(text);
    }
    std::vector<Impl::SaveItem> saveItems;
    {
        const std::wstring_view all(*names);
        for (auto& [id, e] : plain) {
            if (e.flags & (CFG_READONLY | CFG_PROFILE)) continue;
            if (!(e.flags & CFG_LOCALDB) && (e.sectionSize == 0 || e.keySize == 0)) continue;
            e.saveAt = static_cast<uint32_t>(saveItems.size());
            Impl::SaveItem& item = saveItems.emplace_back();
            item.e = &e;
            item.touched = e.touched;
            item.atDefault = e.atDefault;
            item.section = all.substr(e.sectionAt, e.sectionSize);
            item.key = all.substr(e.keyAt, e.keySize);
            item.kind = (e.flags & CFG_LOCALDB)     ? Impl::SaveItem::kLocal
                        : (e.flags & CFG_PROTECTED) ? Impl::SaveItem::kIniProtected
                                                    : Impl::SaveItem::kIni;
        }
    }
    {
        std::unique_lock<ShardedRwLock> guard(d.lock);
        d.plain.swap(plain);
        d.indexed.swap(indexed);
        d.names.swap(names);
        d.saveItems.swap(saveItems);
        ++d.generation;
        for (int id = 0; id < Impl::kFastIds; ++id) d.fast[id].store(Impl::kFastValid, std::memory_order_release);
        for (const auto& [id, e] : d.plain) d.Publish(id, e);
    }
    // The map captions are keyed by the language type of this moment.
    int langType = ReadIniInt(CFGID_LANGUAGE_CUR_LANG);
    {
        std::unique_lock<ShardedRwLock> guard(d.lock);
        auto it = d.indexed.find(CFGID_MAP_Caption);
        if (it != d.indexed.end()) it->second.m_strKey = platform::Format(L"Caption_%d", langType);
    }
    // Old records are destroyed here, outside the lock.
    plain.clear();
    indexed.clear();
    CLanguage::GetInstance()->LoadLangFile(CLangMgr::GetInstance()->ReadLanguage());
}

int CConfigLumaraINI::ReadIniInt(int id) {
    Impl& d = *m_impl;
    if (id >= 0 && id < Impl::kFastIds) {
        uint64_t slot = d.fast[id].load(std::memory_order_acquire);
        if (slot & Impl::kFastValid) return static_cast<int>(static_cast<uint32_t>(slot));
    }
    {
        std::shared_lock<ShardedRwLock> guard(d.lock);
        auto it = d.plain.find(id);
        if (it == d.plain.end() || !(it->second.flags & CFG_INT)) return 0;
        const Impl::Entry& e = it->second;
        if ((e.flags & CFG_LOADED) && !(e.flags & CFG_NOCACHE)) return Impl::RangeChecked(e);
    }
    Impl::Snapshot s = d.Load(id, true);
    if (!s.found) return 0;
    int v = s.value.empty() ? s.nDefault : platform::ParseInt(s.value);
    if ((s.flags & CFG_RANGE) && (v < s.nMin || v > s.nMax)) v = s.nDefault;
    return v;
}

int CConfigLumaraINI::WriteIniInt(int id, int value) { return WriteIniStr(id, DecimalText(value)); }

std::wstring CConfigLumaraINI::ReadIniStr(int id) {
    Impl& d = *m_impl;
    std::wstring value;
    uint32_t flags = 0;
    bool cached = false;
    {
        std::shared_lock<ShardedRwLock> guard(d.lock);
        auto it = d.plain.find(id);
        if (it == d.plain.end()) return {};
        const Impl::Entry& e = it->second;
        flags = e.flags;
        if ((e.flags & CFG_LOADED) && !(e.flags & CFG_NOCACHE)) {
            value = e.value;
            cached = true;
        }
    }
    if (!cached) {
        Impl::Snapshot s = d.Load(id, false);
        if (!s.found) return {};
        value = s.value;
        flags = s.flags;
    }
    return (flags & CFG_LANGTEXT) ? FormatStrLangID(value) : value;
}

int CConfigLumaraINI::WriteIniStr(int id, const std::wstring& value) {
    Impl& d = *m_impl;
    std::lock_guard<std::recursive_mutex> w(d.writeLock);
    Impl::Snapshot s = d.Take(id, false);
    if (!s.found || (s.flags & CFG_READONLY)) return 0;
    bool remove = false;
    if (!(s.flags & CFG_KEEPDEFAULT) && !(s.flags & CFG_LOCALDB)) {
        // An integer item at its integer default loses its key; a text item, when it
        // equals its default text (a text "0" is a value like any other).
        remove = (s.flags & CFG_INT) ? value == DecimalText(s.nDefault) : value == s.defaultText;
    }
    std::wstring cachedValue = (s.flags & (CFG_PROFILE | CFG_LOCALDB)) ? value : OneLine(value);
    int result = d.WriteStorage(s, remove ? nullptr : &value);
    if (!result) return 0;
    std::unique_lock<ShardedRwLock> guard(d.lock);
    auto it = d.plain.find(id);
    if (it != d.plain.end() && d.generation == s.generation) {
        it->second.Set(cachedValue);
        d.Publish(id, it->second);
    }
    return result;
}

int CConfigLumaraINI::IsCheckNumRange(int id) {
    int low = 0, high = 0;
    return m_impl->IntRange(id, low, high) && low < high ? 1 : 0;
}

int CConfigLumaraINI::ReadMaxInt(int id) {
    int low = 0, high = 0;
    return m_impl->IntRange(id, low, high) ? high : 0;
}

int CConfigLumaraINI::ReadMinInt(int id) {
    int low = 0, high = 0;
    return m_impl->IntRange(id, low, high) ? low : 0;
}

std::wstring CConfigLumaraINI::ReadIniStrEx(int id, int index) {
    Impl& d = *m_impl;
    Impl::Snapshot s = d.Take(id, true);
    if (!s.indexed) return ReadIniStr(id);
    if (s.flags & CFG_INDEX_IN_SECTION) s.section = Impl::FormatPattern(s.section, index);
    else s.key = Impl::FormatPattern(s.key, index);
    std::wstring text = d.ReadStorage(s, s.defaultText, false, nullptr);
    if (text.empty()) text = s.defaultText;
    return (s.flags & CFG_LANGTEXT) ? FormatStrLangID(text) : text;
}

int CConfigLumaraINI::WriteIniStrEx(int id, int index, const std::wstring& text) {
    Impl& d = *m_impl;
    Impl::Snapshot s = d.Take(id, true);
    if (!s.indexed) return WriteIniStr(id, text);
    if (s.flags & CFG_READONLY) return 0;
    if (s.flags & CFG_INDEX_IN_SECTION) s.section = Impl::FormatPattern(s.section, index);
    else s.key = Impl::FormatPattern(s.key, index);
    bool remove = text.empty() && !(s.flags & CFG_KEEPDEFAULT);
    std::lock_guard<std::recursive_mutex> w(d.writeLock);
    return d.WriteStorage(s, remove ? nullptr : &text);
}

int CConfigLumaraINI::UpdateIniStr(int id, const std::wstring& text) {
    std::unique_lock<ShardedRwLock> guard(m_impl->lock);
    auto it = m_impl->plain.find(id);
    if (it == m_impl->plain.end()) return 0;
    it->second.Set(text);
    m_impl->Publish(id, it->second);
    return 1;
}

int CConfigLumaraINI::UpdateIniInt(int id, int value) { return UpdateIniStr(id, DecimalText(value)); }

void CConfigLumaraINI::SaveINIToFile(const wchar_t* path) {
    Impl& d = *m_impl;
    const std::wstring target = path ? std::wstring(path) : std::wstring();
    // The INI items go to their files as one batch per file (one read, one store):
    // a key that already holds what would be written, or is already absent, is left
    // untouched. Protected values are sealed anew and always written; local-table
    // items are written one by one.
    struct Local {
        Impl::Snapshot s;
        bool unchanged;
    };
    struct ToSeal {
        Impl::Snapshot s;
        size_t batch, slot;
    };
    // A value copied into values, for the write at slot of batch.
    struct Placed {
        size_t batch, slot, at, size;
    };
    // Taken first, as a write does: the batches see every write that finished
    // before, and no write changes a cached value between the batch and its store.
    std::lock_guard<std::recursive_mutex> w(d.writeLock);
    std::vector<Local> local;
    std::vector<ToSeal> toSeal;
    std::vector<std::wstring> files;
    std::vector<std::vector<platform::ProfileWrite>> batches;
    std::vector<Placed> placed;
    std::vector<platform::ProfileWrite> firstBatch = std::move(d.saveBatch);
    std::wstring values = std::move(d.saveValues);
    firstBatch.clear();
    values.clear();
    std::shared_ptr<const std::wstring> names;  // the writes' names point into it
    auto snapshot = [](const Impl::Entry& e) {
        Impl::Snapshot s;
        s.found = true;
        s.flags = e.flags;
        s.section = e.info.m_strSection;
        s.key = e.info.m_strKey;
        s.value = e.value;
        if (e.info.m_pFile) s.file = *e.info.m_pFile;
        return s;
    };
    {
        std::shared_lock<ShardedRwLock> guard(d.lock);
        names = d.names;
        const std::wstring* lastFile = nullptr;
        size_t lastBatch = 0;
        // Into one file, its batch is there from the start; most of what it gets
        // are removals, which need nothing of the record.
        std::vector<platform::ProfileWrite>* single = nullptr;
        if (!target.empty()) {
            files.push_back(target);
            batches.push_back(std::move(firstBatch));
            batches[0].reserve(d.saveItems.size());
            single = &batches[0];
        }
        for (const Impl::SaveItem& item : d.saveItems) {
            // Items never loaded in this run keep what their storage holds.
            if (!item.touched) continue;
            // Items at their default lose their key.
            const bool unchanged = item.atDefault;
            if (single && unchanged && item.kind == Impl::SaveItem::kIni) {
                single->push_back({item.section, item.key, std::nullopt, true});
                continue;
            }
            const Impl::Entry& e = *item.e;
            if (item.kind == Impl::SaveItem::kLocal) {
                if (!path) local.push_back({snapshot(e), unchanged});
                continue;
            }
            const std::wstring* file = &target;
            if (target.empty()) file = e.info.m_pFile;
            if (!file || file->empty()) continue;
            if (file != lastFile) {
                auto at = std::find(files.begin(), files.end(), *file);
                if (at == files.end()) {
                    files.push_back(*file);
                    const bool first = batches.empty();
                    if (first) batches.push_back(std::move(firstBatch));
                    else batches.emplace_back();
                    batches.back().reserve(first ? d.saveItems.size() : 16);
                    at = files.end() - 1;
                }
                lastFile = file;
                lastBatch = static_cast<size_t>(at - files.begin());
            }
            std::vector<platform::ProfileWrite>& batch = batches[lastBatch];
            const bool secret = item.kind == Impl::SaveItem::kIniProtected;
            if (!unchanged && secret) {
                toSeal.push_back({snapshot(e), lastBatch, batch.size()});
            } else if (!unchanged) {  // what Seal stores for a plain value: the text on one line
                placed.push_back({lastBatch, batch.size(), values.size(), e.value.size()});
                values += e.value;
                for (size_t i = placed.back().at; i < values.size(); ++i)
                    if (values[i] == L'\r' || values[i] == L'\n') values[i] = L' ';
            }
            batch.push_back({item.section, item.key, std::nullopt, !secret});
        }
    }
    for (const Local& item : local) d.WriteStorage(item.s, item.unchanged ? nullptr : &item.s.value, target);
    std::vector<std::vector<bool>> sealFailed(batches.size());
    for (const ToSeal& item : toSeal) {
        std::wstring stored;
        if (d.Seal(item.s, item.s.value, stored)) {
            placed.push_back({item.batch, item.slot, values.size(), stored.size()});
            values += stored;
        } else {  // nothing may be stored for it
            sealFailed[item.batch].resize(batches[item.batch].size());
            sealFailed[item.batch][item.slot] = true;
        }
    }
    const std::wstring_view all(values);
    for (const Placed& p : placed) batches[p.batch][p.slot].value = all.substr(p.at, p.size);
    for (size_t i = 0; i < files.size(); ++i) {
        if (batches[i].empty() && sealFailed[i].empty()) continue;  // nothing was meant for the file
        if (!sealFailed[i].empty()) {
            std::vector<platform::ProfileWrite> kept;
            for (size_t k = 0; k < batches[i].size(); ++k)
                if (!sealFailed[i][k]) kept.push_back(batches[i][k]);
            batches[i].swap(kept);
        }
        platform::WriteProfileStrings(batches[i], files[i]);
    }
    if (!batches.empty()) {
        batches[0].clear();  // the views pointed into values and names
        d.saveBatch = std::move(batches[0]);
    }
    d.saveValues = std::move(values);
}

int CConfigLumaraINI::GetConfigInfo(int id, const CConfigInfo*& info) {
    std::shared_lock<ShardedRwLock> guard(m_impl->lock);
    auto it = m_impl->plain.find(id);
    if (it != m_impl->plain.end()) {
        info = &it->second.info;
        return 1;
    }
    auto ix = m_impl->indexed.find(id);
    if (ix != m_impl->indexed.end()) {
        info = &ix->second;
        return 1;
    }
    return 0;
}

void CConfigLumaraINI::CheckQlvClientIni(const std::wstring& configFolder, const std::wstring& appFolder) {
    std::wstring cfg = configFolder;
    while (!cfg.empty() && (cfg.back() == L'/' || cfg.back() == L'\\')) cfg.pop_back();
    std::wstring app = appFolder;
    if (!app.empty() && app.back() != L'/' && app.back() != L'\\') app += L'/';
    {
        Impl& d = *m_impl;
        std::unique_lock<ShardedRwLock> guard(d.lock);
        d.paths[CFGFILE_APP] = app + L"app.ini";
        d.paths[CFGFILE_CONFIG] = cfg + L"/config.ini";
        d.paths[CFGFILE_LANG] = cfg + L"/Lang.ini";
        d.paths[CFGFILE_VER] = app + L"ver.ini";
        d.paths[CFGFILE_UISTYLE] = app + L"UIStyle.ini";
        d.paths[CFGFILE_MAPTYPE] = app + L"MapType.ini";
        d.paths[CFGFILE_MAPMARKER] = app + L"MapMarker.ini";
        d.paths[CFGFILE_PLATFORM] = app + L"Platform.ini";
        d.paths[CFGFILE_MAP] = app + L"Map/map.ini";
        d.paths[CFGFILE_WINPOS] = app + L"WinPos.ini";
        d.paths[CFGFILE_CUSTOMSETMENU] = app + L"customsetmenu.ini";
        d.paths[CFGFILE_COMMIMG] = app + L"Theme/Common/CommImg.ini";
    }
    std::string config = platform::PathFromWide(cfg + L"/config.ini");
    std::string backup = platform::PathFromWide(app + L"config.ini.bak");
    if (!platform::PathExists(config) && platform::PathIsFile(backup)) {
        platform::CreateFolderTree(platform::PathFromWide(cfg));
        platform::CopyFileTo(backup, config, true);
    }
}

void CConfigLumaraINI::SetTreeAttentionCfg(const std::wstring& folder) {
    Impl& d = *m_impl;
    std::unique_lock<ShardedRwLock> guard(d.lock);
    d.paths[CFGFILE_TREEINFO] = folder + L"TreeInfo.ini";
    auto [it, added] = d.plain.try_emplace(
        CFGID_PATH_TREEINFO_INI,
        CConfigInfo(CFG_LOADED | CFG_READONLY, L"", L"", d.paths[CFGFILE_TREEINFO], 0, nullptr, 0, 0));
    if (added) d.Publish(it->first, it->second);
}

std::wstring CConfigLumaraINI::GetFilePath(enumConfigFile file) {
    if (file <= CFGFILE_NONE || file >= CFGFILE_COUNT) return {};
    std::shared_lock<ShardedRwLock> guard(m_impl->lock);
    return m_impl->paths[file];
}

void CConfigLumaraINI::ForgetLocalItems() {
    Impl& d = *m_impl;
    std::unique_lock<std::remove_reference_t<decltype(d.lock)>> guard(d.lock);
    for (auto& [id, e] : d.plain) {
        if (!(e.flags & CFG_LOCALDB)) continue;
        e.value = e.info.m_strValue;
        e.Refresh();
        e.flags &= ~CFG_LOADED;
        e.touched = false;
        ++e.version;
        d.Publish(id, e);
    }
}
