// The profile-function rules, run as one table over the same file in every
// encoding the layer reads: GBK (ANSI), UTF-16LE with BOM, UTF-8 with BOM and
// UTF-8 without BOM.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"

using namespace platform;

namespace {

enum class Enc { Gbk, Utf16Bom, Utf8Bom, Utf8 };

// "中文字符" in each encoding, spliced in for the marker @CN@.
const char kGbk[] = "\xD6\xD0\xCE\xC4\xD7\xD6\xB7\xFB";
const char kUtf8[] = "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6";
const wchar_t kChinese[] = L"\x4E2D\x6587\x5B57\x7B26";
const char16_t kChinese16[] = u"\x4E2D\x6587\x5B57\x7B26";

std::string Build(Enc enc, const std::string& ascii, bool bom = true) {
    std::string out;
    if (bom && enc == Enc::Utf16Bom) out = "\xFF\xFE";
    if (bom && enc == Enc::Utf8Bom) out = "\xEF\xBB\xBF";
    const std::string marker = "@CN@";
    for (size_t i = 0; i < ascii.size();) {
        if (ascii.compare(i, marker.size(), marker) == 0) {
            if (enc == Enc::Gbk) {
                out += kGbk;
            } else if (enc == Enc::Utf16Bom) {
                for (char16_t c : std::u16string(kChinese16)) {
                    out.push_back(static_cast<char>(c & 0xFF));
                    out.push_back(static_cast<char>(c >> 8));
                }
            } else {
                out += kUtf8;
            }
            i += marker.size();
            continue;
        }
        out.push_back(ascii[i]);
        if (enc == Enc::Utf16Bom) out.push_back('\0');
        ++i;
    }
    return out;
}

const std::string kLong(300, 'L');

std::string Fixture() {
    return "; leading comment\r\n"
           "[General]\r\n"
           "  Name  =  Value with spaces  \r\n"
           "Quoted=\"  padded  \"\r\n"
           "Single='x'\r\n"
           "Empty=\r\n"
           "Dup=first\r\n"
           "dup=second\r\n"
           "; Commented=yes\r\n"
           "Num=-2147483648\r\n"
           "Big=42abc\r\n"
           "Neg= -17\r\n"
           "NoNum=abc\r\n"
           "Semi=a;b\r\n"
           "\r\n"
           "[general]\r\n"
           "Other=shadowed\r\n"
           "[ Text ]\r\n"
           "Chinese=@CN@\r\n"
           "Long=" + kLong + "\r\n";
}

}  // namespace

class IniRules : public ::testing::TestWithParam<Enc> {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        path = dir.file("rules.ini");
        ASSERT_TRUE(WriteWholeFile(path, Build(GetParam(), Fixture())));
        wpath = Utf8ToWide(path);
    }
    std::wstring Get(const wchar_t* s, const wchar_t* k, const wchar_t* def = L"DEF", uint32_t size = 512,
                     uint32_t* ret = nullptr) {
        std::vector<wchar_t> buf(size + 1, L'#');
        uint32_t r = GetProfileString(s, k, def, buf.data(), size, wpath.c_str());
        if (ret) *ret = r;
        return std::wstring(buf.data(), r);
    }
    std::string Bytes() {
        std::string b;
        ReadWholeFile(path, &b);
        return b;
    }
    TempDir dir;
    std::string path;
    std::wstring wpath;
};

TEST_P(IniRules, ReadTable) {
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* def;
        std::wstring expected;
    } cases[] = {
        {L"General", L"Name", L"D", L"Value with spaces"},
        {L"GENERAL", L"name", L"D", L"Value with spaces"},       // names ignore case
        {L"General", L"Quoted", L"D", L"  padded  "},            // quotes removed, inside kept
        {L"General", L"Single", L"D", L"x"},
        {L"General", L"Empty", L"D", L""},                       // empty is not missing
        {L"General", L"Missing", L"def  ", L"def"},              // default loses trailing blanks
        {L"General", L"Missing", nullptr, L""},
        {L"Nowhere", L"Name", L"D", L"D"},
        {L"General", L"Dup", L"D", L"first"},                    // first key wins
        {L"General", L"Commented", L"D", L"D"},                  // ';' line is a comment
        {L"General", L"Other", L"D", L"D"},                      // first section of a name wins
        {L"General", L"Semi", L"D", L"a;b"},                     // ';' inside a value is text
        {L"Text", L"Chinese", L"D", kChinese},
        {L"Text", L"Long", L"D", std::wstring(kLong.begin(), kLong.end())},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Get(c.section, c.key, c.def), c.expected) << c.key;
    }
    std::wstring missingFile = wpath + L".none";
    wchar_t buf[16];
    EXPECT_EQ(GetProfileString(L"General", L"Name", L"dflt", buf, 16, missingFile.c_str()), 4u);
    EXPECT_STREQ(buf, L"dflt");
}

