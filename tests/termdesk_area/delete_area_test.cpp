// Area deletion through its controls against the simulator: the exact body of a
// typed list with blanks and duplicates, batches of 100 per target, the kind's
// command and texts, delete-all only after the operator agreed, and id lists
// with non-numbers refused with the piece named.
#include "AreaDialogFixture.h"

#include "termdesk/dialogs/DlgDeleteArea.h"

using namespace areatest;

namespace {
class DeleteArea : public AreaDialogs {
protected:
    // The kind decides which command the dialog sends: in these tests 4 gives 0x8601, 6 gives
    // 0x8605 and 7 gives 0x8607. It is set before a test reads a text or presses a button, since
    // both depend on it.
    std::unique_ptr<CDlgDeleteArea> OpenKind(int kind) {
        auto dlg = Open<CDlgDeleteArea>();
        dlg->SetAreaKind(kind);
        return dlg;
    }
};
}  // namespace

TEST_F(DeleteArea, TypedListSendsOneSortedBodyWithDuplicates) {
    auto dlg = OpenKind(4);
    EXPECT_EQ(GetDlgItemText(dlg.get(), 4021), L"0");
    EXPECT_EQ(cmdform::GetItemText(dlg.get(), 4019), T(12804));
    EXPECT_EQ(cmdform::GetItemText(dlg.get(), 4024), T(12001));
    // The blank piece between the commas is dropped and the repeated 3 is kept, so three ids go
    // out in ascending order: 3, 3, 5.
    Type(dlg.get(), 4021, "5,3,,3");
    RunAndWait(dlg.get(), 3031, 1);
    const auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, 34305);
    EXPECT_EQ(sent[0].body, "{\"Count\":3,\"Item\":[{\"ID\":3},{\"ID\":3},{\"ID\":5}]}\n");
    EXPECT_EQ(Param(), T(12001) + L":3,3,5;\r\n");
}

TEST_F(DeleteArea, TwoHundredFiftyIdsGoInThreePacketsPerTarget) {
    tree.devices = {"D000007", "D000008"};
    auto dlg = OpenKind(6);
    QString text;
    // The ids are typed from 250 down to 1, so the first-id checks below hold only if the whole
    // list is sorted before it is cut into batches.
    for (int id = 250; id >= 1; --id) text += QString::number(id) + (id > 1 ? "," : "");
    Type(dlg.get(), 4021, text);
    // Two terminals times three packets (100 + 100 + 50 ids) make six rows to wait for.
    RunAndWait(dlg.get(), 3031, 6);
    const auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 6u);
    const int counts[] = {100, 100, 50};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].command, 0x8605);
        EXPECT_EQ(sent[i].dev, i < 3 ? "D000007" : "D000008");
        Json::Value body;
        ASSERT_TRUE(JsonParse(sent[i].body.c_str(), &body));
        EXPECT_EQ(body["Count"].asInt(), counts[i % 3]) << i;
        EXPECT_EQ(body["Item"].size(), size_t(counts[i % 3])) << i;
        // Packet i = 4 is the second one for D000008: 4 % 3 = 1, so it starts at id 101.
        EXPECT_EQ(body["Item"][0]["ID"].asInt(), int(i % 3) * 100 + 1) << i;
    }
    // The row of each second packet lists the 101st to the 200th id.
    std::wstring second;
    for (int id = 101; id <= 200; ++id) second += (id > 101 ? L"," : L"") + std::to_wstring(id);
    int seconds = 0;
    // Matching rows are counted wherever they stand, so the check doesn't depend on row order; one
    // per terminal gives 2.
    for (const auto& row : rows.rows) seconds += row[4] == T(12001) + L":" + second + L";\r\n";
    EXPECT_EQ(seconds, 2);
}

TEST_F(DeleteArea, RoutesKindAndDeleteAllAfterAConfirmation) {
    auto dlg = OpenKind(7);
    EXPECT_EQ(dlg->DeleteMessage(), 0x8607);
    EXPECT_EQ(cmdform::GetItemText(dlg.get(), 4019), T(12805));
    EXPECT_EQ(cmdform::GetItemText(dlg.get(), 4024), T(12000));

    Click(dlg.get(), 4019);
    EXPECT_FALSE(Item(dlg.get(), 4021)->isEnabled());
    // Declined: nothing goes out.
    TipAnswer() = 2;
    Click(dlg.get(), 3031);
    ASSERT_EQ(Tips().size(), 1u);
    EXPECT_EQ(Tips()[0].flags, 1u);
    EXPECT_EQ(Tips()[0].text, T(12875));
    // Events run for a while first, so that a command sent by mistake would have time to show up.
    roadtest::PumpTicks(2000);
    EXPECT_TRUE(SentCommands().empty());

    TipAnswer() = 1;
    RunAndWait(dlg.get(), 3031, 1);
    const auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, 34311);
    EXPECT_EQ(sent[0].body, "{\"Count\":0}\n");
    EXPECT_EQ(Param(), T(12805));
    EXPECT_FALSE(Item(dlg.get(), 4021)->isEnabled());  // still ticked after the run

    Click(dlg.get(), 4019);
    EXPECT_TRUE(Item(dlg.get(), 4021)->isEnabled());
}

TEST_F(DeleteArea, ListsWithNonNumbersOrNoIdAreRefused) {
    auto dlg = OpenKind(5);
    // The tip quotes the first bad piece without its surrounding blanks, and one bad piece stops
    // the whole list: in "1, 2x ,3" neither 1 nor 3 is sent. With no piece at all, nothing is
    // quoted.
    const struct {
        const char* text;
        std::wstring tip;
    } cases[] = {
        {"abc", T(12001) + L" \"abc\"" + T(12703)},
        {"1, 2x ,3", T(12001) + L" \"2x\"" + T(12703)},
        {"7,-4", T(12001) + L" \"-4\"" + T(12703)},
        {" , ,", T(12001) + T(12703)},
        {"", T(12001) + T(12703)},
    };
    for (const auto& c : cases) {
        Tips().clear();
        Type(dlg.get(), 4021, c.text);
        Click(dlg.get(), 3031);
        ASSERT_EQ(Tips().size(), 1u) << c.text;
        EXPECT_EQ(Tips()[0].text, c.tip) << c.text;
    }
    // One wait after the loop covers all five refusals.
    roadtest::PumpTicks(2000);
    EXPECT_TRUE(SentCommands().empty());
    EXPECT_TRUE(rows.rows.empty());
}
