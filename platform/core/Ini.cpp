#include "platform/core/Ini.h"

#include <sys/stat.h>
#include <time.h>

#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/core/Codec.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"

namespace platform {
namespace {

enum class Encoding { Ansi, Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom };

struct Line {
    std::wstring text;  // without the line end
    std::wstring eol;   // "\r\n", "\n" or "" for the last line
};

struct Section {
    std::wstring name;
    size_t header = 0;  // index of the "[name]" line
    size_t end = 0;     // one past the last line of the section
    std::unordered_map<std::wstring, std::wstring> values;  // lower-case key -> value, first wins
    std::vector<std::wstring> keyOrder;                     // keys as written, first of each
};

struct Doc {
    Encoding encoding = Encoding::Ansi;
    std::vector<Line> lines;
    std::vector<Section> sections;
    std::unordered_map<std::wstring, size_t> sectionIndex;  // lower-case name -> first section
    // Fingerprint of the file the doc was read from.
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec loadedAt{};
};

std::mutex g_mutex;
std::map<std::string, Doc>* g_cache = new std::map<std::string, Doc>();  // kept to the end of the process

bool IsBlankChar(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

std::wstring TrimBlanks(std::wstring_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlankChar(s[b])) ++b;
    while (e > b && IsBlankChar(s[e - 1])) --e;
    return std::wstring(s.substr(b, e - b));
}

std::wstring Lower(std::wstring_view s) { return ToLowerAscii(s); }

std::wstring Decode(const std::string& bytes, Encoding* enc) {
    auto u = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && u(0) == 0xFF && u(1) == 0xFE) {
        *enc = Encoding::Utf16LeBom;
        std::u16string s;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) s.push_back(static_cast<char16_t>(u(i) | (u(i + 1) << 8)));
        return Utf16ToWide(s);
    }
    if (bytes.size() >= 2 && u(0) == 0xFE && u(1) == 0xFF) {
        *enc = Encoding::Utf16BeBom;
        std::u16string s;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) s.push_back(static_cast<char16_t>((u(i) << 8) | u(i + 1)));
        return Utf16ToWide(s);
    }
    if (bytes.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
        *enc = Encoding::Utf8Bom;
        return Utf8ToWide(std::string_view(bytes).substr(3));
    }
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii && IsValidUtf8(bytes)) {
        *enc = Encoding::Utf8;
        return Utf8ToWide(bytes);
    }
    *enc = Encoding::Ansi;
    return AnsiToWide(bytes);
}

std::string Encode(const std::wstring& text, Encoding enc) {
    switch (enc) {
    case Encoding::Utf8:
        return WideToUtf8(text);
    case Encoding::Utf8Bom:
        return "\xEF\xBB\xBF" + WideToUtf8(text);
    case Encoding::Utf16LeBom:
    case Encoding::Utf16BeBom: {
        std::u16string s = WideToUtf16(text);
        std::string out = enc == Encoding::Utf16LeBom ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
        out.reserve(2 + s.size() * 2);
        for (char16_t c : s) {
            char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
            if (enc == Encoding::Utf16LeBom) {
                out.push_back(lo);
                out.push_back(hi);
            } else {
                out.push_back(hi);
                out.push_back(lo);
            }
        }
        return out;
    }
    case Encoding::Ansi:
    default:
        return WideToAnsi(text);
    }
}

void SplitLines(const std::wstring& text, Doc* doc) {
    doc->lines.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t nl = text.find(L'\n', i);
        Line line;
        if (nl == std::wstring::npos) {
            line.text = text.substr(i);
            i = text.size();
        } else {
            size_t end = nl;
            if (end > i && text[end - 1] == L'\r') {
                --end;
                line.eol = L"\r\n";
            } else {
                line.eol = L"\n";
            }
            line.text = text.substr(i, end - i);
            i = nl + 1;
        }
        doc->lines.push_back(std::move(line));
    }
}