TEST_P(IniRules, TruncationToTheBuffer) {
    uint32_t r = 0;
    std::wstring v = Get(L"Text", L"Long", L"", 256, &r);
    EXPECT_EQ(r, 255u);
    EXPECT_EQ(v.size(), 255u);
    wchar_t one[1] = {L'#'};
    EXPECT_EQ(GetProfileString(L"Text", L"Long", L"", one, 1, wpath.c_str()), 0u);
    EXPECT_EQ(one[0], L'\0');
    Get(L"General", L"Name", L"", 6, &r);
    EXPECT_EQ(r, 5u);
    // Key and section lists: NUL-separated, double NUL, size-2 when cut.
    wchar_t list[512];
    r = GetProfileString(L"general", nullptr, L"", list, 512, wpath.c_str());
    std::wstring all(list, r);
    EXPECT_EQ(all, std::wstring(L"Name\0Quoted\0Single\0Empty\0Dup\0Num\0Big\0Neg\0NoNum\0Semi\0", 52));
    r = GetProfileString(nullptr, nullptr, L"", list, 512, wpath.c_str());
    EXPECT_EQ(std::wstring(list, r), std::wstring(L"General\0Text\0", 13));
    wchar_t small[8];
    r = GetProfileString(L"General", nullptr, L"", small, 8, wpath.c_str());
    EXPECT_EQ(r, 6u);
    EXPECT_EQ(small[6], L'\0');
    EXPECT_EQ(small[7], L'\0');
}

TEST_P(IniRules, IntegerReads) {
    const wchar_t* f = wpath.c_str();
    EXPECT_EQ(GetProfileInt(L"General", L"Num", 5, f), INT_MIN);  // keeps its sign
    EXPECT_EQ(GetProfileInt(L"General", L"Big", 5, f), 42);
    EXPECT_EQ(GetProfileInt(L"General", L"Neg", 5, f), -17);
    EXPECT_EQ(GetProfileInt(L"General", L"NoNum", 5, f), 0);
    EXPECT_EQ(GetProfileInt(L"General", L"Empty", 5, f), 5);
    EXPECT_EQ(GetProfileInt(L"General", L"Missing", 5, f), 5);
}

TEST_P(IniRules, WritesKeepEverythingElseAndTheEncoding) {
    const wchar_t* f = wpath.c_str();
    ASSERT_TRUE(WriteProfileString(L"GENERAL", L"NAME", L"new", f));
    EXPECT_EQ(Get(L"General", L"Name"), L"new");  // seen at once
    ASSERT_TRUE(WriteProfileString(L"General", L"Added", kChinese, f));
    ASSERT_TRUE(WriteProfileString(L"Fresh", L"K", L"v", f));
    EXPECT_EQ(Get(L"General", L"Added"), kChinese);
    EXPECT_EQ(Get(L"Fresh", L"K"), L"v");

    FlushProfileCache();  // what is on disk, not what is cached
    EXPECT_EQ(Get(L"General", L"Name"), L"new");
    EXPECT_EQ(Get(L"general", L"added"), kChinese);
    EXPECT_EQ(Get(L"Text", L"Chinese"), kChinese);
    EXPECT_EQ(Get(L"General", L"Quoted"), L"  padded  ");

    std::string bytes = Bytes();
    std::string comment = Build(GetParam(), "; leading comment\r\n");
    EXPECT_EQ(bytes.compare(0, comment.size(), comment), 0) << "BOM and comment kept";
    auto enc = [&](const std::string& ascii) { return Build(GetParam(), ascii, false); };
    EXPECT_NE(bytes.find(enc("\r\nName=new\r\n")), std::string::npos) << "existing key keeps its spelling";
    // The new key went into the first [General], before the next section.
    EXPECT_LT(bytes.find(enc("Added=")), bytes.find(enc("[general]")));
    EXPECT_NE(bytes.find(enc("\r\n\r\n[Fresh]\r\nK=v\r\n")), std::string::npos);

    ASSERT_TRUE(WriteProfileString(L"General", L"dup", nullptr, f));  // null value deletes the key
    EXPECT_EQ(Get(L"General", L"Dup"), L"DEF");
    ASSERT_TRUE(WriteProfileString(L"Text", nullptr, nullptr, f));    // null key deletes the section
    EXPECT_EQ(Get(L"Text", L"Chinese"), L"DEF");
    EXPECT_EQ(Get(L"Fresh", L"K"), L"v");
    EXPECT_EQ(Get(L"General", L"Single"), L"x");
    EXPECT_FALSE(WriteProfileString(nullptr, L"K", L"v", f));
}

