// The area query through its controls against the simulator: the answer's rows
// and text (also an answer far beyond the reply record's 1,024 bytes), deleting
// selected rows by kind in order and only on the terminal that listed them,
// the refusal without a deletable selection, and delete-all in its order after
// a confirmation.
#include "AreaDialogFixture.h"

#include "termdesk/controls/XListCtrl.h"
#include "termdesk/dialogs/DlgQueryAreaInfo.h"

using namespace areatest;

namespace {
class QueryArea : public AreaDialogs {
protected:
    void Answer(const std::string& body) {
        fleetsim::HttpScript s;
        s.body = body;
        sim.SetHttp(s);
    }
    static void ClickRow(CXListCtrl* list, int row, Qt::KeyboardModifiers mods = {}) {
        list->scrollTo(list->model()->index(row, 0));
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, r.center());
    }
    // Runs the query and waits for its row.
    void Query(CDlgQueryAreaInfo* dlg) {
        const size_t before = rows.rows.size();
        RunAndWait(dlg, 4000, before + 1);
    }
    std::vector<std::wstring> Column(CXListCtrl* list, int column) {
        std::vector<std::wstring> out;
        for (int r = 0; r < list->GetItemCount(); ++r) out.push_back(list->GetItemText(r, column));
        return out;
    }
};
}  // namespace

TEST_F(QueryArea, AnswerRowsTextAndSelectedDeletionOnTheAnsweringTerminal) {
    // Kind 129 is no kind (its low seven bits would read as a circle).
    Answer("{\"Item\":[{\"ID\":1,\"Type\":1},{\"ID\":2,\"Type\":3},{\"ID\":9,\"Type\":129},{\"ID\":40,\"Type\":4}],"
           "\"result\":0}");
    auto dlg = Open<CDlgQueryAreaInfo>();
    Query(dlg.get());
    auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, 0x86FE);
    CXListCtrl* list = dlg->List();
    EXPECT_EQ(Column(list, 0), (std::vector<std::wstring>{L"1", L"2", L"3", L"4"}));
    EXPECT_EQ(Column(list, 1), (std::vector<std::wstring>{L"1", L"2", L"9", L"40"}));
    EXPECT_EQ(Column(list, 2), (std::vector<std::wstring>{L"圆形", L"多边形", L"", L"线路"}));
    EXPECT_EQ(rows.rows[0][3], T(11011));
    EXPECT_EQ(Param(), L"数量:4;ID1:1,Type1:1;ID2:2,Type2:3;ID3:9,Type3:129;ID4:40,Type4:4");

    // The tree now ticks another terminal: the rows were listed by D000007,
    // so the deletion goes there alone.
    tree.devices = {"D000008"};
    Answer("{\"result\":0}");
    ClickRow(list, 0);
    ClickRow(list, 2, Qt::ControlModifier);
    ClickRow(list, 3, Qt::ControlModifier);
    RunAndWait(dlg.get(), 4001, 3);
    ASSERT_FALSE(Tips().empty());
    EXPECT_EQ(Tips().back().flags, 1u);
    EXPECT_EQ(Tips().back().text, L"是否删除选中的 2 个区域?\r\n  圆形: 1个\r\n  线路: 1个");
    sent = SentCommands();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].command, 0x8601);
    EXPECT_EQ(sent[1].dev, "D000007");
    EXPECT_EQ(sent[1].body, "{\"Count\":1,\"Item\":[{\"ID\":1}]}\n");
    EXPECT_EQ(sent[2].command, 0x8607);
    EXPECT_EQ(sent[2].dev, "D000007");
    EXPECT_EQ(sent[2].body, "{\"Count\":1,\"Item\":[{\"ID\":40}]}\n");
    EXPECT_EQ(rows.rows[0][3], T(11008));
    std::vector<std::wstring> texts{rows.rows[1][4], rows.rows[0][4]};
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"删除指定区域,类型=圆形,ID=1", L"删除指定区域,类型=线路,ID=40"}));

    // A query after the deletion asks the tree's terminal again, without parameters.
    Answer("{\"Item\":[{\"ID\":5,\"Type\":2}],\"result\":0}");
    Query(dlg.get());
    sent = SentCommands();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].command, 0x86FE);
    EXPECT_EQ(sent[3].dev, "D000008");
    EXPECT_EQ(sent[3].body, sent[0].body);
    EXPECT_EQ(Column(list, 2), (std::vector<std::wstring>{L"矩形"}));
}