// The value a key line holds: the text after "=", blanks trimmed, matching quotes dropped.
std::wstring StoredValue(std::wstring_view text) {
    std::wstring v = TrimBlanks(text);
    if (v.size() >= 2 && (v[0] == L'"' || v[0] == L'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    return v;
}

// Classifies one line: section header (name out), key line (key and value out) or other.
enum class Kind { Other, Header, Key };
Kind Classify(const std::wstring& raw, std::wstring* name, std::wstring* value) {
    std::wstring t = TrimBlanks(raw);
    if (t.empty() || t[0] == L';') return Kind::Other;
    if (t[0] == L'[') {
        size_t close = t.rfind(L']');
        *name = TrimBlanks(close == std::wstring::npos || close == 0 ? t.substr(1) : t.substr(1, close - 1));
        return Kind::Header;
    }
    size_t eq = t.find(L'=');
    if (eq == std::wstring::npos) return Kind::Other;
    *name = TrimBlanks(t.substr(0, eq));
    if (name->empty()) return Kind::Other;
    *value = StoredValue(std::wstring_view(t).substr(eq + 1));
    return Kind::Key;
}

void BuildIndex(Doc* doc) {
    doc->sections.clear();
    doc->sectionIndex.clear();
    Section* current = nullptr;
    for (size_t i = 0; i < doc->lines.size(); ++i) {
        std::wstring name, value;
        Kind k = Classify(doc->lines[i].text, &name, &value);
        if (k == Kind::Header) {
            if (current) current->end = i;
            doc->sections.push_back(Section{});
            current = &doc->sections.back();
            current->name = name;
            current->header = i;
        } else if (k == Kind::Key && current) {
            std::wstring lower = Lower(name);
            if (current->values.emplace(lower, value).second) current->keyOrder.push_back(name);
        }
    }
    if (current) current->end = doc->lines.size();
    for (size_t s = 0; s < doc->sections.size(); ++s) doc->sectionIndex.emplace(Lower(doc->sections[s].name), s);
}

timespec Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

// A cached doc is trusted only when its file is unchanged and was not modified
// within the coarse timestamp granularity of the time it was read.
bool StillValid(const Doc& doc, const struct stat& st) {
    if (doc.dev != st.st_dev || doc.ino != st.st_ino || doc.size != st.st_size ||
        doc.mtime.tv_sec != st.st_mtim.tv_sec || doc.mtime.tv_nsec != st.st_mtim.tv_nsec)
        return false;
    int64_t loaded = doc.loadedAt.tv_sec * 1000000000ll + doc.loadedAt.tv_nsec;
    int64_t modified = st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec;
    return loaded - modified > 50000000ll;  // 50 ms
}

void Fingerprint(Doc* doc, const struct stat& st) {
    doc->dev = st.st_dev;
    doc->ino = st.st_ino;
    doc->size = st.st_size;
    doc->mtime = st.st_mtim;
    doc->loadedAt = Now();
}

std::string ResolvePath(const wchar_t* file, bool* missing = nullptr) {
    if (!file || !*file) return std::string();
    return ResolveCaseInsensitive(WideToUtf8(file), missing);
}

// The parsed file, or null when it does not exist or cannot be read; missing
// (when given) tells whether nothing is there at all. Caller holds g_mutex.
const Doc* Load(const std::string& path, bool* missing = nullptr) {
    struct stat st;
    const bool found = !path.empty() && ::stat(path.c_str(), &st) == 0;
    if (missing) *missing = !found;
    if (!found || S_ISDIR(st.st_mode)) {
        g_cache->erase(path);
        return nullptr;
    }
    auto it = g_cache->find(path);
    if (it != g_cache->end() && StillValid(it->second, st)) return &it->second;
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) return nullptr;
    Doc doc;
    SplitLines(Decode(bytes, &doc.encoding), &doc);
    BuildIndex(&doc);
    Fingerprint(&doc, st);
    Doc& slot = (*g_cache)[path];
    slot = std::move(doc);
    return &slot;
}

std::optional<std::wstring> Lookup(const Doc* doc, const std::wstring& section, const std::wstring& key) {
    if (!doc) return std::nullopt;
    auto s = doc->sectionIndex.find(Lower(section));
    if (s == doc->sectionIndex.end()) return std::nullopt;
    const Section& sec = doc->sections[s->second];
    auto k = sec.values.find(Lower(key));
    if (k == sec.values.end()) return std::nullopt;
    return k->second;
}

// Copies a value: at most size-1 characters and a NUL; returns the count copied.
template <class CharT>
uint32_t CopyValue(const std::basic_string<CharT>& v, CharT* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    size_t n = v.size() < size - 1 ? v.size() : size - 1;
    std::memcpy(buffer, v.data(), n * sizeof(CharT));
    buffer[n] = 0;
    return static_cast<uint32_t>(n);
}

// Copies a NUL-separated list ending in a double NUL; returns size-2 when cut.
template <class CharT>
uint32_t CopyList(const std::vector<std::basic_string<CharT>>& names, CharT* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    std::basic_string<CharT> all;
    for (const auto& n : names) {
        all += n;
        all.push_back(0);
    }
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size() * sizeof(CharT));
        buffer[all.size()] = 0;
        if (all.empty() && size > 1) buffer[1] = 0;
        return static_cast<uint32_t>(all.size() == 0 ? 0 : all.size());
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, all.data(), (size - 2) * sizeof(CharT));
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