INSTANTIATE_TEST_SUITE_P(Encodings, IniRules, ::testing::Values(Enc::Gbk, Enc::Utf16Bom, Enc::Utf8Bom, Enc::Utf8),
                         [](const auto& info) {
                             switch (info.param) {
                             case Enc::Gbk: return std::string("Gbk");
                             case Enc::Utf16Bom: return std::string("Utf16LeBom");
                             case Enc::Utf8Bom: return std::string("Utf8Bom");
                             default: return std::string("Utf8");
                             }
                         });

TEST(Ini, GbkFileStaysGbkAndForeignCharactersBecomeQuestionMarks) {
    TempDir dir;
    std::string path = dir.file("gbk.ini");
    ASSERT_TRUE(WriteWholeFile(path, std::string("[A]\r\nK=") + kGbk + "\r\n"));
    std::wstring w = Utf8ToWide(path);
    ASSERT_TRUE(WriteProfileString(L"A", L"J", L"\x4E2D\x00E4\x0416\x20AC\x1F600", w.c_str()));
    std::string bytes;
    ReadWholeFile(path, &bytes);
    // U+4E2D is in GBK and keeps its two bytes; the emoji is not and becomes '?'.
    EXPECT_NE(bytes.find(kGbk), std::string::npos);
    EXPECT_NE(bytes.find("J=\xD6\xD0"), std::string::npos);
    EXPECT_NE(bytes.find('?'), std::string::npos);
}

TEST(Ini, NewFileCaseInsensitiveNameBackslashesAndNarrowForm) {
    TempDir dir;
    std::string path = dir.file("sub\\LOG.INI");
    ASSERT_TRUE(CreateFolderTree(dir.file("sub")));
    std::wstring w = Utf8ToWide(path);
    ASSERT_TRUE(WriteProfileString(L"LOG", L"LEVEL", L"3", w.c_str()));
    EXPECT_TRUE(PathIsFile(dir.file("sub/LOG.INI")));
    std::string bytes;
    ReadWholeFile(dir.file("sub/LOG.INI"), &bytes);
    EXPECT_EQ(bytes, "[LOG]\r\nLEVEL=3\r\n");
    std::wstring other = Utf8ToWide(dir.file("sub/log.ini"));
    EXPECT_EQ(GetProfileInt(L"log", L"level", 0, other.c_str()), 3) << "found case-insensitively";
    char buf[32];
    std::string narrow = dir.file("SUB/Log.Ini");
    EXPECT_EQ(GetProfileString("LOG", "LEVEL", "", buf, sizeof buf, narrow.c_str()), 1u);
    EXPECT_STREQ(buf, "3");
    ASSERT_TRUE(WriteProfileString("LOG", "NAME", kGbk, narrow.c_str()));
    wchar_t wide[8];
    EXPECT_EQ(GetProfileString(L"LOG", L"NAME", L"", wide, 8, other.c_str()), 4u);
    EXPECT_STREQ(wide, kChinese);
}

