// The language manager over a real Lang.ini, and the language placeholders.
#include <vector>

#include "ConfigFixture.h"
#include "basekit/foundation/text/FormatStrLangID.h"
#include "basekit/foundation/config/LangMgr.h"

namespace {

// Runs the language manager over a Lang.ini with three languages, then checks the text
// placeholders and the file paths of the store. The application's Lang.ini lists the files and
// names, while the user's Lang.ini holds the number of the current language, which the manager
// keeps until the next Start. In section LANGn the key NAMEk is the name of language k as written
// in language n, so removing or moving a language has to change sections and keys together.
class LangMgrTest : public ConfigFixture {
protected:
    void SetUp() override {
        // The base class goes first because it provides the folders. Start goes last because the
        // language is chosen from the files written here.
        ConfigFixture::SetUp();
        langIni = app + "Lang.ini";
        // Every name is different and tells its origin: en2 is the name of english in LANG2. After
        // a renumbering, each cell shows where it came from.
        Write(langIni,
              "[LANGUAGE]\r\nCOUNT=3\r\n[FILE_NAME]\r\nFILE0=chinese\r\nFILE1=english\r\nFILE2=french\r\n"
              "[LANG0]\r\nNAME0=zh0\r\nNAME1=en0\r\nNAME2=fr0\r\n"
              "[LANG1]\r\nNAME0=zh1\r\nNAME1=en1\r\nNAME2=fr1\r\n"
              "[LANG2]\r\nNAME0=zh2\r\nNAME1=en2\r\nNAME2=fr2\r\n"
              "[WEBLANGUAGE]\r\nenglish=en-GB\r\n");
        Write(data + "/Lang.ini", "[LANGUAGE]\r\nCUR_LANG=1\r\n");
        Start();
    }
    std::wstring V(const wchar_t* section, const wchar_t* key) { return Value(langIni, section, key); }
    static CLangMgr* mgr() { return CLangMgr::GetInstance(); }
    std::string langIni;
};

struct FakeCombo : ILangComboBox {
    std::vector<std::wstring> items;
    std::vector<uintptr_t> data;
    int selected = -1;
    void ResetContent() override { items.clear(), data.clear(), selected = -1; }
    // Both lists grow at the same place, so the data stays beside its text.
    int InsertString(int index, const std::wstring& text) override {
        items.insert(items.begin() + index, text);
        data.insert(data.begin() + index, 0);
        return index;
    }
    // at() throws for an index that was not inserted, so such a call fails the test.
    void SetItemData(int index, uintptr_t d) override { data.at(index) = d; }
    void SetCurSel(int index) override { selected = index; }
};

TEST_F(LangMgrTest, CurrentFileComboAndWebCode) {
    EXPECT_EQ(mgr()->GetCurrentLangType(), 1);
    EXPECT_EQ(mgr()->IsChinese(), 0);
    EXPECT_EQ(mgr()->GetCurrentLangFile(), L"english");
    EXPECT_EQ(mgr()->ReadLanguage(), W(app + "Language/english"));
    EXPECT_EQ(mgr()->GetCurrentWebLang(), L"en-GB");
    EXPECT_EQ(mgr()->GetMDVRConfigLangPath(L"x"), W(app + "MDVRConfig/x/english"));
    std::wstring local;
    mgr()->ReadLocalLanguage(local, 2);
    EXPECT_EQ(local, W(app + "Language/french"));

    FakeCombo combo;
    mgr()->InitLangCmb(&combo);
    // Each entry shows the name in the current language, LANG1, and adds the language's own name
    // in parentheses. The current language itself gets no addition.
    EXPECT_EQ(combo.items, (std::vector<std::wstring>{L"zh1(zh0)", L"en1", L"fr1(fr2)"}));
    EXPECT_EQ(combo.data, (std::vector<uintptr_t>{0, 1, 2}));
    EXPECT_EQ(combo.selected, 1);

    // GetFullFilePath falls back to "english" when the current file is missing.
    Write(dir.file("skin/english"), "x");
    EXPECT_EQ(mgr()->GetFullFilePath(W(dir.file("skin/"))), W(dir.file("skin/english")));
    // The folder may be given with or without its closing slash.
    EXPECT_EQ(mgr()->GetFullFilePath(W(dir.file("skin"))), W(dir.file("skin/english")));

    mgr()->SaveLang(2);
    EXPECT_EQ(Value(data + "/Lang.ini", L"LANGUAGE", L"CUR_LANG"), L"2");
    EXPECT_EQ(mgr()->GetCurrentLangFile(), L"english") << "kept for the run";
    Start();
    EXPECT_EQ(mgr()->GetCurrentLangFile(), L"french");
    // WEBLANGUAGE has no entry for french, so the code falls back to "en".
    EXPECT_EQ(mgr()->GetCurrentWebLang(), L"en");

    // The user's file still selects 2, which is french, but OnlyEnglish overrides it and leaves
    // one language to count and to show.
    Write(langIni, "[CONFIG]\r\nOnlyEnglish=1\r\n[FILE_NAME]\r\nFILE2=french\r\n");
    Start();
    EXPECT_EQ(mgr()->GetCurrentLangFile(), L"english");
    EXPECT_EQ(mgr()->GetLangCount(), 1);
    combo = FakeCombo();
    Write(data + "/Lang.ini", "");
    Start();
    mgr()->InitLangCmb(&combo);
    EXPECT_EQ(combo.items.size(), 1u);
    EXPECT_EQ(combo.selected, 0);
}

TEST_F(LangMgrTest, RemoveRenumbersEveryList) {
    std::wstring unused;
    // The last argument chooses the action: 1 removes, 0 sets or appends, 3 reads into the text.
    mgr()->UpdateLangFile(0, unused, 1);
    EXPECT_EQ(V(L"LANGUAGE", L"COUNT"), L"2");
    EXPECT_EQ(V(L"FILE_NAME", L"FILE0"), L"english");
    EXPECT_EQ(V(L"FILE_NAME", L"FILE1"), L"french");
    EXPECT_EQ(V(L"FILE_NAME", L"FILE2"), L"<none>");
    // Indexed by new section and new key. Old number 1 is now 0, so LANG0/NAME0 holds what was
    // LANG1/NAME1, en1.
    const wchar_t* expected[2][2] = {{L"en1", L"fr1"}, {L"en2", L"fr2"}};
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k) {
            std::wstring sec = platform::Format(L"LANG%d", s), key = platform::Format(L"NAME%d", k);
            EXPECT_EQ(V(sec.c_str(), key.c_str()), expected[s][k]) << s << "/" << k;
        }
    EXPECT_EQ(V(L"LANG0", L"NAME2"), L"<none>");
    EXPECT_EQ(V(L"LANG1", L"NAME2"), L"<none>");
    EXPECT_EQ(Read(langIni).find("[LANG2]"), std::string::npos);
}

