// The talk-request queue under the test clock, its list-view rows, the export
// captions and the device-control stub.
#include "basekit/model/DevCtrlMgr.h"
#include "basekit/model/ExportData.h"
#include "RegistryFixture.h"

namespace regtest {
namespace {

class TalkTest : public RegistryTest {
protected:
    CRequestTalkbackMgr* Q() { return CRequestTalkbackMgr::GetInstance(); }
    // Now = 2026-06-15 12:00:00 plus `s` seconds.
    void At(int s) { SetNow(2026, 6, 15, 12, s / 60, s % 60); }
    std::wstring Cell(int row, int column, int capacity = 128) {
        std::vector<wchar_t> buffer(static_cast<size_t>(capacity) + 1, L'#');
        LVITEMW item;
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = capacity;
        buffer[0] = L'\0';
        Q()->Getdispinfo(item);
        return std::wstring(buffer.data());
    }
    std::vector<int> Rows() {
        std::vector<int> ids;
        for (int row = 0;; ++row) {
            CRequestInfo r;
            if (!Q()->CopyRequest(row, r)) break;
            ids.push_back(r.m_nDevID);
        }
        return ids;
    }
};

TEST_F(TalkTest, WaitingNewestFirstTimeOutAndReturn) {
    modelsettings::SetConfigItem(158, 30);
    At(0);
    Q()->InsertRequest(1, 0, 0);
    At(1);
    Q()->InsertRequest(2, 0, 0);
    At(2);
    Q()->InsertRequest(3, 0, 0);
    EXPECT_EQ(Rows(), std::vector<int>({3, 2, 1}));
    Q()->InsertRequest(1, 0, 0);  // already waiting: keeps its place, counts twice
    EXPECT_EQ(Rows(), std::vector<int>({3, 2, 1}));
    EXPECT_EQ(Q()->FindRequestFromDevID(1)->m_nRequestCount, 2);
    EXPECT_EQ(Q()->GetAllCount(), 3);

    At(31);  // request 3 is 29 s old, 2 is 30 s, 1 was renewed at 2 s
    Q()->ExecRequestTimeOut(1000);
    EXPECT_EQ(Q()->GetRequestCount(), 2);
    EXPECT_EQ(Q()->GetTimeOutCount(), 1);
    EXPECT_EQ(Rows(), std::vector<int>({3, 1, 2}));
    EXPECT_EQ(Q()->FindRequestFromIndex(2)->m_nDevID, 2);  // row w: the newest timed-out
    EXPECT_EQ(Q()->FindRequestFromIndex(3), nullptr);
    EXPECT_EQ(Q()->FindRequestFromIndex(-1), nullptr);

    Q()->GetWavPlayCount() = 4;
    Q()->InsertRequest(2, 0, 0);  // back to the front of the waiting list
    EXPECT_EQ(Q()->GetWavPlayCount(), 0);
    EXPECT_EQ(Q()->GetTimeOutCount(), 0);
    EXPECT_EQ(Rows(), std::vector<int>({2, 3, 1}));
    EXPECT_EQ(Q()->FindRequestFromDevID(2)->m_nTimeOut, 0);

    Q()->DeleteRequest(1);
    EXPECT_EQ(Rows(), std::vector<int>({2, 1}));
    EXPECT_EQ(Q()->FindRequestFromDevID(3), nullptr);
    Q()->DeleteRequest(7);  // no such row
    EXPECT_EQ(Q()->GetAllCount(), 2);
    Q()->Clear();
    EXPECT_EQ(Q()->GetAllCount(), 0);
    EXPECT_EQ(Q()->GetRequestCount(), 0);
}

TEST_F(TalkTest, AnswerTimeZeroSwitchesThePassOff) {
    modelsettings::SetConfigItem(158, 0);
    At(0);
    Q()->InsertRequest(1, 0, 0);
    At(3000);
    Q()->ExecRequestTimeOut(1000);
    EXPECT_EQ(Q()->GetTimeOutCount(), 0);
}

TEST_F(TalkTest, PassStopsWithinItsBudgetAndResumesLater) {
    modelsettings::SetConfigItem(158, 30);
    At(0);
    for (int id = 1; id <= 1000; ++id) Q()->InsertRequest(id, 0, 0);
    At(60);
    platform::testclock::SetScale(1e6);  // one real microsecond is a second of ticks
    Q()->ExecRequestTimeOut(1);
    const int moved = Q()->GetTimeOutCount();
    EXPECT_LT(moved, 1000);
    platform::testclock::SetScale(1e-6);
    Q()->ExecRequestTimeOut(100000);
    EXPECT_EQ(Q()->GetTimeOutCount(), 1000);
}

TEST_F(TalkTest, ListViewRows) {
    Lists l;
    l.Vehicle(1, "BUS-7", 0, {{70, "DEV70"}});
    MergeNormal(l);
    modelsettings::SetConfigItem(158, 60);
    At(0);
    Q()->InsertRequest(70, 0, 0);
    Q()->InsertRequest(99, 0, 0);  // a device nobody owns
    At(5);
    Q()->InsertRequest(70, 0, 0);
    At(15);
    // Row 0: device 99 (newest); row 1: device 70, asked twice, last at 5 s.
    EXPECT_EQ(Cell(1, 0), L"2");
    EXPECT_EQ(Cell(1, 1), L"BUS-7(DEV70)");
    EXPECT_EQ(Cell(0, 1), L"");
    EXPECT_EQ(Cell(1, 3), L"2");
    EXPECT_EQ(Cell(1, 4), L"2026-06-15 12:00:05");
    EXPECT_EQ(Cell(1, 5), L"Waiting for an answer, 50 s left");
    EXPECT_EQ(Cell(1, 6), L"");
    EXPECT_EQ(Cell(1, 7), L"Warning");
    EXPECT_EQ(Cell(1, 1, 4), L"BUS");  // cut to the buffer, terminated
    EXPECT_EQ(Cell(5, 0), L"");        // no such row: nothing written

    At(70);
    Q()->ExecRequestTimeOut(1000);
    EXPECT_EQ(Cell(1, 5), L"Not answered");
    EXPECT_EQ(Cell(1, 7), L"Offline");
    Q()->InsertRequest(99, 3, 0);  // a request value: the request text
    EXPECT_EQ(Cell(0, 5), L"Talk request");
    EXPECT_EQ(Cell(0, 7), L"Warning");

    LVITEMW noText;  // without the text mask nothing happens
    wchar_t buffer[8] = L"keep";
    noText.pszText = buffer;
    noText.cchTextMax = 8;
    Q()->Getdispinfo(noText);
    EXPECT_STREQ(buffer, L"keep");
}

std::wstring g_tipText;
std::wstring g_tipCaption;
unsigned g_tipFlags = 99;
int TipFake(const wchar_t* text, const wchar_t* caption, unsigned flags) {
    g_tipText = text;
    g_tipCaption = caption;
    g_tipFlags = flags;
    return 1;
}

TEST_F(TalkTest, ExportCaptionsTipAndDeviceControl) {
    CExportData data;
    EXPECT_EQ(data.GetExcelLang(100), L"");
    EXPECT_EQ(data.GetExcelLang(101), L"Save as");
    EXPECT_EQ(data.GetExcelLang(103), L"Exported to ");
    EXPECT_EQ(data.GetExcelLang(105), L"Excel files (*.xls)");
    EXPECT_EQ(data.GetExcelLang(106), L"");
    for (int id = 101; id <= 105; ++id) EXPECT_FALSE(data.GetExcelLang(id).empty()) << id;
    // The exporter asks through its base class.
    CExportDataBase& base = data;
    EXPECT_EQ(base.GetExcelLang(static_cast<enumExcelLangusge>(102)), L"No spreadsheet driver was found.");
    CExportData copy(data);
    EXPECT_EQ(copy.GetExcelLang(104), L"The existing file cannot be replaced.");

    EXPECT_EQ(data.ShowMessageTip(L"done"), 2);  // no host tip registered: Cancel
    SetShowMsgTipCB(&TipFake, nullptr);
    EXPECT_EQ(data.ShowMessageTip(L"done"), 1);
    EXPECT_EQ(g_tipText, L"done");
    EXPECT_EQ(g_tipCaption, L"");
    EXPECT_EQ(g_tipFlags, 0u);
    SetShowMsgTipCB(nullptr, nullptr);

    CDevCtrlMgr* ctrl = CDevCtrlMgr::GetInstance();
    EXPECT_EQ(ctrl->StopWork(), 0);
    EXPECT_EQ(ctrl->StartWork(), 0);
    EXPECT_EQ(ctrl->StartWork(), 0);
    EXPECT_EQ(ctrl->StopWork(), 0);
}

}  // namespace
}  // namespace regtest