TEST(Ini, OutsideRewriteIsSeenByTheNextRead) {
    TempDir dir;
    std::string path = dir.file("x.ini");
    std::wstring w = Utf8ToWide(path);
    ASSERT_TRUE(WriteWholeFile(path, "[S]\nK=1\n"));
    EXPECT_EQ(GetProfileInt(L"S", L"K", 0, w.c_str()), 1);
    ASSERT_TRUE(WriteWholeFile(path, "[S]\nK=2\n"));  // same size, same second
    EXPECT_EQ(GetProfileInt(L"S", L"K", 0, w.c_str()), 2);
    ASSERT_TRUE(WriteProfileString(L"S", L"K", L"3", w.c_str()));
    std::string bytes;
    ReadWholeFile(path, &bytes);
    EXPECT_EQ(bytes, "[S]\nK=3\n") << "LF line ends kept";
}

// A run of writes through WriteProfileStrings ends byte for byte where the same
// writes one by one through WriteProfileString end, over files with every shape
// the editor has to follow: duplicate sections and keys, lines before the first
// header, blank lines closing a section, a missing last line end, LF line ends,
// a key that reads as a header, and a file that does not exist yet. The second
// run has only names that stand as written, as a configuration save has: into a
// new file its text is built at once rather than edited.
TEST(Ini, BatchWritesEndWhereSingleWritesEnd) {
    struct Write {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;  // null: remove
    };
    const std::vector<Write> odd = {
        {L"General", L"Name", L"renamed"},   // existing key, spaces around it
        {L"general", L"DUP", nullptr},       // both spellings of a duplicate go
        {L"General", L"Added", L"1"},        // after the last line that is not blank
        {L"General", L"added", L"2"},        // the key just added, case-insensitively
        {L"Fresh", L"K", L"v"},              // a new section at the end
        {L"Fresh", L"L", L"two\r\nlines"},   // line breaks become blanks
        {L"Missing", L"K", nullptr},         // nothing to remove
        {L"General", L"Absent", nullptr},
        {L" Padded ", L"K", L"p"},           // not found as " padded ": a section of its own
        {L" Padded ", L"K", L"q"},
        {L"Tail", L"[Odd", L"x"},            // a key line that opens a section
        {L"Tail", L"After", L"y"},
        {L"Odd", L"Z", L"z"},
        {L"General", L"Quoted", L"  padded  "},  // the value it holds: kept as it is
    };
    const std::vector<Write> plain = {
        {L"General", L"A", L"1"},
        {L"General", L"B", L"  spaced  "},  // read back trimmed
        {L"general", L"a", L"2"},           // the same key: its first spelling stays
        {L"Other", L"X", L"\"q\""},         // read back without the quotes
        {L"General", L"C", L"3"},           // into a section that is not the last
        {L"General", L"B", L"spaced"},      // the value it holds
        {L"Other", L"X", L"q"},
        {L"General", L"A", nullptr},        // removed, then added again at the end
        {L"GENERAL", L"a", L"4"},
        {L"Gone", L"K", L"v"},              // a section left with its header only
        {L"Gone", L"K", nullptr},
        {L"Other", L"Y", L"two\r\nlines"},  // line breaks become blanks
        {L"Missing", L"K", nullptr},
        {L"General", L"Tab\tInside", L"x=y;z ["},
        {L"Gone", L"K", L"back"},
    };
    const std::vector<std::string> files = {
        "",  // no file yet
        "; leading comment\r\n[General]\r\n  Name  =  Value  \r\nQuoted=\"  padded  \"\r\nDup=1\r\ndup=2\r\n\r\n\r\n"
        "[general]\r\nOther=shadowed\r\n[Text]\r\nK=v",
        "pre=amble\n[Other]\nA=1\n\n[General]\nDup=x\n",
        "[General]\r\nName=n\r\n[Fresh]\r\n",
    };
    for (const std::vector<Write>* writes : {&odd, &plain}) {
    for (bool keepEqual : {true, false}) {
        for (size_t f = 0; f < files.size(); ++f) {
            TempDir dir;
            const std::string one = dir.file("one.ini"), batch = dir.file("batch.ini");
            if (!files[f].empty()) {
                ASSERT_TRUE(WriteWholeFile(one, files[f]));
                ASSERT_TRUE(WriteWholeFile(batch, files[f]));
            }
            std::vector<ProfileWrite> list;
            for (const Write& w : *writes) {
                const std::wstring file = Utf8ToWide(one);
                const bool skip = keepEqual && w.value && HasProfileKey(w.section, w.key, file) &&
                                  ReadProfileString(w.section, w.key, L"", file) == w.value;
                if (!skip) ASSERT_TRUE(WriteProfileString(w.section, w.key, w.value, file.c_str()));
                ProfileWrite p{w.section, w.key, std::nullopt, keepEqual};
                if (w.value) p.value = w.value;
                list.push_back(p);
            }
            ASSERT_TRUE(WriteProfileStrings(list, Utf8ToWide(batch)));
            FlushProfileCache();
            std::string a, b;
            ReadWholeFile(one, &a);
            ReadWholeFile(batch, &b);
            EXPECT_EQ(a, b) << (writes == &odd ? "odd" : "plain") << " names, file " << f
                            << (keepEqual ? " keeping equal values" : "");
            if (writes == &odd) EXPECT_EQ(ReadProfileString(L"Odd", L"Z", L"", Utf8ToWide(batch)), L"z");
        }
    }
    }
}