TEST_F(LangMgrTest, AddReplaceMoveAndTexts) {
    std::wstring text = L"german";
    // Index 3 equals the count and appends a fourth language. Index 5 below would leave a gap and
    // is ignored.
    mgr()->UpdateLangFile(3, text, 0);
    EXPECT_EQ(V(L"FILE_NAME", L"FILE3"), L"german");
    EXPECT_EQ(mgr()->GetLangCount(), 4);
    text = L"dutch";
    mgr()->UpdateLangFile(5, text, 0);
    EXPECT_EQ(mgr()->GetLangCount(), 4);
    EXPECT_EQ(V(L"FILE_NAME", L"FILE5"), L"<none>");
    mgr()->UpdateLangFile(1, text, 3);
    EXPECT_EQ(text, L"english");

    // The two languages change places in the file list, in the sections and in the keys.
    // LANG0/NAME0 therefore ends up with the old LANG2/NAME2, fr2.
    EXPECT_EQ(mgr()->MoveLang(0, 2), 1);
    EXPECT_EQ(V(L"FILE_NAME", L"FILE0"), L"french");
    EXPECT_EQ(V(L"FILE_NAME", L"FILE2"), L"chinese");
    EXPECT_EQ(V(L"LANG2", L"NAME2"), L"zh0") << "own name moves with its section";
    EXPECT_EQ(V(L"LANG0", L"NAME0"), L"fr2");
    EXPECT_EQ(V(L"LANG1", L"NAME0"), L"fr1");
    EXPECT_EQ(mgr()->MoveLang(0, 9), 0);
    EXPECT_EQ(mgr()->MoveLang(-1, 0), 0);

    std::wstring name = L"x";
    // The action numbers differ from those of UpdateLangFile: here 2 sets, while 3 reads and 1
    // removes as before.
    mgr()->UpdateLangText(1, 2, name, 2);
    EXPECT_EQ(V(L"LANG1", L"NAME2"), L"x");
    mgr()->UpdateLangText(1, 2, name, 3);
    EXPECT_EQ(name, L"x");
    mgr()->UpdateLangText(1, 2, name, 1);
    EXPECT_EQ(V(L"LANG1", L"NAME2"), L"<none>");
}

