#include "platform/core/Ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/core/Codec.h"
#include "platform/core/Debug.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"

namespace platform {
namespace {

enum class Encoding { Ansi, Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom };

constexpr size_t kBlockBytes = 1u << 20;   // read and decoded a block at a time
constexpr size_t kPieceBytes = 64u << 10;  // converted through wide text a piece at a time

bool IsBlankChar(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

std::wstring TrimBlanks(std::wstring_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlankChar(s[b])) ++b;
    while (e > b && IsBlankChar(s[e - 1])) --e;
    return std::wstring(s.substr(b, e - b));
}

std::wstring Lower(std::wstring_view s) { return ToLowerAscii(s); }

// ---- the cached form of a file --------------------------------------------------
//
// A parsed file keeps its text once, as UTF-8 whatever its encoding, and small
// indexes of offsets into it. Every character the syntax looks at (blanks, '[',
// ']', '=', ';', quotes, line ends) is ASCII and case folds only A to Z, and no
// byte of a UTF-8 sequence beyond ASCII is an ASCII byte: names and values are
// found in the UTF-8 text byte by byte exactly where the wide text has them.

struct Doc {
    Encoding encoding = Encoding::Ansi;
    std::string text;  // the decoded file, as UTF-8
    // Every section header in file order: the header line, the offset where the
    // section ends (the next header line or the end), its key lines in keys.
    struct SectionRef {
        uint32_t header = 0, end = 0, keyBegin = 0, keyEnd = 0;
        uint32_t hash = 0;  // of the name in lower case
    };
    // A key line of a section: the hash of its name in lower case and the line's
    // offset; each section's run is sorted by (hash, offset), so the first line of
    // a name is the first match.
    struct KeyRef {
        uint32_t hash = 0, line = 0;
    };
    std::vector<SectionRef> sections;
    std::vector<uint32_t> sectionOrder;  // indexes of sections sorted by (hash, index)
    std::vector<KeyRef> keys;
    // Fingerprint of the file the doc was read from.
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec loadedAt{};
};

std::mutex g_mutex;
std::map<std::string, Doc>* g_cache = new std::map<std::string, Doc>();  // kept to the end of the process
// Files refused for their size: told once each (path -> size), and the texts not
// yet taken.
std::map<std::string, int64_t>* g_refused = new std::map<std::string, int64_t>();
std::vector<std::wstring>* g_notices = new std::vector<std::wstring>();

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlankByte(s[b])) ++b;
    while (e > b && IsBlankByte(s[e - 1])) --e;
    return s.substr(b, e - b);
}

char FoldByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldByte(a[i]) != FoldByte(b[i])) return false;
    return true;
}

uint32_t HashFolded(std::string_view s) {
    uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ static_cast<unsigned char>(FoldByte(c))) * 16777619u;
    return h;
}

// The line that starts at off, without its '\n'.
std::string_view LineAt(const std::string& text, size_t off) {
    const char* p = text.data() + off;
    const void* nl = std::memchr(p, '\n', text.size() - off);
    return std::string_view(p, nl ? static_cast<const char*>(nl) - p : text.size() - off);
}

// The value a key line holds: the text after "=", blanks trimmed, matching quotes dropped.
std::string_view StoredValueView(std::string_view text) {
    std::string_view v = TrimView(text);
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    return v;
}

