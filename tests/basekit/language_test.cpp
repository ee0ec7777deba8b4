// The language table over real files.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "basekit/foundation/core/LogWriter.h"
#include "basekit/foundation/core/UserNotices.h"
#include "basekit/foundation/text/ErrorString.h"
#include "basekit/foundation/text/Language.h"
#include "TempDir.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"

namespace {

// Drives the CLanguage singleton over small files written to a temporary folder: load a file, look
// up texts by number, change the file, and see what is remembered. The instance is released before
// and after each fixture test, so neither its cache nor its file name passes from one to the next.
// Write also flushes the platform's profile cache; an old text returned after a rewrite must
// therefore come from CLanguage itself. Later tests cover files that give no texts, the notices
// about them, and the result-code texts of the shipped English file.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        CLanguage::ReleaseInstance();
        main = dir.file("english");
        other = dir.file("chinese");
        // Three kinds of value: a plain text, an empty one, and one of 300 characters that is
        // longer than a lookup returns.
        Write(main, "[STRING]\r\n100=Hello\r\n101=\r\n102=" + std::string(300, 'x') + "\r\n");
        Write(other, "[STRING]\r\n100=\xE4\xBD\xA0\xE5\xA5\xBD\r\n");
    }
    void TearDown() override { CLanguage::ReleaseInstance(); }
    // Returns void because ASSERT_TRUE needs that. A failed write therefore ends only this
    // function, not the test that called it.
    static void Write(const std::string& path, const std::string& text) {
        ASSERT_TRUE(platform::WriteWholeFile(path, text));
        platform::FlushProfileCache();
    }
    static std::wstring W(const std::string& s) { return platform::Utf8ToWide(s); }

    TempDir dir;
    std::string main, other;
};

TEST_F(LanguageTest, LookupsCacheAndLoadRules) {
    CLanguage* lang = CLanguage::GetInstance();
    EXPECT_EQ(lang->GetString(100), L"") << "no file yet";
    EXPECT_EQ(lang->LoadLangFile(W(main)), 1);
    EXPECT_EQ(lang->GetString(100), L"Hello");
    // The 300 characters are cut to 259.
    EXPECT_EQ(lang->GetString(102).size(), 259u);
    Write(main, "[STRING]\r\n100=Changed\r\n103=Late\r\n");
    EXPECT_EQ(lang->GetString(100), L"Hello") << "served from the cache";

    std::wstring out = L"untouched";
    // An empty value counts as no text. The second call meets the remembered miss, and neither
    // call may touch the caller's string.
    EXPECT_FALSE(lang->ReadString(101, out));
    EXPECT_FALSE(lang->ReadString(101, out));
    EXPECT_EQ(out, L"untouched");

    // Loading the current file again is refused with 0 and keeps the cache, so it does not pick up
    // changes on disk. A missing file is refused too, and the current one stays in use.
    EXPECT_EQ(lang->LoadLangFile(W(main)), 0) << "same name";
    EXPECT_EQ(lang->GetString(100), L"Hello") << "cache kept";
    EXPECT_EQ(lang->LoadLangFile(W(dir.file("missing"))), 0);
    EXPECT_EQ(lang->GetCurrentFile(), W(main));
    EXPECT_EQ(lang->LoadLangFile(W(other)), 1);
    EXPECT_EQ(lang->GetString(100), L"\x4F60\x597D") << "cache emptied, UTF-8 file read";

    // Releasing drops the file name along with the cache, so the new instance finds nothing until
    // a file is loaded.
    CLanguage::ReleaseInstance();
    EXPECT_EQ(CLanguage::GetInstance()->GetString(100), L"");
}