std::vector<std::wstring> SectionNames(const Doc* doc) {
    std::vector<std::wstring> out;
    if (!doc) return out;
    for (size_t i = 0; i < doc->sections.size(); ++i) {
        auto it = doc->sectionIndex.find(Lower(doc->sections[i].name));
        if (it != doc->sectionIndex.end() && it->second == i) out.push_back(doc->sections[i].name);
    }
    return out;
}

std::vector<std::wstring> KeyNames(const Doc* doc, const std::wstring& section) {
    if (!doc) return {};
    auto s = doc->sectionIndex.find(Lower(section));
    if (s == doc->sectionIndex.end()) return {};
    return doc->sections[s->second].keyOrder;
}

// Full read: std::nullopt section -> list of sections, nullopt key -> list of keys.
struct ReadResult {
    bool isList = false;
    std::vector<std::wstring> list;
    std::wstring value;
};

ReadResult Read(const wchar_t* section, const wchar_t* key, const wchar_t* def, const wchar_t* file) {
    ReadResult r;
    std::string path = ResolvePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    const Doc* doc = Load(path);
    if (!section) {
        r.isList = true;
        r.list = SectionNames(doc);
        return r;
    }
    if (!key) {
        r.isList = true;
        r.list = KeyNames(doc, section);
        return r;
    }
    auto v = Lookup(doc, section, key);
    if (v) {
        r.value = *v;
    } else {
        std::wstring d = def ? def : L"";
        size_t e = d.size();
        while (e > 0 && (d[e - 1] == L' ' || d[e - 1] == L'\t')) --e;
        r.value = d.substr(0, e);
    }
    return r;
}

// The text as written on its line: up to the first NUL, line breaks as blanks.
std::wstring OneLine(std::wstring_view s) {
    std::wstring out(s.substr(0, s.find(L'\0')));
    for (auto& c : out)
        if (c == L'\r' || c == L'\n') c = L' ';
    return out;
}

// The bytes of the doc's lines in its encoding.
std::string Bytes(const Doc& doc) {
    std::wstring text;
    for (const auto& l : doc.lines) {
        text += l.text;
        text += l.eol;
    }
    return Encode(text, doc.encoding);
}