// Classifies one line: section header (name out), key line (key and value out) or other.
enum class Kind { Other, Header, Key };
Kind ClassifyView(std::string_view raw, std::string_view* name, std::string_view* value) {
    std::string_view t = TrimView(raw);
    if (t.empty() || t[0] == ';') return Kind::Other;
    if (t[0] == '[') {
        size_t close = t.rfind(']');
        *name = TrimView(close == std::string_view::npos || close == 0 ? t.substr(1) : t.substr(1, close - 1));
        return Kind::Header;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return Kind::Other;
    *name = TrimView(t.substr(0, eq));
    if (name->empty()) return Kind::Other;
    if (value) *value = StoredValueView(t.substr(eq + 1));
    return Kind::Key;
}

std::string_view HeaderName(const Doc& doc, const Doc::SectionRef& sec) {
    std::string_view name;
    ClassifyView(LineAt(doc.text, sec.header), &name, nullptr);
    return name;
}

// Builds the indexes of doc.text.
void Index(Doc* doc) {
    const std::string& text = doc->text;
    // Room for every line that may be a header or a key line, counted first, so
    // the vectors are made once at their size.
    size_t headers = 0, keyLines = 0;
    for (size_t pos = 0; pos < text.size();) {
        std::string_view line = LineAt(text, pos);
        std::string_view t = TrimView(line);
        if (!t.empty() && t[0] == '[') ++headers;
        else if (line.find('=') != std::string_view::npos) ++keyLines;
        pos += line.size() + 1;
    }
    doc->sections.reserve(headers);
    doc->keys.reserve(keyLines);
    auto close = [doc](size_t end) {
        if (doc->sections.empty()) return;
        Doc::SectionRef& sec = doc->sections.back();
        sec.end = static_cast<uint32_t>(end);
        sec.keyEnd = static_cast<uint32_t>(doc->keys.size());
        std::sort(doc->keys.begin() + sec.keyBegin, doc->keys.end(), [](const Doc::KeyRef& a, const Doc::KeyRef& b) {
            return a.hash != b.hash ? a.hash < b.hash : a.line < b.line;
        });
    };
    for (size_t pos = 0; pos < text.size();) {
        std::string_view line = LineAt(text, pos);
        std::string_view name;
        Kind k = ClassifyView(line, &name, nullptr);
        if (k == Kind::Header) {
            close(pos);
            Doc::SectionRef sec;
            sec.header = static_cast<uint32_t>(pos);
            sec.keyBegin = static_cast<uint32_t>(doc->keys.size());
            sec.hash = HashFolded(name);
            doc->sections.push_back(sec);
        } else if (k == Kind::Key && !doc->sections.empty()) {
            doc->keys.push_back(Doc::KeyRef{HashFolded(name), static_cast<uint32_t>(pos)});
        }
        pos += line.size() + 1;
    }
    close(text.size());
    doc->sectionOrder.resize(doc->sections.size());
    for (size_t i = 0; i < doc->sections.size(); ++i) doc->sectionOrder[i] = static_cast<uint32_t>(i);
    std::sort(doc->sectionOrder.begin(), doc->sectionOrder.end(), [doc](uint32_t a, uint32_t b) {
        const uint32_t ha = doc->sections[a].hash, hb = doc->sections[b].hash;
        return ha != hb ? ha < hb : a < b;
    });
}

// The first section of the name, or null.
const Doc::SectionRef* FindSection(const Doc& doc, std::string_view name) {
    const uint32_t hash = HashFolded(name);
    auto it = std::lower_bound(doc.sectionOrder.begin(), doc.sectionOrder.end(), hash,
                               [&doc](uint32_t i, uint32_t h) { return doc.sections[i].hash < h; });
    for (; it != doc.sectionOrder.end() && doc.sections[*it].hash == hash; ++it)
        if (EqualFolded(HeaderName(doc, doc.sections[*it]), name)) return &doc.sections[*it];
    return nullptr;
}

// The offset of the first key line of the name in the section, or -1.
int64_t FindKeyLine(const Doc& doc, const Doc::SectionRef& sec, std::string_view key) {
    const uint32_t hash = HashFolded(key);
    auto begin = doc.keys.begin() + sec.keyBegin, end = doc.keys.begin() + sec.keyEnd;
    auto it = std::lower_bound(begin, end, hash, [](const Doc::KeyRef& k, uint32_t h) { return k.hash < h; });
    for (; it != end && it->hash == hash; ++it) {
        std::string_view name;
        ClassifyView(LineAt(doc.text, it->line), &name, nullptr);
        if (EqualFolded(name, key)) return it->line;
    }
    return -1;
}

// A name asked for, as UTF-8; false when it holds what no decoded file holds (a
// lone surrogate, a value beyond U+10FFFF), which then matches nothing.
bool NameUtf8(std::wstring_view name, std::string* out) {
    for (wchar_t w : name) {
        const uint32_t c = static_cast<uint32_t>(w);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    }
    out->clear();
    AppendWideAsUtf8(*out, name);
    return true;
}

// ---- reading a file -------------------------------------------------------------

// Decodes the bytes of a file in pieces cut where no character spans the cut, so
// that only a piece at a time is ever decoded; each piece's UTF-8 goes to the
// sink. A piece decodes to exactly what it decodes to within the whole file.
class Decoder {
public:
    explicit Decoder(Encoding enc) : m_enc(enc) {}

    // The next bytes of the file; last: nothing follows them.
    template <class Sink>
    void Feed(std::string_view bytes, bool last, Sink&& sink) {
        std::string joined;
        if (!m_carry.empty()) {
            joined = std::move(m_carry);
            joined.append(bytes);
            bytes = joined;
        }
        m_carry.clear();
        size_t pos = 0;
        while (pos < bytes.size()) {
            std::string_view rest = bytes.substr(pos);
            size_t cut = rest.size() <= kPieceBytes && last ? rest.size() : CutNear(rest, kPieceBytes, last);
            if (cut == 0) {  // nothing can be decoded before more bytes come
                m_carry.assign(rest);
                return;
            }
            Convert(rest.substr(0, cut), sink);
            pos += cut;
        }
    }

private:
    bool IsCut(std::string_view s, size_t p) const {
        const auto u = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
        switch (m_enc) {
        case Encoding::Utf16LeBom:
        case Encoding::Utf16BeBom: {
            if (p % 2 != 0) return false;
            const unsigned unit = m_enc == Encoding::Utf16LeBom ? (u(p - 2) | (u(p - 1) << 8)) : ((u(p - 2) << 8) | u(p - 1));
            return unit < 0xD800 || unit > 0xDBFF;  // not the first half of a pair
        }
        case Encoding::Utf8Bom:
            return p < s.size() && (u(p) & 0xC0) != 0x80;  // no continuation byte after the cut
        default:
            // After a byte below '0' no multi-byte character of a code page goes on
            // (their second and later bytes are '0' or above).
            return u(p - 1) < 0x30;
        }
    }

    // A cut of s at or before `near` if there is one, else the first after it;
    // s.size() when last and there is none; 0 when there is none at all.
    size_t CutNear(std::string_view s, size_t near, bool last) const {
        const size_t from = std::min(near, s.size());
        for (size_t p = from; p > 0; --p)
            if (IsCut(s, p)) return p;
        for (size_t p = from + 1; p <= s.size(); ++p)
            if (IsCut(s, p)) return p;
        return last ? s.size() : 0;
    }

    // The UTF-8 of one piece, as the wide road would give it.
    template <class Sink>
    void Convert(std::string_view piece, Sink& sink) {
        switch (m_enc) {
        case Encoding::Utf16LeBom:
        case Encoding::Utf16BeBom: {
            m_units.clear();
            const bool le = m_enc == Encoding::Utf16LeBom;
            for (size_t i = 0; i + 1 < piece.size(); i += 2) {
                const unsigned a = static_cast<unsigned char>(piece[i]), b = static_cast<unsigned char>(piece[i + 1]);
                m_units.push_back(static_cast<char16_t>(le ? (a | (b << 8)) : ((a << 8) | b)));
            }
            sink(WideToUtf8(Utf16ToWide(m_units)));
            break;
        }
        case Encoding::Utf8Bom:
            sink(WideToUtf8(Utf8ToWide(piece)));
            break;
        default:
            sink(AnsiToUtf8(piece));
            break;
        }
    }

    Encoding m_enc;
    std::string m_carry;
    std::u16string m_units;
};

// Reads into out from the file's start, bytes of it; false when it cannot be read.
bool ReadAll(int fd, size_t limit, std::string* out) {
    out->clear();
    out->reserve(limit);
    char block[65536];
    for (;;) {
        const size_t room = out->capacity() - out->size();
        ssize_t n;
        if (room > 0) {
            const size_t at = out->size();
            out->resize(out->capacity());
            n = ::read(fd, out->data() + at, room);
            out->resize(at + (n > 0 ? static_cast<size_t>(n) : 0));
        } else {
            n = ::read(fd, block, sizeof block);  // the file grew since its size was asked
            if (n > 0) out->append(block, static_cast<size_t>(n));
        }
        if (n == 0) return true;
        if (n < 0 && errno != EINTR) return false;
        if (out->size() > kMaxProfileFileBytes) return true;  // the caller refuses it
    }
}

// Reads blocks of the file from offset `from` on through the decoder.
template <class Sink>
bool DecodeFile(int fd, off_t from, Encoding enc, Sink&& sink) {
    Decoder decoder(enc);
    std::string block(kBlockBytes, '\0');
    off_t at = from;
    for (;;) {
        const ssize_t n = ::pread(fd, block.data(), block.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        decoder.Feed(std::string_view(block.data(), static_cast<size_t>(n)), n == 0, sink);
        if (n == 0) return true;
        at += n;
    }
}

// The encoding of a file's bytes and how many bytes its mark takes.
Encoding Detect(const std::string& bytes, size_t* mark, bool* asIs) {
    auto u = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    *asIs = false;
    if (bytes.size() >= 2 && u(0) == 0xFF && u(1) == 0xFE) return *mark = 2, Encoding::Utf16LeBom;
    if (bytes.size() >= 2 && u(0) == 0xFE && u(1) == 0xFF) return *mark = 2, Encoding::Utf16BeBom;
    if (bytes.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
        *mark = 3;
        *asIs = IsValidUtf8(std::string_view(bytes).substr(3));  // its text is its bytes
        return Encoding::Utf8Bom;
    }
    *mark = 0;
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    // ASCII reads the same in the code page; valid UTF-8 is its own text.
    if (ascii) return *asIs = true, Encoding::Ansi;
    if (IsValidUtf8(bytes)) return *asIs = true, Encoding::Utf8;
    return Encoding::Ansi;
}

enum class ReadOutcome { Read, Unreadable, TooLarge };

// Reads the file into doc (encoding and text). A file beyond the size bound is
// refused; at most its size is counted.
ReadOutcome ReadDoc(const std::string& path, off_t size, Doc* doc, int64_t* seen) {
    *seen = size;
    if (static_cast<uint64_t>(size) > kMaxProfileFileBytes) return ReadOutcome::TooLarge;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ReadOutcome::Unreadable;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::string bytes;
    if (!ReadAll(fd, static_cast<size_t>(size), &bytes)) return ReadOutcome::Unreadable;
    *seen = static_cast<int64_t>(bytes.size());
    if (bytes.size() > kMaxProfileFileBytes) return ReadOutcome::TooLarge;
    size_t mark = 0;
    bool asIs = false;
    doc->encoding = Detect(bytes, &mark, &asIs);
    if (asIs) {
        bytes.erase(0, mark);
        doc->text = std::move(bytes);
        return ReadOutcome::Read;
    }
    std::string& text = doc->text;
    auto append = [&text](const std::string& utf8) { text += utf8; };
    if (bytes.size() <= kBlockBytes) {
        text.reserve(bytes.size() + bytes.size() / 2);
        Decoder(doc->encoding).Feed(std::string_view(bytes).substr(mark), true, append);
        return ReadOutcome::Read;
    }
    // A large file is decoded from the file itself, twice: once to learn the
    // text's size, once into a text of that size. Its bytes are not kept meanwhile.
    const off_t from = static_cast<off_t>(mark);
    std::string().swap(bytes);  // (a move from an empty string would keep the buffer)
    size_t length = 0;
    if (!DecodeFile(fd, from, doc->encoding, [&length](const std::string& utf8) { length += utf8.size(); }))
        return ReadOutcome::Unreadable;
    text.reserve(length);
    return DecodeFile(fd, from, doc->encoding, append) ? ReadOutcome::Read : ReadOutcome::Unreadable;
}

// A file refused for its size is told once (and again after it was read
// meanwhile): a debug trace line and a notice the host takes. Caller holds g_mutex.
void Refuse(const std::string& path, int64_t size) {
    if (!g_refused->emplace(path, size).second) return;
    const std::wstring text = Format(L"%s: not read, it is larger than %d MB (%I64d bytes); its defaults apply",
                                     Utf8ToWide(path).c_str(), static_cast<int>(kMaxProfileFileBytes >> 20),
                                     static_cast<long long>(size));
    g_notices->push_back(text);
    DebugTraceText(text);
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

// The parsed file, or null when it does not exist, cannot be read or is refused
// for its size; missing (when given) tells whether nothing is there at all,
// refused whether it was refused. Caller holds g_mutex.
const Doc* Load(const std::string& path, bool* missing = nullptr, bool* refused = nullptr) {
    struct stat st;
    const bool found = !path.empty() && ::stat(path.c_str(), &st) == 0;
    if (missing) *missing = !found;
    if (refused) *refused = false;
    if (!found || S_ISDIR(st.st_mode)) {
        g_cache->erase(path);
        return nullptr;
    }
    auto it = g_cache->find(path);
    if (it != g_cache->end() && StillValid(it->second, st)) return &it->second;
    g_cache->erase(path);
    Doc doc;
    int64_t seen = 0;
    const ReadOutcome r = ReadDoc(path, st.st_size, &doc, &seen);
    if (r == ReadOutcome::TooLarge) {
        Refuse(path, seen);
        if (refused) *refused = true;
    }
    if (r != ReadOutcome::Read) return nullptr;
    g_refused->erase(path);
    Index(&doc);
    Fingerprint(&doc, st);
    Doc& slot = (*g_cache)[path];
    slot = std::move(doc);
    return &slot;
}

// The stored value of the key (a view into the doc's text), or none.
std::optional<std::string_view> Lookup(const Doc* doc, const std::wstring& section, const std::wstring& key) {
    std::string s, k;
    if (!doc || !NameUtf8(section, &s) || !NameUtf8(key, &k)) return std::nullopt;
    const Doc::SectionRef* sec = FindSection(*doc, s);
    if (!sec) return std::nullopt;
    const int64_t line = FindKeyLine(*doc, *sec, k);
    if (line < 0) return std::nullopt;
    std::string_view name, value;
    ClassifyView(LineAt(doc->text, static_cast<size_t>(line)), &name, &value);
    return value;
}

// The first maxChars characters of UTF-8 text that is well formed: only they are
// made wide (a caller's buffer never needs a whole long value).
std::wstring Utf8Prefix(std::string_view s, size_t maxChars) {
    if (maxChars / 4 < s.size()) s = s.substr(0, maxChars * 4);  // a character takes 4 bytes at most
    std::wstring out = Utf8ToWide(s);
    if (out.size() > maxChars) out.resize(maxChars);
    return out;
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

// The first section of each name, in file order.
std::vector<std::wstring> SectionNames(const Doc* doc) {
    std::vector<std::wstring> out;
    if (!doc) return out;
    for (const Doc::SectionRef& sec : doc->sections) {
        const std::string_view name = HeaderName(*doc, sec);
        if (FindSection(*doc, name) == &sec) out.push_back(Utf8ToWide(name));
    }
    return out;
}

// The keys of the first section of the name as written, the first of each name,
// in file order.
std::vector<std::wstring> KeyNames(const Doc* doc, const std::wstring& section) {
    std::vector<std::wstring> out;
    std::string s;
    if (!doc || !NameUtf8(section, &s)) return out;
    const Doc::SectionRef* sec = FindSection(*doc, s);
    if (!sec) return out;
    for (size_t pos = sec->header + LineAt(doc->text, sec->header).size() + 1; pos < sec->end;) {
        const std::string_view line = LineAt(doc->text, pos);
        std::string_view name;
        if (ClassifyView(line, &name, nullptr) == Kind::Key && FindKeyLine(*doc, *sec, name) == static_cast<int64_t>(pos))
            out.push_back(Utf8ToWide(name));
        pos += line.size() + 1;
    }
    return out;
}

// Full read: std::nullopt section -> list of sections, nullopt key -> list of keys.
// A value is made wide up to maxChars characters; number: it is read as an
// integer instead (the value's text is then not given).
struct ReadResult {
    bool isList = false;
    std::vector<std::wstring> list;
    std::wstring value;
    bool found = false, empty = true;  // the key is there; its value is empty
    int64_t number = 0;
};

ReadResult Read(const wchar_t* section, const wchar_t* key, const wchar_t* def, const wchar_t* file,
                size_t maxChars = std::wstring::npos, bool number = false) {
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
    if (auto v = Lookup(doc, section, key)) {
        r.found = true;
        r.empty = v->empty();
        if (number) r.number = ParseInt64(*v);  // sign and ASCII digits: the same on the UTF-8 text
        else r.value = Utf8Prefix(*v, maxChars);
    } else {
        std::wstring d = def ? def : L"";
        size_t e = d.size();
        while (e > 0 && (d[e - 1] == L' ' || d[e - 1] == L'\t')) --e;
        r.value = d.substr(0, std::min(e, maxChars));
    }
    return r;
}

// ---- editing --------------------------------------------------------------------

struct Line {
    std::wstring text;  // without the line end
    std::wstring eol;   // "\r\n", "\n" or "" for the last line
};

// A file's lines as wide text, for the writers.
struct EditDoc {
    Encoding encoding = Encoding::Ansi;
    std::vector<Line> lines;
    struct Section {
        std::wstring name;
        size_t header = 0;  // index of the "[name]" line
        size_t end = 0;     // one past the last line of the section
    };
    std::vector<Section> sections;
    std::unordered_map<std::wstring, size_t> sectionIndex;  // lower-case name -> first section
};

// Each line of a parsed file in order: its UTF-8 text (without line end) and
// the wide line the writers edit.
template <class F>
void ForEachLine(const Doc& doc, F&& f) {
    const std::string& text = doc.text;
    for (size_t i = 0; i < text.size();) {
        std::string_view raw = LineAt(text, i);
        Line line;
        const bool ended = i + raw.size() < text.size();
        i += raw.size() + 1;
        if (ended) {
            if (!raw.empty() && raw.back() == '\r') {
                raw.remove_suffix(1);
                line.eol = L"\r\n";
            } else {
                line.eol = L"\n";
            }
        }
        line.text = Utf8ToWide(raw);
        f(raw, std::move(line));
    }
}

std::vector<Line> LinesOf(const Doc& doc) {
    std::vector<Line> lines;
    ForEachLine(doc, [&lines](std::string_view, Line&& line) { lines.push_back(std::move(line)); });
    return lines;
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

// The value a key line holds: the text after "=", blanks trimmed, matching quotes dropped.
std::wstring StoredValue(std::wstring_view text) {
    std::wstring v = TrimBlanks(text);
    if (v.size() >= 2 && (v[0] == L'"' || v[0] == L'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    return v;
}

// The same on wide text (the writers' lines).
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

void BuildIndex(EditDoc* doc) {
    doc->sections.clear();
    doc->sectionIndex.clear();
    EditDoc::Section* current = nullptr;
    for (size_t i = 0; i < doc->lines.size(); ++i) {
        std::wstring name, value;
        if (Classify(doc->lines[i].text, &name, &value) == Kind::Header) {
            if (current) current->end = i;
            doc->sections.push_back(EditDoc::Section{});
            current = &doc->sections.back();
            current->name = name;
            current->header = i;
        }
    }
    if (current) current->end = doc->lines.size();
    for (size_t s = 0; s < doc->sections.size(); ++s) doc->sectionIndex.emplace(Lower(doc->sections[s].name), s);
}

// The text as written on its line: up to the first NUL, line breaks as blanks.
std::wstring OneLine(std::wstring_view s) {
    std::wstring out(s.substr(0, s.find(L'\0')));
    for (auto& c : out)
        if (c == L'\r' || c == L'\n') c = L' ';
    return out;
}

// The bytes of the doc's lines in its encoding.
std::string Bytes(const EditDoc& doc) {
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
    bool refused = false;
    const Doc* existing = Load(path, nullptr, &refused);
    if (refused) return false;  // a file refused for its size is never replaced
    EditDoc doc;
    if (existing) {
        doc.encoding = existing->encoding;
        doc.lines = LinesOf(*existing);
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
            const EditDoc::Section& sec = doc.sections[sit->second];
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
        // The lines are classified on the UTF-8 text, as the wide lines would be.
        bool eolSeen = false;
        ForEachLine(*existing, [&](std::string_view raw, Line&& line) {
            if (!eolSeen && !line.eol.empty()) {
                m_eol = line.eol;
                eolSeen = true;
            }
            ELine l;
            l.line = std::move(line);
            std::string_view name, value;
            l.kind = ClassifyView(raw, &name, &value);
            // A line of one byte per character (ASCII) has its names at the same
            // places in its wide text.
            const bool ascii = raw.size() == l.line.text.size();
            auto wide = [&](std::string_view part) {
                return ascii ? l.line.text.substr(static_cast<size_t>(part.data() - raw.data()), part.size())
                             : Utf8ToWide(part);
            };
            if (l.kind != Kind::Other) l.name = wide(name);
            if (l.kind == Kind::Key) l.value = wide(value);
            Add(std::move(l));
        });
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

    EditDoc Result() const {
        EditDoc doc;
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
            Add(std::move(l));
        }
    }

    // Puts a classified line at the end of the blocks.
    void Add(ELine&& l) {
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
    ReadResult r = Read(section, key, def, file, size > 0 ? size - 1 : 0);
    if (r.isList) return CopyList(r.list, buffer, size);
    return CopyValue(r.value, buffer, size);
}

int GetProfileInt(const wchar_t* section, const wchar_t* key, int def, const wchar_t* file) {
    if (!section || !key) return def;
    ReadResult r = Read(section, key, L"", file, 0, true);
    if (!r.found || r.empty) return def;
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(r.number)));
}

bool WriteProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* file) {
    return Write(section, key, value, file);
}

uint32_t GetProfileString(const char* section, const char* key, const char* def, char* buffer, uint32_t size,
                          const char* file) {
    std::wstring s = section ? Widen(section) : L"", k = key ? Widen(key) : L"", d = def ? Widen(def) : L"";
    std::wstring f = file ? Utf8ToWide(file) : L"";
    // Every character gives one byte or more: the first size-1 characters give
    // the bytes that fit.
    ReadResult r = Read(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr, def ? d.c_str() : nullptr,
                        file ? f.c_str() : nullptr, size > 0 ? size - 1 : 0);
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
    bool refused = false;
    const Doc* existing = missing ? nullptr : Load(path, &missing, &refused);
    if (refused) return false;  // a file refused for its size is never replaced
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

std::vector<std::wstring> TakeProfileNotices() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<std::wstring> out;
    out.swap(*g_notices);
    return out;
}

void FlushProfileCache() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cache->clear();
}

}  // namespace platform
