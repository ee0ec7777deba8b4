// The four regional 0x8900 dialogs through real clicks and typing against the
// simulator: the exact bodies of the waybill query (ids split at ';', none
// typed: every record), the waybill set's note and its cleaned texts, the
// driver identity, the screen and roof-light texts (URL-encoded only with '+'
// or '%'), and the inputs that are refused with nothing sent.
#include "tests/termdesk_media/DialogFixture.h"

#include <QRadioButton>

#include "termdesk/dialogs/DlgHBDemoLight.h"
#include "termdesk/dialogs/DlgHBDriverIdentity.h"
#include "termdesk/dialogs/DlgHBElectronicWaybill.h"
#include "termdesk/dialogs/DlgHBExternalScreen.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

using namespace dlgtest;

namespace {

// Adds one check to the shared dialog fixture, for tests in which no click may lead to a request.
class Regional : public DialogTest {
protected:
    // Nothing reaches the simulator within the first pass and more.
    void ExpectNothingSent() {
        // The pumping gives a late request time to arrive; looking at once after the click would
        // pass even if one were on its way.
        roadtest::PumpTicks(1500);
        EXPECT_TRUE(Requests().empty());
        EXPECT_TRUE(rows.rows.empty());
    }
};

}  // namespace

// The first id travels as SCID and the rest as SCNOTE, with empty parts dropped: "12;34;;56" gives
// 12 and "34;56". An empty text gives SCID -1 and no SCNOTE key at all.
TEST_F(Regional, WaybillQuerySplitsTheIdsAndAnEmptyTextAsksForAll) {
    Open<CDlgHBElectronicWaybill>();
    Type(4361, L"12;34;;56");
    Send(4001, 1);
    Type(4361, L"");
    Send(4001, 2);
    auto texts = RequestTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("\"Command\":35072"), std::string::npos);
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"{\"SCID\":12,\"SCNOTE\":\"34;56\",\"SCRAPYARD\":1,\"SCTYPE\":193}\n",
                                                  "{\"SCID\":-1,\"SCRAPYARD\":1,\"SCTYPE\":193}\n"}));
    // Rows are read newest first, so after two queries index 1 is the first one. The row keeps the
    // text as typed, double ';' included, and not the cleaned list.
    EXPECT_EQ(Description(1), L"ID:12;34;;56;\r\n");
    EXPECT_EQ(Result(1), T(11011)) << "a query's row carries the answered text";
    EXPECT_EQ(Description(0), L"ID:;\r\n");
}

// The note holds only the hours of the two times, 8 and 17, then the two dates and the five texts,
// joined by commas. A comma inside a text is therefore removed, "A,B" becoming "AB", or it would
// shift the fields after it; the ';' of "North;ring" stays. The row still shows the minutes.
TEST_F(Regional, WaybillDeleteSendsHoursAndDatesAndTheCleanedTexts) {
    auto* dlg = Open<CDlgHBElectronicWaybill>();
    EXPECT_TRUE(IsDlgButtonChecked(dlg, 4374)) << "add is ticked at the start";
    SYSTEMTIME start, end;
    ASSERT_TRUE(GetDlgPickerDateTime(dlg, 4377, 4378, &start));
    ASSERT_TRUE(GetDlgPickerDateTime(dlg, 4379, 4380, &end));
    // The date and the space take the first eleven characters, so substr(11) leaves the time of
    // day.
    EXPECT_EQ(FormatSystemTime(start).substr(11), L"00:00:00");
    EXPECT_EQ(FormatSystemTime(end).substr(11), L"23:59:59");

    Type(4360, L"77");
    Click(4375);
    ASSERT_TRUE(SetDlgPickerDateTime(dlg, 4377, 4378, St(2020, 1, 2, 8, 30, 0)));
    ASSERT_TRUE(SetDlgPickerDateTime(dlg, 4379, 4380, St(2020, 1, 3, 17, 45, 0)));
    Type(4362, L"A,B");
    Type(4363, L"Pit 3");
    Type(4364, L"North;ring");
    Type(4365, L"C-9");
    Type(4366, L"Dam");
    Send(4000, 1);
    ASSERT_EQ(Bodies().size(), 1u);
    Json::Value body;
    ASSERT_TRUE(JsonParse(Bodies()[0].c_str(), &body));
    EXPECT_EQ(body["SCTYPE"].asInt(), 192);
    EXPECT_EQ(body["SCID"].asInt(), 77);
    EXPECT_EQ(body["SCOPER"].asInt(), 2);
    EXPECT_EQ(body["SCBUSINESS"].asInt(), 0);
    EXPECT_EQ(body["SCNOTE"].asString(), "8,17,2020-01-02,2020-01-03,AB,Pit 3,North;ring,C-9,Dam");
    EXPECT_EQ(Result(), T(11008));
    EXPECT_EQ(Description(), L"ID:77;\r\n操作类型:删除;\r\n开始时间:2020-01-02 08:30:00;\r\n结束时间:2020-01-03 17:45:00;\r\n"
                             L"工地名称:AB;\r\n卸区名称:Pit 3;\r\n路线描述:North;ring;\r\n核准证编号:C-9;\r\n工程名称:Dam;\r\n");
}