// A file that is a symbolic link keeps its link: the file it points at is
// replaced, by single writes and by batches.
TEST(Ini, WritesThroughALinkReplaceTheFileItPointsAt) {
    TempDir dir;
    ASSERT_TRUE(CreateFolderTree(dir.file("real")));
    const std::string real = dir.file("real/c.ini"), link = dir.file("c.ini");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    const std::wstring w = Utf8ToWide(link);
    ASSERT_TRUE(WriteWholeFile(real, "[S]\r\nK=1\r\n"));
    ASSERT_TRUE(WriteProfileString(L"S", L"L", L"2", w.c_str()));
    ASSERT_TRUE(WriteProfileStrings({{L"S", L"K", L"3"}}, w));
    struct stat st{};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(real, &bytes));
    EXPECT_EQ(bytes, "[S]\r\nK=3\r\nL=2\r\n");
}

TEST(Ini, BatchWithNothingToChangeLeavesTheFileAlone) {
    TempDir dir;
    const std::string path = dir.file("same.ini");
    ASSERT_TRUE(WriteWholeFile(path, "[S]\nK = 1\n"));
    struct stat before{};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const std::wstring w = Utf8ToWide(path);
    ASSERT_TRUE(WriteProfileStrings({{L"S", L"K", L"1"}, {L"S", L"Gone", std::nullopt}, {L"T", L"X", std::nullopt}}, w));
    struct stat after{};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "not replaced";
    std::string bytes;
    ReadWholeFile(path, &bytes);
    EXPECT_EQ(bytes, "[S]\nK = 1\n");
    EXPECT_FALSE(PathIsFile(dir.file("none.ini")));
    ASSERT_TRUE(WriteProfileStrings({{L"S", L"K", std::nullopt}}, Utf8ToWide(dir.file("none.ini"))));
    EXPECT_FALSE(PathIsFile(dir.file("none.ini"))) << "a removal creates no file";
    EXPECT_FALSE(WriteProfileStrings({{L"S", L"K", L"1"}}, Utf8ToWide(dir.file("no/such/folder.ini"))));
}

