// The selection of administrative regions over a real app.db and user.db: enabling
// by language, the stored "%d," text, districts, list rows and the tree's states.
#include "DbFixture.h"
#include "basekit/model/AdministrativeRegion.h"
#include "platform/ui/TreeCtrl.h"

using namespace dbtest;

namespace {
CAdministrativeRegion* ar() { return CAdministrativeRegion::GetInstance(); }
// The selection calls take 0 for the whole country, a province or a city through the same
// argument, so the IDs of provinces and cities in the test data must not overlap.
constexpr int kP1 = 100001, kP2 = 100002;
}  // namespace

class RegionSelectionTest : public DbFixture {
protected:
    void PrepareFiles() override {
        WriteFile(app + "Language/chinese", "[STRING]\n");
        WriteFile(app + "Language/English", "[STRING]\n");
        WriteFile(app + "Lang.ini", "[LANGUAGE]\nCOUNT=2\n[FILE_NAME]\nFILE0=chinese\nFILE1=English\n");
        // CUR_LANG is an index into the FILE entries above: 0 is chinese, 1 is English. The
        // virtual Lang() lets a derived fixture change it without repeating the data.
        WriteFile(data + "/Lang.ini", "[LANGUAGE]\nCUR_LANG=" + std::to_string(Lang()) + "\n");
        Sql s(app + "app.db", true);
        // Province 100001 has cities 5 (districts 500, 501) and 7 (district 700); province 100002
        // has city 9 (district 900). The counts in the tests follow from these four districts.
        // Only 500 has a position.
        ASSERT_EQ(0, s.Exec(std::string(kRegionTables) +
                         "INSERT INTO AdminRegion_Province VALUES (100001, 'p1', 'P1', 'p1t'), (100002, 'p2', 'P2', 'p2t');"
                         "INSERT INTO AdminRegion_City VALUES (5, 100001, 'c5', 'C5', 'ct'), (7, 100001, 'c7', 'C7', "
                         "'ct'), (9, 100002, 'c9', 'C9', 'ct');"
                         "INSERT INTO AdminRegion_District VALUES (500, 5, 'd500', 'D500', 'dt', 'm', 'M500', 'mt'),"
                         " (501, 5, 'd501', 'D501', 'dt', 'm', 'M', 'mt'), (700, 7, 'd700', 'D700', 'dt', 'm', 'M', "
                         "'mt'), (900, 9, 'd900', 'D900', 'dt', 'm', 'M', 'mt');"
                         "INSERT INTO AdminRegion_JWD VALUES (500, 113930000, 22550000);"));
    }
    void SetUp() override {
        DbFixture::SetUp();
        // The region object is a singleton, so a selection left by an earlier test would otherwise
        // still be in it.
        ar()->Reset();
        Login();
    }
    void TearDown() override {
        ar()->Reset();
        DbFixture::TearDown();
    }
    virtual int Lang() const { return 0; }
    std::string Stored() { return Sql(UserDb()).One("SELECT SelID FROM AdminRegion_Sel;"); }
    // Call it after the login, which creates the table, and before Init(), which reads the
    // selection. The text goes into the SQL unescaped, so it may hold digits and commas but no
    // quote.
    void Store(const std::string& text) {
        Sql(UserDb()).Exec("INSERT INTO AdminRegion_Sel VALUES (1, '" + text + "');");
    }
};

TEST_F(RegionSelectionTest, StoredSelectionGivesDistrictsAscending) {
    // Unsorted and with 7 twice on purpose: the result must still be the districts 500, 501 and
    // 700, each once and ascending.
    Store("7,5,7,");
    ar()->Init();
    ASSERT_EQ(1, ar()->IsEnable());
    EXPECT_EQ(1, ar()->IsSelCity(5));
    EXPECT_EQ(1, ar()->IsSelCity(7));
    ASSERT_EQ(3, ar()->GetSelIDCount());
    EXPECT_EQ(500, ar()->GetAreaIDFromSelID(0));
    EXPECT_EQ(700, ar()->GetAreaIDFromSelID(2));
    EXPECT_EQ(-1, ar()->GetAreaIDFromSelID(3));
    EXPECT_EQ(-1, ar()->GetAreaIDFromSelID(-1));
    // The list view's cells, cut to the buffer.
    wchar_t buffer[8] = L"keep";
    LVITEMW item;
    item.mask = LVIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 8;
    // A buffer of 8 holds 7 characters and the terminator, so 113930000 becomes "1139300" and
    // 22550000 becomes "2255000". Column 4 has no content and must empty the buffer.
    const std::pair<int, std::wstring> cells[] = {{0, L"500"}, {1, L"d500"}, {2, L"1139300"}, {3, L"2255000"}, {4, L""}};
    for (const auto& [column, want] : cells) {
        item.iSubItem = column;
        ar()->Getdispinfo(item);
        EXPECT_EQ(want, buffer) << column;
    }
    item.iItem = 3;  // no district at that row: untouched
    std::wcscpy(buffer, L"keep");
    ar()->Getdispinfo(item);
    EXPECT_EQ(std::wstring(L"keep"), buffer);
    EXPECT_EQ(L"d700", ar()->GetName(700));
    EXPECT_EQ(L"", ar()->GetName(12345));
}

TEST_F(RegionSelectionTest, AllThenOneProvinceRemovedIsStoredWithCommas) {
    ar()->Init();
    ar()->AddSelCityID(0);
    EXPECT_EQ("5,7,9,", Stored());
    ar()->DelSelCityID(kP1);
    EXPECT_EQ("9,", Stored());
    ar()->AddSelCityID(7);
    EXPECT_EQ("7,9,", Stored());
    // These calls return a number of districts, and cities 7 and 9 chosen through AddSelCityID do
    // not count in it. Province 2 gives 1 (900), removing 0 gives 0, adding 0 gives 4, and taking
    // out city 5 with 500 and 501 leaves 2.
    EXPECT_EQ(1, ar()->AddSelID(kP2));
    EXPECT_EQ(0, ar()->DelSelID(0));
    EXPECT_EQ(4, ar()->AddSelID(0));
    EXPECT_EQ(2, ar()->DelSelID(5));
}