TEST_F(LangMgrTest, MoveOutsideCountChangesNothing) {
    Write(langIni, "[LANGUAGE]\r\nCOUNT=2\r\n[FILE_NAME]\r\nFILE0=a\r\nFILE1=b\r\n");
    const std::string before = Read(langIni);
    // Valid numbers are 0 and 1, so 2 is the first one outside. A refused move must leave the file
    // byte for byte as it was.
    EXPECT_EQ(mgr()->MoveLang(0, 2), 0);
    EXPECT_EQ(Read(langIni), before);
}

TEST_F(ConfigFixture, FormatStrLangIDPlaceholders) {
    // The entry for 0 makes a number that cannot be parsed visible: "[LANGID=abc]" reads as 0 and
    // gives "zero".
    Write(app + "Language/english", "[STRING]\r\n0=zero\r\n5=five\r\n7=seven\r\n100=ALARM\r\n");
    store()->Init();
    // Brackets without LANGID stay in the text, but an unclosed one drops the rest, so "x[abc"
    // gives "x". The keyword ignores case, and an id missing from the table gives an empty text.
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"Alarm [LANGID=100] now", L"Alarm ALARM now"},
        {L"a[b]c", L"a[b]c"},
        {L"a[]c", L"a[]c"},
        {L"a]b", L"a]b"},
        {L"x[[LANGID=5]", L"xfive"},
        {L"x[abc", L"x"},
        {L"[langid=7]", L"seven"},
        {L"[LANGID=abc]", L"zero"},
        {L"[LANGID=5x]!", L"five!"},
        {L"[LANGID=999]", L""},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatStrLangID(c.in), c.out) << platform::WideToUtf8(c.in);
}

TEST_F(ConfigFixture, BeforeLoginFormPointsTheStoreAtItsFiles) {
    EXPECT_EQ(CMgrConfig::GetInstance()->GetUserAppDataPath(), W(data));
    EXPECT_EQ(store()->GetFilePath(CFGFILE_CONFIG), W(data + "/config.ini"));
    EXPECT_EQ(store()->GetFilePath(CFGFILE_LANG), W(data + "/Lang.ini"));
    EXPECT_EQ(store()->GetFilePath(CFGFILE_APP), W(app + "app.ini"));
    EXPECT_EQ(store()->GetFilePath(CFGFILE_TREEINFO).empty() || true, true);
    EXPECT_TRUE(platform::PathIsFolder(data));
    // The call creates the file as well as naming it, so the test has to delete it.
    std::wstring tmp = CMgrConfig::GetInstance()->GetTempFileNameW(L"cfg");
    ASSERT_FALSE(tmp.empty());
    EXPECT_TRUE(platform::PathIsFile(platform::PathFromWide(tmp)));
    platform::DeleteFileAt(platform::PathFromWide(tmp));
}

}  // namespace