// All cases run on one dialog, so each sets both times, the id and the site anew. 2147483648 is
// one more than an int can hold; a focus of 0 means that the focus is not checked.
TEST_F(Regional, RefusedSetsSendNothing) {
    auto* dlg = Open<CDlgHBElectronicWaybill>();
    struct Case {
        const char* name;
        SYSTEMTIME start, end;
        const wchar_t* recordId;
        const wchar_t* site;
        std::wstring tip;
        int focus;
    } cases[] = {
        {"end equal to start", St(2020, 1, 2, 8, 0, 0), St(2020, 1, 2, 8, 0, 0), L"1", L"", T(12411), 0},
        {"end before start", St(2020, 1, 3, 8, 0, 0), St(2020, 1, 2, 8, 0, 0), L"1", L"", T(12411), 0},
        {"id beyond the int range", St(2020, 1, 2, 8, 0, 0), St(2020, 1, 3, 8, 0, 0), L"2147483648", L"",
         L"ID" + T(12702) + L"0~2147483647", 4360},
        {"id with a letter", St(2020, 1, 2, 8, 0, 0), St(2020, 1, 3, 8, 0, 0), L"12x", L"", L"ID" + T(12702) + L"0~2147483647",
         4360},
        {"text GBK lacks", St(2020, 1, 2, 8, 0, 0), St(2020, 1, 3, 8, 0, 0), L"1", L"site 한", L"工地名称" + T(12703),
         4362},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, since the comparison below expects this case's tip and no other.
        TipLog().texts.clear();
        ASSERT_TRUE(SetDlgPickerDateTime(dlg, 4377, 4378, c.start));
        ASSERT_TRUE(SetDlgPickerDateTime(dlg, 4379, 4380, c.end));
        Type(4360, c.recordId);
        Type(4362, c.site);
        Click(4000);
        EXPECT_EQ(TipLog().texts, std::vector<std::wstring>{c.tip});
        if (c.focus) {
            EXPECT_EQ(QApplication::focusWidget(), DlgItem(dlg, c.focus));
        }
    }
    ExpectNothingSent();
}

// An id part that is no number is sent as 0 instead of being dropped: "9;x;4" gives SCID 9 and the
// note "0;4".
TEST_F(Regional, DriverIdentitySetAndQuery) {
    auto* dlg = Open<CDlgHBDriverIdentity>();
    Type(4360, L"5");
    Click(4376);
    Type(4364, L"U,1");
    Type(4365, L"Li Lei");
    Type(4366, L"f,e");
    Send(4000, 1);
    Type(4361, L"9;x;4");
    Send(4001, 2);
    EXPECT_EQ(Bodies(), (std::vector<std::string>{
                            "{\"SCBUSINESS\":0,\"SCID\":5,\"SCNOTE\":\"U1,Li Lei,fe\",\"SCOPER\":3,\"SCRAPYARD\":1,\"SCTYPE\":196}\n",
                            "{\"SCID\":9,\"SCNOTE\":\"0;4\",\"SCRAPYARD\":1,\"SCTYPE\":197}\n"}));
    EXPECT_EQ(Description(1), L"ID:5;\r\n操作类型:清空;\r\n用户ID:U1;\r\n用户名称:Li Lei;\r\n特征码:fe;\r\n");
    EXPECT_EQ(Description(0), L"ID:9;x;4;\r\n");
    EXPECT_TRUE(DlgItem(dlg, 4360)->isEnabled());
}

// One '+' or '%' makes the whole text URL-encoded, so the space in "50% off" turns into '+', while
// the space in "plain text" stays a space.
TEST_F(Regional, ScreenAndRoofLightTextsAreEncodedOnlyWithPlusOrPercent) {
    struct Case {
        bool light;
        const wchar_t* text;
        std::string note;
    } cases[] = {
        {true, L"50% off", "50%25+off"},
        {true, L"a+b", "a%2Bb"},
        {true, L"plain text", "plain text"},
        {false, L"line one\nline two", "line one\nline two"},
    };
    // Counts on over all the dialogs opened below, because the simulator keeps the requests of the
    // earlier ones.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        if (c.light) Open<CDlgHBDemoLight>();
        else Open<CDlgHBExternalScreen>();
        Type(4360, c.text);
        Send(4000, ++sent);
        Json::Value body;
        ASSERT_TRUE(JsonParse(Bodies().back().c_str(), &body));
        EXPECT_EQ(body["SCTYPE"].asInt(), c.light ? 199 : 194);
        EXPECT_EQ(body["SCRAPYARD"].asInt(), 1);
        EXPECT_EQ(body["SCNOTE"].asString(), c.note);
        // The row shows the text as typed, even where the body carries the encoded form.
        EXPECT_EQ(Description(), std::wstring(c.light ? L"顶灯信息:" : L"车外屏信息项内容:") + c.text + L";\r\n");
    }
    // The GBK bytes of Chinese text go out as they are.
    Open<CDlgHBDemoLight>();
    Type(4360, L"顶灯");
    Send(4000, ++sent);
    EXPECT_EQ(Bodies().back(), JsonWrite(BuildRegionalTextParam(RegionalTextKind::RoofLight, L"顶灯")));
    EXPECT_NE(Bodies().back().find(WideToGbkString(L"顶灯")), std::string::npos);

    TipLog().texts.clear();
    Type(4360, L"smile 한");
    Click(4000);
    EXPECT_EQ(TipLog().texts, std::vector<std::wstring>{L"顶灯信息" + T(12703)});
    roadtest::PumpTicks(1500);
    // Five texts have gone out by now, so the refusal is proved by an unchanged count and not by
    // an empty request list.
    EXPECT_EQ(Requests().size(), sent);
}

TEST_F(Regional, TheTextStopsAt512Characters) {
    Open<CDlgHBExternalScreen>();
    Type(4360, std::wstring(520, L'x'));
    EXPECT_EQ(GetDlgItemText(dialog.get(), 4360).size(), 512u);
}