TEST_F(RegionSelectionTest, TreeStatesFollowTheSelectedCities) {
    Store("7,");
    ar()->Init();
    std::vector<RegionTreeItem> tree;
    ar()->InitTreeCtrlItem(tree);
    // The order is root, province 1, its cities 5 and 7, province 2, city 9, and parent is an
    // index into this vector. State 0 means nothing selected, 2 partly and 3 wholly selected.
    ASSERT_EQ(6u, tree.size());
    EXPECT_EQ(L"CHINA", tree[0].text);
    EXPECT_EQ(2, tree[0].stateImage);
    EXPECT_EQ(kP1, tree[1].data);
    EXPECT_EQ(2, tree[1].stateImage) << "first city unselected, second selected";
    EXPECT_EQ(0, tree[2].stateImage);
    EXPECT_EQ(3, tree[3].stateImage);
    EXPECT_EQ(1, tree[3].parent);
    EXPECT_EQ(0, tree[4].stateImage) << "province 2: none";
    ar()->AddSelCityID(0);
    // The same vector is passed again: the call refills it rather than appending, otherwise
    // tree[0] would still show the old state.
    ar()->InitTreeCtrlItem(tree);
    EXPECT_EQ(3, tree[0].stateImage);
    ar()->DelSelCityID(0);
    ar()->InitTreeCtrlItem(tree);
    EXPECT_EQ(0, tree[0].stateImage);
}

TEST_F(RegionSelectionTest, TreeControlGetsRegionsChecksAndExpandedRoot) {
    Store("7,9,");
    ar()->Init();
    platform::ui::TreeCtrl tree;
    tree.SetCheckBoxes(true);
    // An item already in the control shows that filling it keeps what is there and adds the root
    // behind it.
    platform::ui::TreeItem earlier = tree.InsertItem(L"earlier", 0, 0);
    ar()->InitTreeCtrlItem(tree);
    // The root goes last at the top level; province 1 is partly selected (5 no, 7
    // yes), province 2 wholly (its one city 9), so the root is partly selected.
    EXPECT_EQ(tree.Dump(),
              L"earlier [0/0] data=0 state=1\n"
              L"CHINA [0/0] data=0 state=3\n"
              L"  p1 [0/0] data=100001 state=3\n"
              L"    c5 [0/0] data=5 state=1\n"
              L"    c7 [0/0] data=7 state=2\n"
              L"  p2 [0/0] data=100002 state=2\n"
              L"    c9 [0/0] data=9 state=2\n");
    platform::ui::TreeItem root = tree.GetNextSiblingItem(earlier);
    EXPECT_TRUE(tree.IsExpanded(root));
    EXPECT_FALSE(tree.IsExpanded(tree.GetChildItem(root))) << "only the root is expanded";
    // What the control draws: Qt's check states of the items.
    platform::ui::TreeItem p1 = tree.GetChildItem(root);
    platform::ui::TreeItem p2 = tree.GetNextSiblingItem(p1);
    EXPECT_EQ(root->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(p1->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(p2->checkState(0), Qt::Checked);
    EXPECT_EQ(tree.GetChildItem(p1)->checkState(0), Qt::Unchecked);

    // Everything selected checks the root; a tree without check boxes shows no box
    // for what is not selected.
    ar()->DelSelCityID(0);
    // Leaves province 2 wholly and province 1 not at all selected, so the root is partly selected:
    // state 3. An unselected item has state 0 in a tree without check boxes, where the other tree
    // gives 1.
    ar()->AddSelCityID(kP2);
    platform::ui::TreeCtrl plain;
    ar()->InitTreeCtrlItem(plain);
    platform::ui::TreeItem plainRoot = plain.GetRootItem();
    EXPECT_EQ(plain.GetItemStateImage(plainRoot), 3);
    EXPECT_EQ(plain.GetItemStateImage(plain.GetChildItem(plainRoot)), 0) << "province 1: none selected";
    ar()->AddSelCityID(0);
    // Unlike the vector, the control is not cleared: a second root is added after the first, which
    // is why the check looks at the sibling following root.
    ar()->InitTreeCtrlItem(tree);
    EXPECT_EQ(tree.GetItemStateImage(tree.GetNextSiblingItem(root)), 2) << "all selected";
}

class RegionEnglishTest : public RegionSelectionTest {
protected:
    int Lang() const override { return 1; }
};

TEST_F(RegionEnglishTest, EnglishNeedsItem136) {
    Store("5,");
    // With the item at 0 the stored "5," is ignored and the count is 0. The second Init() with the
    // item at 1 finds districts 500 and 501, so the disabled run did not erase the selection.
    CConfigLumaraINI::GetInstance()->UpdateIniInt(136, 0);
    ar()->Init();
    EXPECT_EQ(0, ar()->IsEnable());
    EXPECT_EQ(0, ar()->GetSelIDCount());
    CConfigLumaraINI::GetInstance()->UpdateIniInt(136, 1);
    ar()->Init();
    EXPECT_EQ(1, ar()->IsEnable());
    EXPECT_EQ(2, ar()->GetSelIDCount());
    // The configuration object is a singleton shared with other tests, so the item is put back to
    // 0.
    CConfigLumaraINI::GetInstance()->UpdateIniInt(136, 0);
}