// A file replaced by a write keeps its permission bits; a file a batch creates
// gets the default mode, however the write found it missing.
TEST(Ini, ReplacedFilesKeepTheirModeAndNewFilesGetTheDefault) {
    TempDir dir;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    auto modeOf = [](const std::string& path) {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777u;
    };
    const std::string kept = dir.file("kept.ini");
    ASSERT_TRUE(WriteWholeFile(kept, "[S]\r\nK=1\r\n"));
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    ASSERT_TRUE(WriteProfileString(L"S", L"K", L"2", Utf8ToWide(kept).c_str()));
    EXPECT_EQ(modeOf(kept), 0600u) << "single write";
    ASSERT_TRUE(WriteProfileStrings({{L"S", L"K", L"3"}}, Utf8ToWide(kept)));
    EXPECT_EQ(modeOf(kept), 0600u) << "batch";
    ASSERT_TRUE(WriteWholeFile(kept, "x"));
    EXPECT_EQ(modeOf(kept), 0600u) << "whole file";

    // New, and found under another case of its name: that file is replaced.
    const std::string fresh = dir.file("fresh.ini"), upper = dir.file("UPPER.INI");
    ASSERT_TRUE(WriteProfileStrings({{L"S", L"K", L"1"}}, Utf8ToWide(fresh)));
    EXPECT_EQ(modeOf(fresh), 0644u & ~mask);
    ASSERT_TRUE(WriteWholeFile(upper, "[S]\r\nK=1\r\n"));
    ASSERT_EQ(::chmod(upper.c_str(), 0600), 0);
    ASSERT_TRUE(WriteProfileStrings({{L"S", L"K", L"2"}}, Utf8ToWide(dir.file("upper.ini"))));
    EXPECT_EQ(modeOf(upper), 0600u);
    EXPECT_FALSE(PathIsFile(dir.file("upper.ini")));
    const std::string made = dir.file("made.ini");
    ASSERT_TRUE(WriteNewWholeFile(made, "x"));
    EXPECT_EQ(modeOf(made), 0644u & ~mask);
}

// Into a new file, a removal takes away a key written earlier in the batch under
// any case of its section and key names, and only that key.
TEST(Ini, NewFileBatchRemovesEarlierKeysInAnyCase) {
    TempDir dir;
    const std::string one = dir.file("one.ini"), batch = dir.file("batch.ini");
    const std::vector<ProfileWrite> writes = {
        {L"Main", L"Speed", L"1"},  {L"Main", L"Keep", L"2"},   {L"Other", L"Speed", L"3"},
        {L"MAIN", L"speed", std::nullopt}, {L"main", L"KEEPX", std::nullopt}, {L"Oth", L"Speed", std::nullopt},
        {L"Main", L"Late", L"4"},   {L"main", L"LATE", std::nullopt}, {L"Main", L"Speed", L"5"},
    };
    for (const ProfileWrite& w : writes) {
        const std::wstring s(w.section), k(w.key), v(w.value.value_or(L""));
        ASSERT_TRUE(WriteProfileString(s.c_str(), k.c_str(), w.value ? v.c_str() : nullptr, Utf8ToWide(one).c_str()));
    }
    ASSERT_TRUE(WriteProfileStrings(writes, Utf8ToWide(batch)));
    std::string a, b;
    ReadWholeFile(one, &a);
    ReadWholeFile(batch, &b);
    EXPECT_EQ(b, "[Main]\r\nKeep=2\r\nSpeed=5\r\n\r\n[Other]\r\nSpeed=3\r\n");
    EXPECT_EQ(a, b);
}

// A file larger than the bound is not read: its reads give the defaults, its
// writes fail and leave it as it is, and it is told once, by name. The last size
// kept and the first refused are one byte apart.
TEST(Ini, FileBeyondTheSizeBoundIsRefusedAndLeftAsItIs) {
    TempDir dir;
    TakeProfileNotices();
    const std::string head = "[S]\r\nK=v\r\n;", tail = "\r\n";
    const std::string kept = dir.file("kept.ini"), refused = dir.file("refused.ini");
    const std::string atBound = head + std::string(kMaxProfileFileBytes - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(atBound.size(), kMaxProfileFileBytes);
    ASSERT_TRUE(WriteWholeFile(kept, atBound));
    ASSERT_TRUE(WriteWholeFile(refused, atBound + "x"));
    const std::wstring k = Utf8ToWide(kept), r = Utf8ToWide(refused);
    wchar_t buf[16];
    EXPECT_EQ(GetProfileString(L"S", L"K", L"def", buf, 16, k.c_str()), 1u);
    EXPECT_STREQ(buf, L"v");
    EXPECT_TRUE(TakeProfileNotices().empty());

    EXPECT_EQ(GetProfileString(L"S", L"K", L"def", buf, 16, r.c_str()), 3u);
    EXPECT_STREQ(buf, L"def");
    EXPECT_EQ(GetProfileInt(L"S", L"K", 7, r.c_str()), 7);
    EXPECT_FALSE(HasProfileKey(L"S", L"K", r));
    EXPECT_EQ(GetProfileString(nullptr, nullptr, L"", buf, 16, r.c_str()), 0u);
    EXPECT_FALSE(WriteProfileString(L"S", L"K", L"w", r.c_str()));
    EXPECT_FALSE(WriteProfileStrings({{L"S", L"K", L"w"}}, r));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(refused, &bytes));
    EXPECT_TRUE(bytes == atBound + "x") << "the file is left as it is";
    const std::vector<std::wstring> told = TakeProfileNotices();
    ASSERT_EQ(told.size(), 1u) << "told once however often it is read";
    EXPECT_EQ(told[0], r + L": not read, it is larger than 16 MB (16777217 bytes); its defaults apply");
    EXPECT_TRUE(TakeProfileNotices().empty());
}