TEST_F(LanguageTest, AMissIsNotReadAgainUntilTheNextLoad) {
    CLanguage* lang = CLanguage::GetInstance();
    ASSERT_EQ(lang->LoadLangFile(W(main)), 1);
    EXPECT_EQ(lang->GetString(103), L"");
    Write(main, "[STRING]\r\n103=Late\r\n");
    EXPECT_EQ(lang->GetString(103), L"") << "the miss is remembered";
    // The detour through the other file is needed: loading main again directly would be refused as
    // the same name, and the remembered miss would stay.
    ASSERT_EQ(lang->LoadLangFile(W(other)), 1);
    ASSERT_EQ(lang->LoadLangFile(W(main)), 1);
    EXPECT_EQ(lang->GetString(103), L"Late");
}

TEST_F(LanguageTest, ReadOnlyAndOddFilesAreRead) {
    // Without write permission, since a language file only has to be readable.
    ASSERT_EQ(::chmod(main.c_str(), 0444), 0);
    CLanguage* lang = CLanguage::GetInstance();
    EXPECT_EQ(lang->LoadLangFile(W(main)), 1) << "a read-only file is taken";
    EXPECT_EQ(lang->GetString(100), L"Hello");
    // A file that is not INI at all gives no texts and no crash.
    std::string junk = dir.file("junk");
    // The length is given because the text begins with a NUL, which would otherwise end it at
    // once. The 22 bytes also hold a section line without its closing bracket and a line with no
    // key.
    Write(junk, std::string("\x00\xFF\xFE\x01garbage\n[STRING\n=\n", 22));
    EXPECT_EQ(lang->LoadLangFile(W(junk)), 1);
    EXPECT_EQ(lang->GetString(100), L"");
    // A folder is not a language file.
    EXPECT_EQ(lang->LoadLangFile(W(dir.path())), 0);
}

// What keeps a file from giving texts, one case each; and the notices that tell
// it: once per text, in the log too, with the INI layer's own among them.
TEST_F(LanguageTest, FileProblemsAndTheirNotices) {
    const std::string folder = dir.file("folder"), empty = dir.file("empty"), noStrings = dir.file("nostrings");
    ASSERT_TRUE(platform::CreateFolderTree(folder));
    Write(empty, "");
    // Text 100 stands in another section and STRING is there but empty, so neither a matching
    // number elsewhere nor the bare section header is enough.
    Write(noStrings, "[OTHER]\r\n100=x\r\n[STRING]\r\n");
    const std::string large = dir.file("large");
    // Text 100 is well formed, so size is the only reason to refuse this file: the 18 bytes before
    // the filler put it just over the limit. The semicolon makes the filler one long comment.
    Write(large, "[STRING]\r\n100=x\r\n;" + std::string(platform::kMaxProfileFileBytes, 'x'));
    struct Case {
        std::string path;
        std::string problem;  // after the path
    } cases[] = {
        {main, ""},
        {dir.file("ENGLISH"), ""},  // found in another case of its name
        {dir.file("missing"), " is missing"},
        {folder, " is not a file"},
        {empty, " holds no texts in section STRING"},
        {noStrings, " holds no texts in section STRING"},
        {large, " is larger than 16 MB and is not read"},
    };
    // The answer is empty for a usable file, and otherwise the path followed by the reason.
    for (const Case& c : cases)
        EXPECT_EQ(platform::WideToUtf8(CLanguage::FileProblem(W(c.path))), c.problem.empty() ? "" : c.path + c.problem);
    // Root can read a file whatever its mode, so the case is skipped there. The mode is put back
    // afterwards so that the file can be read again.
    if (geteuid() != 0) {
        ASSERT_EQ(0, chmod(main.c_str(), 0));
        EXPECT_EQ(platform::WideToUtf8(CLanguage::FileProblem(W(main))), main + " cannot be read: Permission denied");
        chmod(main.c_str(), 0644);
    }

    // Empties the notices left by earlier calls, so that the count below covers only what follows.
    TakeUserNotices();
    const std::wstring text = L"language file " + W(empty) + L" holds no texts";
    TellUser(text);
    TellUser(text);
    wchar_t buf[8];
    // Reading the oversized file through the INI layer adds that layer's own notice, which lands
    // in the same list after the one above.
    platform::GetProfileString(L"STRING", L"100", L"", buf, 8, W(large).c_str());
    const std::vector<std::wstring> told = TakeUserNotices();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], text);
    EXPECT_EQ(told[1], W(large) + L": not read, it is larger than 16 MB (" + std::to_wstring(platform::FileSize(large)) +
                           L" bytes); its defaults apply");
    // Taking the notices also removes them, so a second take finds none.
    EXPECT_TRUE(TakeUserNotices().empty());
    std::string log;
    // The log is checked only if its file can be read. Each search starts one character past the
    // last find, so a second copy of the line would be counted.
    if (platform::ReadWholeFile(platform::WideToUtf8(GetLogWriter()->GetCurrentFileName()), &log)) {
        size_t n = 0;
        for (size_t at = log.find("notice: " + platform::WideToUtf8(text)); at != std::string::npos;
             at = log.find("notice: " + platform::WideToUtf8(text), at + 1))
            ++n;
        EXPECT_EQ(n, 1u) << "logged once";
        EXPECT_NE(log.find("notice: " + large + ": not read"), std::string::npos);
    }
}