// Writes the bytes over the file; a file that is a symbolic link has its target
// replaced and keeps its permission bits (existing: false when the path was just
// found to name nothing, which a link to a file does not; then there is neither a
// link nor a mode to look at). The next read parses the file again: a doc cached
// now could not be trusted, as the file changed within the timestamp
// granularity. Caller holds g_mutex.
bool Store(const std::string& path, const std::string& bytes, bool existing = true) {
    g_cache->erase(path);
    std::string target = path;
    struct stat link;
    char real[4096];
    if (existing && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::realpath(path.c_str(), real))
        target = real;
    if (existing ? WriteWholeFile(target, bytes) : WriteNewWholeFile(target, bytes)) return true;
    // The folder may refuse a new file while the file itself is writable.
    FILE* f = std::fopen(target.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool Write(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* file) {
    if (!section || !file || !*file) return false;
    std::string path = ResolvePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    const Doc* existing = Load(path);
    Doc doc;
    if (existing) {
        doc.encoding = existing->encoding;
        doc.lines = existing->lines;
        BuildIndex(&doc);
    } else if (!key || !value) {
        return true;  // nothing to delete
    }
    std::wstring eol = L"\r\n";
    for (const auto& l : doc.lines)
        if (!l.eol.empty()) {
            eol = l.eol;
            break;
        }
    std::wstring secLower = Lower(section);
    if (!key) {
        // Delete every section of that name, header and body.
        std::vector<bool> drop(doc.lines.size(), false);
        for (const auto& s : doc.sections)
            if (Lower(s.name) == secLower)
                for (size_t i = s.header; i < s.end; ++i) drop[i] = true;
        std::vector<Line> kept;
        for (size_t i = 0; i < doc.lines.size(); ++i)
            if (!drop[i]) kept.push_back(doc.lines[i]);
        doc.lines.swap(kept);
    } else {
        std::wstring keyLower = Lower(key);
        auto sit = doc.sectionIndex.find(secLower);
        if (sit == doc.sectionIndex.end()) {
            if (!value) return true;
            if (!doc.lines.empty() && doc.lines.back().eol.empty()) doc.lines.back().eol = eol;
            if (!doc.lines.empty() && !TrimBlanks(doc.lines.back().text).empty()) doc.lines.push_back(Line{L"", eol});
            doc.lines.push_back(Line{L"[" + OneLine(section) + L"]", eol});
            doc.lines.push_back(Line{OneLine(key) + L"=" + OneLine(value), eol});
        } else {
            const Section& sec = doc.sections[sit->second];
            std::vector<size_t> hits;
            size_t lastContent = sec.header;
            for (size_t i = sec.header + 1; i < sec.end; ++i) {
                std::wstring name, v;
                Kind k = Classify(doc.lines[i].text, &name, &v);
                if (k == Kind::Key && Lower(name) == keyLower) hits.push_back(i);
                if (!TrimBlanks(doc.lines[i].text).empty()) lastContent = i;
            }
            if (!value) {
                for (auto it = hits.rbegin(); it != hits.rend(); ++it) doc.lines.erase(doc.lines.begin() + static_cast<long>(*it));
            } else if (!hits.empty()) {
                std::wstring name, v;
                Classify(doc.lines[hits[0]].text, &name, &v);
                doc.lines[hits[0]].text = name + L"=" + OneLine(value);
            } else {
                if (doc.lines[lastContent].eol.empty()) doc.lines[lastContent].eol = eol;
                doc.lines.insert(doc.lines.begin() + static_cast<long>(lastContent) + 1,
                                 Line{OneLine(key) + L"=" + OneLine(value), eol});
            }
        }
    }
    return Store(path, Bytes(doc));
}

// A file under several edits: its lines in blocks (the lines before the first
// header, then each section from its header on), each section with its
// first-wins key index, kept up to date edit by edit so that a run of key writes
// costs one parse and one store. Every edit gives the lines Write would give.
class Editor {
public:
    explicit Editor(const Doc* existing) {
        if (!existing) return;
        m_encoding = existing->encoding;
        Parse(existing->lines);
        for (const auto& l : existing->lines)
            if (!l.eol.empty()) {
                m_eol = l.eol;
                break;
            }
    }

    bool Changed() const { return m_changed; }

    // True when the file (as edited so far) has the section (name in lower case).
    bool HasSection(const std::wstring& secLower) const { return m_index.count(secLower) != 0; }

    // The stored value of the key, or null when the section or key is missing
    // (names in lower case).
    const std::wstring* Find(const std::wstring& secLower, const std::wstring& keyLower) const {
        auto b = m_index.find(secLower);
        if (b == m_index.end()) return nullptr;
        const Block& block = m_blocks[b->second];
        auto k = block.values.find(keyLower);
        return k == block.values.end() ? nullptr : &k->second;
    }

    // WriteProfileString(section, key, value) on the lines (value null: remove);
    // secLower and keyLower are the names in lower case, value is OneLine's text.
    void Set(std::wstring_view section, std::wstring_view key, const std::wstring& secLower,
             const std::wstring& keyLower, const std::wstring* value) {
        auto b = m_index.find(secLower);
        if (b == m_index.end()) {
            if (!value) return;
            AppendSection(section, key, *value);
            return;
        }
        m_changed = true;
        Block& block = m_blocks[b->second];
        if (block.values.count(keyLower)) {
            if (!value) {
                std::erase_if(block.lines, [&](const ELine& l) { return l.kind == Kind::Key && l.lower == keyLower; });
                block.values.erase(keyLower);
                return;
            }
            for (ELine& l : block.lines)
                if (l.kind == Kind::Key && l.lower == keyLower) {
                    l.line.text = l.name + L"=" + *value;
                    if (!Reclassify(l)) return;
                    block.values[keyLower] = l.value;
                    return;
                }
            return;
        }
        if (!value) return;
        size_t lastContent = 0;
        for (size_t i = block.lines.size(); i-- > 1;)
            if (!TrimBlanks(block.lines[i].line.text).empty()) {
                lastContent = i;
                break;
            }
        if (block.lines[lastContent].line.eol.empty()) block.lines[lastContent].line.eol = m_eol;
        ELine added;
        added.line = Line{OneLine(key) + L"=" + *value, m_eol};
        auto at = block.lines.insert(block.lines.begin() + static_cast<long>(lastContent) + 1, std::move(added));
        if (Reclassify(*at) && at->kind == Kind::Key) block.values.emplace(at->lower, at->value);
    }

    Doc Result() const {
        Doc doc;
        doc.encoding = m_encoding;
        for (const Block& b : m_blocks)
            for (const ELine& l : b.lines) doc.lines.push_back(l.line);
        return doc;
    }

private:
    struct ELine {
        Line line;
        Kind kind = Kind::Other;
        std::wstring name, value, lower;  // key lines: the key as written, its value, the key in lower case
    };
    struct Block {
        bool section = false;
        std::vector<ELine> lines;
        std::unordered_map<std::wstring, std::wstring> values;  // lower-case key -> value, first wins
    };

    void Parse(const std::vector<Line>& lines) {
        m_blocks.clear();
        m_index.clear();
        for (const Line& line : lines) {
            ELine l;
            l.line = line;
            l.kind = Classify(line.text, &l.name, &l.value);
            if (l.kind == Kind::Header) {
                m_blocks.push_back(Block{});
                m_blocks.back().section = true;
                m_index.emplace(Lower(l.name), m_blocks.size() - 1);
            } else if (m_blocks.empty()) {
                m_blocks.push_back(Block{});
            }
            Block& block = m_blocks.back();
            if (l.kind == Kind::Key) {
                l.lower = Lower(l.name);
                if (block.section) block.values.emplace(l.lower, l.value);
            }
            block.lines.push_back(std::move(l));
        }
    }

    // Classifies a line that was written; false when it opened a section of its
    // own, in which case the blocks were parsed again from the lines.
    bool Reclassify(ELine& l) {
        l.name.clear();
        l.value.clear();
        l.kind = Classify(l.line.text, &l.name, &l.value);
        l.lower = l.kind == Kind::Key ? Lower(l.name) : std::wstring();
        if (l.kind != Kind::Header) return true;
        Parse(Result().lines);
        return false;
    }

    void AppendSection(std::wstring_view section, std::wstring_view key, const std::wstring& value) {
        m_changed = true;
        if (!m_blocks.empty()) {
            std::vector<ELine>& last = m_blocks.back().lines;
            if (last.back().line.eol.empty()) last.back().line.eol = m_eol;
            if (!TrimBlanks(last.back().line.text).empty()) last.push_back(ELine{Line{L"", m_eol}});
        }
        ELine head, item;
        head.line = Line{L"[" + OneLine(section) + L"]", m_eol};
        head.kind = Classify(head.line.text, &head.name, &head.value);
        item.line = Line{OneLine(key) + L"=" + value, m_eol};
        item.kind = Classify(item.line.text, &item.name, &item.value);
        if (item.kind == Kind::Header) {  // the key opens a section of its own
            std::vector<Line> lines = Result().lines;
            lines.push_back(head.line);
            lines.push_back(item.line);
            Parse(lines);
            return;
        }
        Block block;
        block.section = true;
        if (item.kind == Kind::Key) {
            item.lower = Lower(item.name);
            block.values.emplace(item.lower, item.value);
        }
        const std::wstring name = Lower(head.name);
        block.lines.push_back(std::move(head));
        block.lines.push_back(std::move(item));
        m_blocks.push_back(std::move(block));
        m_index.emplace(name, m_blocks.size() - 1);
    }

    Encoding m_encoding = Encoding::Ansi;
    bool m_changed = false;
    std::wstring m_eol = L"\r\n";
    std::vector<Block> m_blocks;
    std::unordered_map<std::wstring, size_t> m_index;  // lower-case name -> first section's block
};

// A name that is written and read back as it stands: not empty, no blank at
// either end, no line break or NUL; a key also without "=" and not read as a
// comment or a section header.
bool PlainName(std::wstring_view s, bool key) {
    if (s.empty() || IsBlankChar(s.front()) || IsBlankChar(s.back())) return false;
    if (key && (s.front() == L';' || s.front() == L'[')) return false;
    for (wchar_t c : s)
        if (c == L'\n' || c == L'\r' || c == L'\0' || (key && c == L'=')) return false;
    return true;
}

// The bytes a batch leaves in a file that does not exist yet, built at once when
// every name written is plain (nullopt otherwise: the Editor then does the work).
// With nothing before them, the lines fall where the Editor puts them: the
// sections in the order they were opened, a blank line before each but the
// first, each key line at the end of its section, every line ended by CR LF, in
// the ANSI code page (a name or value with other than ASCII characters converted
// on its own: the code page keeps ASCII as it is and comes back to it at each
// line's ASCII marks). A removal can only meet a plain name written earlier in
// the batch, so its own names need no check. Empty when the batch writes nothing.
std::optional<std::string> NewFileBytes(const std::vector<ProfileWrite>& writes) {
    struct Key {
        std::wstring_view name;  // as first written
        std::wstring_view text;  // OneLine's text of the value
        bool live = true;
    };
    struct Section {
        std::wstring_view name;
        std::vector<Key> keys;
        // A few bits of each key written (its length and end letters): a key
        // whose bit is clear is none of them.
        uint64_t written[4] = {};
    };
    auto fold = [](wchar_t c) { return static_cast<uint32_t>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c); };
    // A key's mark, the same for every case of it: its length and end letters.
    auto mark = [&fold](std::wstring_view k) {
        return static_cast<uint32_t>(k.size()) * 31u + fold(k.front()) * 7u + fold(k.back());
    };
    auto bit = [&mark](std::wstring_view k) { return mark(k) & 255u; };
    // The same over the whole batch, in more bits: a removal whose bit is clear
    // meets no key written before it, and is dropped without looking for its
    // section (a save into a new file is mostly such removals).
    uint64_t anyWritten[16] = {};
    auto wideBit = [&mark](std::wstring_view k) { return mark(k) & 1023u; };
    // The live key of that name, or null.
    auto find = [&bit](Section& sec, std::wstring_view key) -> Key* {
        const uint32_t b = bit(key);
        if (!(sec.written[b >> 6] & (1ull << (b & 63)))) return nullptr;
        for (Key& k : sec.keys)
            if (k.live && EqualsNoCase(k.name, key)) return &k;
        return nullptr;
    };
    std::vector<Section> sections;
    std::list<std::wstring> texts;  // values that OneLine changed; they stay where they are
    auto lineText = [&texts](std::wstring_view v) -> std::wstring_view {
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i] == L'\0') return v.substr(0, i);
            if (v[i] == L'\r' || v[i] == L'\n') return texts.emplace_back(OneLine(v));
        }
        return v;
    };
    std::wstring_view lastName;
    Section* last = nullptr;
    for (const ProfileWrite& w : writes) {
        if (!w.value) {
            if (w.key.empty()) continue;
            const uint32_t b = wideBit(w.key);
            if (!(anyWritten[b >> 6] & (1ull << (b & 63)))) continue;
        }
        if (w.section.data() != lastName.data() || w.section.size() != lastName.size()) {
            lastName = w.section;
            last = nullptr;
            for (Section& sec : sections)  // callers mostly pass one text per section name
                if (sec.name.data() == w.section.data() && sec.name.size() == w.section.size()) last = &sec;
            for (size_t i = 0; !last && i < sections.size(); ++i)
                if (EqualsNoCase(sections[i].name, w.section)) last = &sections[i];
        }
        if (!w.value) {
            if (!last) continue;
            if (Key* k = find(*last, w.key)) k->live = false;
            continue;
        }
        if (!PlainName(w.key, true) || (!last && !PlainName(w.section, false))) return std::nullopt;
        const std::wstring_view text = lineText(*w.value);
        if (!last) {
            last = &sections.emplace_back();
            last->name = w.section;
            last->keys.reserve(16);
        }
        if (Key* k = find(*last, w.key)) {
            if (!(w.keepEqual && StoredValue(k->text) == text)) k->text = text;
            continue;
        }
        const uint32_t b = bit(w.key);
        last->written[b >> 6] |= 1ull << (b & 63);
        const uint32_t p = wideBit(w.key);
        anyWritten[p >> 6] |= 1ull << (p & 63);
        last->keys.push_back(Key{w.key, text});
    }
    std::string bytes;
    bytes.reserve(1024);
    auto put = [&bytes](std::wstring_view s) {
        uint32_t any = 0;  // every bit of every character: one test for all ASCII
        for (wchar_t c : s) any |= static_cast<uint32_t>(c);
        if (any >= 0x80) {
            bytes += WideToAnsi(s);
            return;
        }
        const size_t at = bytes.size();
        bytes.resize(at + s.size());
        char* out = bytes.data() + at;
        for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<char>(s[i]);
    };
    for (const Section& sec : sections) {
        if (!bytes.empty()) bytes += "\r\n";
        bytes += '[';
        put(sec.name);
        bytes += "]\r\n";
        for (const Key& k : sec.keys) {
            if (!k.live) continue;
            put(k.name);
            bytes += '=';
            put(k.text);
            bytes += "\r\n";
        }
    }
    return bytes;
}