// Files of several megabytes are read a block and a piece at a time: a
// character that spans a cut (a GBK pair, a UTF-8 sequence, a UTF-16 surrogate
// pair, a line of 700,000 characters without a blank) reads as it does in a
// small file, bad bytes give the same U+FFFD, and a write gives the bytes the
// file's encoding gives its text.
TEST(Ini, LargeFilesReadAndWriteAsSmallOnesInEveryEncoding) {
    struct Case {
        const char* name;
        std::wstring word;  // what the values repeat
        std::string bom;
        std::function<std::string(const std::wstring&)> encode;
        std::string damage;    // bytes put in at the start of the long value
        std::wstring damaged;  // what they read as
    };
    const std::vector<Case> cases = {
        {"gbk", kChinese, "", [](const std::wstring& t) { return WideToAnsi(t); }, "\x81\x7F", L"\xFFFD\x7F"},
        {"utf8 bom", std::wstring(kChinese) + L"\x1F600", "\xEF\xBB\xBF",
         [](const std::wstring& t) { return WideToUtf8(t); }, "\xE4\xB8", L"\xFFFD\xFFFD"},
        {"utf16 bom", std::wstring(kChinese) + L"\x1F600", "\xFF\xFE",
         [](const std::wstring& t) {
             std::string out;
             for (char16_t c : WideToUtf16(t)) {
                 out.push_back(static_cast<char>(c & 0xFF));
                 out.push_back(static_cast<char>(c >> 8));
             }
             return out;
         },
         "", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("large.ini");
        std::wstring head = L"[S]\r\n";
        std::vector<std::wstring> values;
        for (int i = 0; head.size() < 1500000; ++i) {
            std::wstring v;
            for (int n = 0; n < 200 + (i * 37) % 400; ++n) v += c.word;
            values.push_back(v);
            head += L"K" + std::to_wstring(i) + L" = " + v + L"\r\n";
        }
        head += L"Long=";
        std::wstring longValue;
        while (longValue.size() < 700000) longValue += c.word;
        const std::string bytes = c.bom + c.encode(head) + c.damage + c.encode(longValue + L"\r\nLast=" + c.word + L"\r\n");
        ASSERT_GT(bytes.size(), 3u << 20);
        ASSERT_TRUE(WriteWholeFile(path, bytes));
        const std::wstring w = Utf8ToWide(path);
        for (size_t i = 0; i < values.size(); i += 97)
            ASSERT_EQ(ReadProfileString(L"S", L"K" + std::to_wstring(i), L"", w), values[i]) << i;
        EXPECT_EQ(ReadProfileString(L"S", L"K" + std::to_wstring(values.size() - 1), L"", w), values.back());
        EXPECT_EQ(ReadProfileString(L"S", L"Long", L"", w), c.damaged + longValue);
        EXPECT_EQ(ReadProfileString(L"S", L"Last", L"", w), c.word);
        ASSERT_TRUE(WriteProfileString(L"S", L"Last", L"x", w.c_str()));
        std::string after;
        ASSERT_TRUE(ReadWholeFile(path, &after));
        EXPECT_TRUE(after == c.bom + c.encode(head + c.damaged + longValue + L"\r\nLast=x\r\n"));
    }
}