TEST_F(LanguageTest, CreatedOnceUnderConcurrency) {
    CLanguage::ReleaseInstance();
    // Sized before the threads start, so each writes its own slot and no lock is needed; the slots
    // are read only after the joins.
    std::vector<CLanguage*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = CLanguage::GetInstance(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

// Result-code texts through the shipped English file (build/bin/lang/english).
TEST(ErrorStrings, TextsOfTheShippedLanguageFile) {
    std::string file = platform::FolderOf(platform::ProcessPath()) + "lang/english";
    ASSERT_TRUE(platform::PathIsFile(file)) << file;
    CLanguage::ReleaseInstance();
    ASSERT_EQ(CLanguage::GetInstance()->LoadLangFile(platform::Utf8ToWide(file)), 1);
    // The common text for codes without one of their own; the codes in the loop below, negative
    // and large ones among them, all end there.
    std::wstring t10534 = CLanguage::GetInstance()->GetString(10534);
    ASSERT_FALSE(t10534.empty());
    for (int code : {0, 6, 200, -1, 27, 83})
        EXPECT_EQ(GETErrorString(code), t10534) << code;
    EXPECT_EQ(ErrorTextId(5), 10531);
    EXPECT_EQ(ErrorTextId(7), 10530);
    // Different codes may share one text id, so an id does not lead back to a single code.
    EXPECT_EQ(ErrorTextId(103), ErrorTextId(107));
    EXPECT_EQ(ErrorTextId(110), 31061);
    std::wstring lead = CLanguage::GetInstance()->GetString(10525);
    std::wstring t50007 = CLanguage::GetInstance()->GetString(50007);
    ASSERT_FALSE(lead.empty());
    ASSERT_FALSE(t50007.empty());
    // This form puts the lead-in text 10525 directly before the code's own text, with nothing
    // added between them.
    EXPECT_EQ(IDIRErrorString(101), lead + t50007);
    // Every id of the table has a text in the shipped file.
    for (int code = -1; code <= 111; ++code)
        EXPECT_FALSE(GETErrorString(code).empty()) << code;
    CLanguage::ReleaseInstance();
}

// The file has text 50007 but no 10525. The missing lead-in adds nothing, not even a space, and
// the code's text stands alone.
TEST(ErrorStrings, MissingLeadInGivesJustTheCodeText) {
    TempDir dir;
    std::string file = dir.file("lang");
    ASSERT_TRUE(platform::WriteWholeFile(file, "[STRING]\n50007=Send failed\n"));
    // Drops any file and cache an earlier test left in the singleton, so the lead-in cannot come
    // from there.
    CLanguage::ReleaseInstance();
    ASSERT_EQ(CLanguage::GetInstance()->LoadLangFile(platform::Utf8ToWide(file)), 1);
    EXPECT_EQ(IDIRErrorString(101), L"Send failed");
    CLanguage::ReleaseInstance();
}

}  // namespace