std::wstring Widen(const char* s) { return AnsiToWide(s); }

}  // namespace

uint32_t GetProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* def, wchar_t* buffer,
                          uint32_t size, const wchar_t* file) {
    ReadResult r = Read(section, key, def, file);
    if (r.isList) return CopyList(r.list, buffer, size);
    return CopyValue(r.value, buffer, size);
}

int GetProfileInt(const wchar_t* section, const wchar_t* key, int def, const wchar_t* file) {
    if (!section || !key) return def;
    ReadResult r = Read(section, key, L"", file);
    if (r.value.empty()) return def;
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(ParseInt64(r.value))));
}

bool WriteProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* file) {
    return Write(section, key, value, file);
}

uint32_t GetProfileString(const char* section, const char* key, const char* def, char* buffer, uint32_t size,
                          const char* file) {
    std::wstring s = section ? Widen(section) : L"", k = key ? Widen(key) : L"", d = def ? Widen(def) : L"";
    std::wstring f = file ? Utf8ToWide(file) : L"";
    ReadResult r = Read(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr, def ? d.c_str() : nullptr,
                        file ? f.c_str() : nullptr);
    if (r.isList) {
        std::vector<std::string> names;
        for (const auto& n : r.list) names.push_back(WideToAnsi(n));
        return CopyList(names, buffer, size);
    }
    return CopyValue(WideToAnsi(r.value), buffer, size);
}