TEST_F(QueryArea, NothingDeletableSelectedOrDeclinedSendsNothing) {
    // An answer that does not parse lists nothing and counts 0.
    Answer("{\"Item\":[{\"ID\":1,");
    auto dlg = Open<CDlgQueryAreaInfo>();
    Query(dlg.get());
    EXPECT_EQ(dlg->List()->GetItemCount(), 0);
    EXPECT_EQ(Param(), L"数量:0");

    Answer("{\"Item\":[{\"ID\":1,\"Type\":1},{\"ID\":9,\"Type\":9}],\"result\":0}");
    Query(dlg.get());
    Tips().clear();
    Click(dlg.get(), 4001);  // no selection
    ClickRow(dlg->List(), 1);  // a kind that cannot be deleted
    Click(dlg.get(), 4001);
    ASSERT_EQ(Tips().size(), 2u);
    EXPECT_EQ(Tips()[0].text, L"请先选择需要删除的区域!");
    EXPECT_EQ(Tips()[1].text, L"请先选择需要删除的区域!");
    TipAnswer() = 2;
    ClickRow(dlg->List(), 0);
    Click(dlg.get(), 4001);
    Click(dlg.get(), 4002);
    ASSERT_EQ(Tips().size(), 4u);
    EXPECT_EQ(Tips()[3].text, L"是否删除所有的区域?");
    roadtest::PumpTicks(2000);
    EXPECT_EQ(SentCommands().size(), 2u);
}

TEST_F(QueryArea, DeleteAllSendsTheFourKindsInOrder) {
    auto dlg = Open<CDlgQueryAreaInfo>();
    RunAndWait(dlg.get(), 4002, 4);
    const auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 4u);
    const int commands[] = {0x8601, 0x8603, 0x8605, 0x8607};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].command, commands[i]);
        EXPECT_EQ(sent[i].body, "{\"Count\":0}\n");
    }
    std::vector<std::wstring> texts;
    for (auto it = rows.rows.rbegin(); it != rows.rows.rend(); ++it) texts.push_back((*it)[4]);
    std::sort(texts.begin(), texts.end());
    std::vector<std::wstring> expected;
    for (const wchar_t* kind : {L"圆形", L"矩形", L"多边形", L"线路"}) expected.push_back(std::wstring(L"删除全部区域,类型=") + kind);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected);
}

TEST_F(QueryArea, LongAnswerArrivesWholeAndDeletesInBatchesByKind) {
    std::string body = "{\"Item\":[";
    for (int i = 1; i <= 150; ++i) body += "{\"ID\":" + std::to_string(1000 + i) + ",\"Type\":1},";
    body += "{\"ID\":7,\"Type\":4},{\"ID\":8,\"Type\":4}],\"result\":0}";
    ASSERT_GT(body.size(), 3000u);
    Answer(body);
    auto dlg = Open<CDlgQueryAreaInfo>();
    Query(dlg.get());
    CXListCtrl* list = dlg->List();
    ASSERT_EQ(list->GetItemCount(), 152);
    EXPECT_EQ(list->GetItemText(151, 1), L"8");
    EXPECT_EQ(Param().rfind(L"数量:152;", 0), 0u);

    Answer("{\"result\":0}");
    list->setFocus();
    ClickRow(list, 0);
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(list->GetSelectedCount(), 152);
    RunAndWait(dlg.get(), 4001, 4);
    const auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 4u);
    const struct {
        int command, count, first;
    } expected[] = {{0x8601, 100, 1001}, {0x8601, 50, 1101}, {0x8607, 2, 7}};
    for (size_t i = 0; i < 3; ++i) {
        Json::Value b;
        ASSERT_TRUE(JsonParse(sent[i + 1].body.c_str(), &b));
        EXPECT_EQ(sent[i + 1].command, expected[i].command) << i;
        EXPECT_EQ(b["Count"].asInt(), expected[i].count) << i;
        EXPECT_EQ(b["Item"][0]["ID"].asInt(), expected[i].first) << i;
    }
}