int GetProfileInt(const char* section, const char* key, int def, const char* file) {
    if (!section || !key || !file) return def;
    std::wstring s = Widen(section), k = Widen(key), f = Utf8ToWide(file);
    return GetProfileInt(s.c_str(), k.c_str(), def, f.c_str());
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (!section || !file) return false;
    std::wstring s = Widen(section), k = key ? Widen(key) : L"", v = value ? Widen(value) : L"";
    std::wstring f = Utf8ToWide(file);
    return Write(s.c_str(), key ? k.c_str() : nullptr, value ? v.c_str() : nullptr, f.c_str());
}

std::wstring ReadProfileString(const std::wstring& section, const std::wstring& key, const std::wstring& def,
                               const std::wstring& file) {
    return Read(section.c_str(), key.c_str(), def.c_str(), file.c_str()).value;
}

bool WriteProfileStrings(const std::vector<ProfileWrite>& writes, const std::wstring& file) {
    if (file.empty()) return false;
    bool missing = false;
    std::string path = ResolvePath(file.c_str(), &missing);
    std::lock_guard<std::mutex> lock(g_mutex);
    const Doc* existing = missing ? nullptr : Load(path, &missing);
    if (!existing) {  // a new file: nothing to edit
        if (std::optional<std::string> bytes = NewFileBytes(writes))
            return bytes->empty() || Store(path, *bytes, !missing);
    }
    Editor editor(existing);
    std::optional<std::wstring_view> lastSection;
    std::wstring secLower, keyLower, line;
    for (const ProfileWrite& w : writes) {
        if (!lastSection || *lastSection != w.section) {
            secLower = Lower(w.section);
            lastSection = w.section;
        }
        // Removing a key from a section the file lacks changes nothing (a save into
        // a new file is mostly such removals).
        if (!w.value && !editor.HasSection(secLower)) continue;
        keyLower.assign(w.key);
        for (wchar_t& c : keyLower)
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        const std::wstring* stored = editor.Find(secLower, keyLower);
        if (!w.value) {
            if (stored) editor.Set(w.section, w.key, secLower, keyLower, nullptr);
            continue;
        }
        line = OneLine(*w.value);
        if (!(w.keepEqual && stored && *stored == line)) editor.Set(w.section, w.key, secLower, keyLower, &line);
    }
    if (!editor.Changed()) return true;
    return Store(path, Bytes(editor.Result()));
}

bool HasProfileKey(const std::wstring& section, const std::wstring& key, const std::wstring& file) {
    std::string path = ResolvePath(file.c_str());
    std::lock_guard<std::mutex> lock(g_mutex);
    return Lookup(Load(path), section, key).has_value();
}

void FlushProfileCache() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cache->clear();
}

}  // namespace platform
