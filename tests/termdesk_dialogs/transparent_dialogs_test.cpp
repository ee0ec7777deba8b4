// The transparent setting dialogs and the two control dialogs through the real
// hubwire against the simulator, in a command window that runs transparent
// requests: the wire bytes of each body over UDP 2/46 and TCP 2/83, replies
// into the edits and the answer box, rows and their results, refused input,
// silence, the host-state callback, and the paced road's request texts.
#include "../termdesk_frame/ManageFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QDateEdit>
#include <QTimeEdit>

#include <memory>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/text/ErrorString.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/frame/HostRegistry.h"
#include "termdesk/dialogs/DlgCarCtrl.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/DlgOilAndElec.h"
#include "termdesk/dialogs/DlgParamJt808.h"
#include "termdesk/dialogs/DlgQueryAudioVideo.h"
#include "termdesk/dialogs/DlgQueryDeviceAttr.h"
#include "termdesk/dialogs/DlgSetupOtherCtrl.h"
#include "termdesk/dialogs/DlgXjCarCtrl.h"

using namespace managetest;
using fleetsim::Is;
using fleetsim::Transport;

namespace {
// Clicks the buttons of real dialogs and checks three ends: the bytes the simulator logged, the
// result rows, and the texts shown in edits and tips. A test opens a dialog on the fixture's
// window, target source and row sink, scripts the simulator's reply, clicks, then decodes the
// logged requests. The reply must be scripted before the click, since the transparent tests check
// results as soon as the click returns; the paced requests are pumped for instead. The simulator's
// log and the rows grow through a test, so later checks count from earlier requests, and the
// newest row is row 0.
struct Devices : CTargetSource {
    std::vector<std::string> devices{"D000007"};
    std::vector<std::string> GetCheckedDevices() override { return devices; }
};

// Static because the callback is a plain function and ignores its user pointer. SetUp empties it,
// so states don't carry over between tests.
std::vector<int>& HostStates() {
    static std::vector<int> states;
    return states;
}
void OnHostState(void*, int* state) { HostStates().push_back(*state); }

std::wstring V(const char* dev) { return GetVehicleNameByDev(dev); }

// A 4-byte length in host order, then a data area of 1024 bytes padded with zeros. The data must
// not be longer than that area. The copy is skipped for empty data, whose pointer may be null.
Bytes Record(const Bytes& data) {
    Bytes r(1028, 0);
    int32_t n = int32_t(data.size());
    std::memcpy(r.data(), &n, 4);
    if (!data.empty()) std::memcpy(r.data() + 4, data.data(), data.size());
    return r;
}

// Adds a known language table, the host-state callback and a window with targets and rows to the
// base fixture, along with helpers that script replies and decode requests.
class Dialogs : public Manage {
protected:
    void SetUp() override {
        Manage::SetUp();
        HostStates().clear();
        const std::string path = dir.filePath("dialogs.ini").toStdString();
        std::ofstream out(path);
        // Fixed words let the tests compare row texts exactly: a set row reads Done and a query
        // row reads Answered.
        out << "[STRING]\n11004=Set failed\n11008=Done\n11011=Answered\n11012=Failed\n13312=Query failed\n"
               "13421=Vehicle\n";
        out.close();
        TD_LoadLanguageFile(QString::fromStdString(path).toStdWString().c_str());
        // Static so that its address stays valid after SetUp returns, for as long as the callback
        // is registered.
        static int user;
        SetHostStateCallback(&OnHostState, &user);
    }
    void TearDown() override {
        // Removed before the base is torn down, so nothing that happens there is recorded.
        SetHostStateCallback(nullptr, nullptr);
        Manage::TearDown();
    }
    template <class D>
    std::unique_ptr<D> Open() {
        auto dlg = std::make_unique<D>();
        // The window becomes the Qt parent while the unique_ptr keeps ownership. The pointer is a
        // local of the test and dies before the fixture's window, which takes the dialog off the
        // parent's list and avoids a second delete.
        dlg->setParent(&window);
        dlg->CreateDialog();
        dlg->AttachTreeAndList(&tree, &rows);
        return dlg;
    }
    void Answer(const Bytes& data, int sub = 46) {
        fleetsim::MngScript s;
        s.payload = Record(data);
        // The TCP record is longer, 2052 bytes instead of 1028. The length word stays in front and
        // the added bytes are zero.
        if (sub == 83) s.payload.resize(2052, 0);
        sim.SetMng(s, sub);
    }
    // A missing button ends only this helper, not the calling test, because an ASSERT returns from
    // the function it stands in.
    static void Click(QWidget* dialog, int id) {
        auto* b = qobject_cast<QAbstractButton*>(DlgItem(dialog, id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }
    // (kind, request data) of each distinct request.
    std::vector<std::pair<uint32_t, Bytes>> Sent(int sub = 46) {
        std::vector<std::pair<uint32_t, Bytes>> out;
        // UDP requests may be repeated, so they are counted once each; the TCP ones are taken from
        // the log as they are.
        auto list = sub == 46 ? Distinct(2, 46) : sim.Log().Select(Is(Transport::Tcp, 2, 83));
        for (auto& r : list) {
            const uint8_t* p = r.payload();
            uint32_t kind, length;
            // The kind is at byte 32 of the payload, the data length at 36 and the data from 40.
            // The copy is capped at 1024 bytes, whatever the length says.
            std::memcpy(&kind, p + 32, 4);
            std::memcpy(&length, p + 36, 4);
            out.push_back({kind, Bytes(p + 40, p + 40 + std::min<uint32_t>(length, 1024))});
        }
        return out;
    }
    // The checked access throws for a row that was never added, so the test fails instead of
    // reading outside the list.
    std::wstring Row(int i, int column) { return rows.rows.at(size_t(i)).at(size_t(column)); }

    Window window;
    Devices tree;
    roadtest::RowSink rows;
};
}  // namespace

TEST_F(Dialogs, ParameterSetGoesOverUdpOrTcpByLevel) {
    auto dlg = Open<CDlgParamJt808>();
    CheckDlgButton(dlg.get(), 4354, true);
    SetDlgItemText(dlg.get(), 4365, L"120");
    // An empty reply is enough for a set request to count as done.
    Answer({});
    Click(dlg.get(), 3031);
    // One item: id 0x55, width 4, value 120 = 0x78.
    const Bytes body = {0x01, 0x00, 0x00, 0x00, 0x55, 0x04, 0x00, 0x00, 0x00, 0x78};
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 1u);
    EXPECT_EQ(sent[0].second, body);
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(Row(0, 3), L"Done");
    EXPECT_EQ(Row(0, 6), L"Online");
    // The callback reports 1 and then 0 for the run, and the dialog is enabled again afterwards.
    EXPECT_EQ(HostStates(), (std::vector<int>{1, 0}));
    EXPECT_TRUE(dlg->isEnabled());

    // At this level the same click takes the TCP request. Kind and body have to stay the same as
    // over UDP.
    SetLevel(6);
    Answer({}, 83);
    Click(dlg.get(), 3031);
    auto tcp = Sent(83);
    ASSERT_EQ(tcp.size(), 1u);
    EXPECT_EQ(tcp[0].first, 1u);
    EXPECT_EQ(tcp[0].second, body);
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(Row(0, 6), L"Online");
    EXPECT_TRUE(LiveBackToBase());
}

TEST_F(Dialogs, ParameterQueryFillsTheEditsAndAnOverrunStaysInside) {
    auto dlg = Open<CDlgParamJt808>();
    CheckDlgButton(dlg.get(), 4356, true);
    CheckDlgButton(dlg.get(), 4375, true);
    // The collision word's two bytes each with its top bit set.
    Answer({0x02, 0x00, 0x00, 0x00, 0x57, 0x04, 0x00, 0x00, 0x0E, 0x10, 0x00, 0x00, 0x00, 0x5D, 0x02, 0x8A, 0x99});
    Click(dlg.get(), 4212);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 0u);
    // A query carries the count and the ids of the checked rows, without widths or values.
    EXPECT_EQ(sent[0].second, (Bytes{0x02, 0x00, 0x00, 0x00, 0x57, 0x00, 0x00, 0x00, 0x5D}));
    EXPECT_EQ(GetDlgItemText(dlg.get(), 4367), L"3600");
    // The word 0x8A99 is split over two edits: the low byte 0x99 = 153 goes here and the high byte
    // 0x8A = 138 into 4378. With their top bits set, signed bytes would show as negative numbers.
    EXPECT_EQ(GetDlgItemText(dlg.get(), 4376), L"153");
    EXPECT_EQ(GetDlgItemText(dlg.get(), 4378), L"138");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(Row(0, 6), L"Online");

    // A length word of 2,000; unknown items skipped by their length, then an
    // item of 0x0057 whose 255 bytes would run past the 1,024 data bytes.
    Bytes record(1028, 0);
    // Written by hand because Record always stores the true length. The reader has to limit 2000
    // to the 1024 bytes that are there.
    int32_t n = 2000;
    std::memcpy(record.data(), &n, 4);
    uint8_t* data = record.data() + 4;
    // Six items: one that is known, four with an unknown id, and one that overruns.
    data[0] = 6;
    // Id 0x56 with two bytes, 0x012C = 300. It fills bytes 1 to 7, so the next item starts at 8.
    const Bytes first = {0x00, 0x00, 0x00, 0x56, 0x02, 0x01, 0x2C};
    std::memcpy(data + 1, first.data(), first.size());
    int at = 8;
    // Starting at 8, three items of 260 bytes lead to 788 and one of 205 to 993. The value of the
    // last item would then run from 998 to 1253.
    for (int length : {255, 255, 255, 200}) {
        data[at + 3] = 0x99, data[at + 4] = uint8_t(length);
        at += 5 + length;
    }
    ASSERT_EQ(at, 993);
    data[at + 3] = 0x57, data[at + 4] = 255;
    // A reader that took this item anyway would replace the 3600 in its edit, which is how an
    // overrun would show.
    data[at + 5] = '7';
    fleetsim::MngScript s;
    s.payload = record;
    sim.SetMng(s, 46);
    CheckDlgButton(dlg.get(), 4355, true);
    Click(dlg.get(), 4212);
    EXPECT_EQ(GetDlgItemText(dlg.get(), 4366), L"300");
    EXPECT_EQ(GetDlgItemText(dlg.get(), 4367), L"3600") << "the overrunning item is not read";
    EXPECT_EQ(Row(0, 6), L"Online");
    EXPECT_TRUE(LiveBackToBase());
}

TEST_F(Dialogs, RefusedNumbersAndNoBoxSendNothing) {
    auto dlg = Open<CDlgParamJt808>();
    struct Case {
        int box, edit;
        const wchar_t* value;
        std::wstring tip;
    } cases[] = {
        {4375, 4378, L"80", L"碰撞加速度参数错误,范围0~79"},
        {4371, 4372, L"70000", L"超速报警预警差值参数错误,范围-32768~65535"},
        {4349, 4360, L"4294967296", L"报警屏蔽字参数错误,范围-2147483648~4294967295"},
        {4375, 4376, L"256", L"碰撞报警参数-碰撞时间参数错误,范围0~255"},
    };
    for (const Case& c : cases) {
        // Boxes from the row before are cleared, so only the field under test can cause a refusal.
        for (int i = 0; i < kParamRowCount; ++i) CheckDlgButton(dlg.get(), ParamRows()[i].boxId, false);
        // Both edits belong to box 4375. Without this reset the 80 from the first row would still
        // be out of range in the last one, which tests the other edit.
        SetDlgItemText(dlg.get(), 4376, L"25");
        SetDlgItemText(dlg.get(), 4378, L"10");
        CheckDlgButton(dlg.get(), c.box, true);
        SetDlgItemText(dlg.get(), c.edit, c.value);
        Tips().clear();
        Click(dlg.get(), 3031);
        EXPECT_EQ(TipTexts(), std::vector<std::wstring>{c.tip}) << c.edit;
    }
    for (int i = 0; i < kParamRowCount; ++i) CheckDlgButton(dlg.get(), ParamRows()[i].boxId, false);
    Tips().clear();
    // Two targets show that the check comes before the loop over devices; otherwise there would be
    // two messages.
    tree.devices = {"D000007", "D000008"};
    Click(dlg.get(), 3031);
    EXPECT_EQ(TipTexts().size(), 1u) << "no box: one message, not one per target";
    // Covers all the clicks so far: a refusal comes before any request, row or host state.
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(rows.rows.empty());
    EXPECT_TRUE(HostStates().empty());
    // A negative 4-byte value goes out as its two's complement.
    CheckDlgButton(dlg.get(), 4349, true);
    SetDlgItemText(dlg.get(), 4360, L"-1");
    tree.devices = {"D000007"};
    Answer({});
    Click(dlg.get(), 3031);
    ASSERT_EQ(Sent().size(), 1u);
    // -1 lies inside the range this field accepts and goes out as four FF bytes.
    EXPECT_EQ(Sent()[0].second, (Bytes{0x01, 0x00, 0x00, 0x00, 0x50, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Dialogs, SilenceGives22AndTheNextTargetIsServed) {
    fleetsim::MngScript silent;
    silent.mode = fleetsim::MngScript::Mode::Silent;
    sim.SetMng(silent, 46);
    auto dlg = Open<CDlgXjCarCtrl>();
    tree.devices = {"D000007", "D000008"};
    uint32_t start = platform::GetTickCount();
    Click(dlg.get(), 3031);
    // The targets are served one after the other and each waits out its own timeout, so the total
    // is at least twice that time.
    EXPECT_GE(platform::GetTickCount() - start, 2 * CTransparentPath::kTimeoutMs);
    ASSERT_EQ(rows.rows.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Row(i, 6), L"Warning");
        EXPECT_NE(Row(i, 3).find(IDIRErrorString(22)), std::wstring::npos) << Row(i, 3);
    }
    // Repeats of an unanswered request count once, which leaves one request for each target.
    EXPECT_EQ(Distinct(2, 46).size(), 2u);
    // One pair for the whole run, not one for each target.
    EXPECT_EQ(HostStates(), (std::vector<int>{1, 0}));
    EXPECT_TRUE(LiveBackToBase());
}

TEST_F(Dialogs, RestrictionAndOilBodiesAndAnswers) {
    auto xj = Open<CDlgXjCarCtrl>();
    struct Case {
        Bytes reply;
        std::wstring state;
    } cases[] = {
        {{0x00, 0x01, 0x8F, 0x00}, L"Online"},
        {{0x00, 0x01, 0x8F, 0x01}, L"Warning"},
        {{0x00, 0x01, 0x8F, 0x00, 0x00}, L"Warning"},
    };
    // Selects lifting the restriction, which the request carries as the single byte 2.
    CheckDlgButton(xj.get(), 4374, false);
    CheckDlgButton(xj.get(), 4375, true);
    for (const Case& c : cases) {
        Answer(c.reply);
        Click(xj.get(), 3031);
        EXPECT_EQ(Row(0, 6), c.state) << c.reply.size();
        EXPECT_EQ(Row(0, 4), L"解除车辆管制");
    }
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, 0x8F00u);
    EXPECT_EQ(sent[0].second, Bytes{0x02});
    // Rows are newest first, so row 1 of the three is the second case, the reply whose last byte
    // is 1.
    EXPECT_NE(Row(1, 3).find(IDIRErrorString(6)), std::wstring::npos);

    auto oil = Open<CDlgOilAndElec>();
    // The type group frames the radios, the time group the label and the pickers.
    auto* types = dynamic_cast<CXGroupBox*>(DlgItem(oil.get(), 4366));
    auto* times = dynamic_cast<CXGroupBox*>(DlgItem(oil.get(), 4367));
    ASSERT_TRUE(types && times);
    EXPECT_EQ(types->Text(), QString("类型"));
    EXPECT_EQ(times->Text(), QString("时间"));
    for (int id : {4363, 4364, 4365}) EXPECT_EQ(DlgItem(oil.get(), id)->parentWidget(), types) << id;
    for (int id : {4235, 4362, 4361}) EXPECT_EQ(DlgItem(oil.get(), id)->parentWidget(), times) << id;
    EXPECT_EQ(qobject_cast<QLabel*>(DlgItem(oil.get(), 4235))->text(), QString("有效时间"));
    CheckDlgButton(oil.get(), 4365, true);
    SYSTEMTIME t{};
    t.wYear = 2024, t.wMonth = 5, t.wDay = 6, t.wHour = 7, t.wMinute = 8, t.wSecond = 9;
    // A fixed time makes the body independent of the clock.
    ASSERT_TRUE(SetDlgPickerDateTime(oil.get(), 4362, 4361, t));
    Answer({0x01});  // not examined
    Click(oil.get(), 4000);
    sent = Sent();
    // The log still holds the three restriction requests, so the oil request is at index 3.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].first, 0xA006u);
    EXPECT_EQ(sent[3].second, (Bytes{0x55, 0x24, 0x05, 0x06, 0x07, 0x08, 0x09}));
    EXPECT_EQ(Row(0, 6), L"Online");
    EXPECT_EQ(Row(0, 4), L"类型:立即断开;\r\n有效时间:2024-05-06 07:08:09;\r\n");
    EXPECT_TRUE(oil->isEnabled());
    tree.devices.clear();
    Tips().clear();
    Click(oil.get(), 4000);
    EXPECT_EQ(TipTexts(), std::vector<std::wstring>{L"无设备,获取失败"});
}

TEST_F(Dialogs, AttributeAnswersByLayoutAndFailures) {
    Bytes a = {0x00, 0x81, 'M', 'K', 'R', '0', '1'};
    // Type, manufacturer and model fill the first 27 bytes, and the id field extends them to 34.
    // Ten ICCID bytes and six for versions and modules make 50, and the IMEI brings it to 65.
    a.resize(27, 0);
    std::memcpy(&a[7], "MODEL-X", 7);
    a.resize(34, 0);
    std::memcpy(&a[27], "ID7", 3);
    for (uint8_t b : {0x89, 0x86, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}) a.push_back(b);
    for (uint8_t b : {uint8_t(1), uint8_t('H'), uint8_t(1), uint8_t('F'), uint8_t(0x03), uint8_t(0x21)}) a.push_back(b);
    Bytes withImei = a;
    for (char c : std::string("860000000000001")) withImei.push_back(uint8_t(c));
    ASSERT_EQ(withImei.size(), 65u);

    CConfigLumaraINI* config = CConfigLumaraINI::GetInstance();
    // If the update fails, the configuration is initialized and the update tried once more. With
    // the setting at 1, the answer text below must include the IMEI line.
    if (!config->UpdateIniInt(CFGID_XinJiang, 1)) {
        config->Init();
        ASSERT_EQ(config->UpdateIniInt(CFGID_XinJiang, 1), 1);
    }
    auto dlg = Open<CDlgQueryDeviceAttr>();
    tree.devices = {"D000007", "D000008"};
    Answer(withImei);
    Click(dlg.get(), 4000);
    // Put back before the next ASSERT, so a failure there can't leave the setting on for other
    // tests.
    config->UpdateIniInt(CFGID_XinJiang, 0);
    ASSERT_EQ(rows.rows.size(), 2u);
    const std::wstring text = GetDlgItemText(dlg.get(), 4368);
    EXPECT_EQ(text.find(L"Vehicle: " + V("D000007") + L"\n终端类型: 适用客运车辆,"), 0u) << QString::fromStdWString(text).toStdString();
    EXPECT_NE(text.find(L"终端 SIM 卡ICCID: 89860123456789ABCDEF\n"), std::wstring::npos);
    // The box lists devices in the order they were asked, while the rows are newest first. The box
    // also reads back plain line feeds where the row keeps CR LF.
    EXPECT_NE(text.find(L"\n终端IMEI: 860000000000001\n\n\nVehicle: " + V("D000008")), std::wstring::npos)
        << QString::fromStdWString(text).toStdString();
    EXPECT_EQ(Row(0, 6), L"Online");
    EXPECT_NE(Row(0, 4).find(L"Vehicle: " + V("D000008") + L"\r\n"), std::wstring::npos) << "the row carries its answer";
    EXPECT_EQ(Row(0, 3), L"Answered") << "query rows use the query text";
    // The attribute query sends its kind with no data.
    for (auto& s : Sent()) EXPECT_EQ(s, (std::pair<uint32_t, Bytes>{0x8107, {}}));

    // 40 bytes are fewer than the 48 the shorter layout needs even with empty versions, so no
    // layout fits.
    Answer(Bytes(40, 0));
    tree.devices = {"D000007"};
    Click(dlg.get(), 4000);
    // The comparison covers the whole box, so the two answers from the query before must be gone.
    EXPECT_EQ(GetDlgItemText(dlg.get(), 4368), L"Vehicle: " + V("D000007") + L"\nFailed!!!");
    EXPECT_EQ(Row(0, 6), L"Warning");
    EXPECT_NE(Row(0, 3).find(IDIRErrorString(22)), std::wstring::npos);
}

TEST_F(Dialogs, AudioVideoBlocksPerDeviceAndWrongLengths) {
    auto dlg = Open<CDlgQueryAudioVideo>();
    tree.devices = {"D000007", "D000008"};
    Answer({0x13, 0x01, 0x00, 0x01, 0x01, 0x40, 0x01, 0x62, 0x04, 0x08});
    Click(dlg.get(), 4000);
    ASSERT_EQ(rows.rows.size(), 2u);
    const std::wstring text = GetDlgItemText(dlg.get(), 4368);
    // Four line feeds: one ends the block itself and three are the separator.
    const size_t second = text.find(L"\n\n\n\nVehicle: " + V("D000008") + L"\n");
    ASSERT_NE(second, std::wstring::npos) << "blocks joined by the separator after the block's own line end";
    EXPECT_EQ(text.find(L"Vehicle: " + V("D000007") + L"\n"), 0u);
    EXPECT_NE(text.find(L": AAC "), std::wstring::npos);
    EXPECT_NE(text.find(L": 320\n"), std::wstring::npos);
    EXPECT_NE(text.find(L": H.264 "), std::wstring::npos);
    EXPECT_NE(Row(1, 4).find(V("D000007")), std::wstring::npos);
    EXPECT_NE(Row(0, 4).find(V("D000008")), std::wstring::npos);
    // One byte less and one more than the ten of a good answer.
    for (size_t size : {9u, 11u}) {
        Answer(Bytes(size, 1));
        tree.devices = {"D000007"};
        Click(dlg.get(), 4000);
        EXPECT_EQ(Row(0, 6), L"Warning") << size;
        EXPECT_EQ(GetDlgItemText(dlg.get(), 4368), L"Vehicle: " + V("D000007") + L"\nFailed!!!");
    }
}

TEST_F(Dialogs, ControlDialogsTakeThePacedRoad) {
    auto other = Open<CDlgSetupOtherCtrl>();
    auto car = Open<CDlgCarCtrl>();
    sim.SetHttpFor("D000007", [] {
        fleetsim::HttpScript s;
        s.body = "{\"result\":0}";
        return s;
    }());
    Click(other.get(), 3031);
    // The paced reply arrives later, so events are pumped until the row appears. Waiting here also
    // fixes the order of the requests and rows checked below.
    ASSERT_TRUE(roadtest::PumpUntil([&] { return rows.rows.size() == 1; }, 10000));
    auto list = qobject_cast<QComboBox*>(DlgItem(car.get(), 4207));
    ASSERT_NE(list, nullptr);
    list->setCurrentIndex(1);
    // The reply may be replaced only now that the first request has its row; earlier, the error
    // could have gone to the first dialog.
    sim.SetHttpFor("D000007", [] {
        fleetsim::HttpScript s;
        s.body = "{\"Error\":7}";
        return s;
    }());
    Click(car.get(), 3031);
    ASSERT_TRUE(roadtest::PumpUntil([&] { return rows.rows.size() == 2; }, 10000));
    auto http = Requests();
    ASSERT_EQ(http.size(), 2u);
    const std::string session = sim.IssuedSession();
    // The size is compared first because subtracting a longer tail from a shorter text would wrap
    // around.
    auto endsWith = [](const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_EQ(http[0].text().find("POST /2/74?{\"Command\":33029,\"DevIDNO\":\"D000007\",\"Session\":\"" + session +
                                  "\"}\n HTTP/1.1 \r\n"),
              0u)
        << http[0].text();
    EXPECT_TRUE(endsWith(http[0].text(), "\r\n\r\n{\"Command\":3}\n")) << http[0].text();
    EXPECT_NE(http[1].text().find("{\"Command\":34048,"), std::string::npos);
    EXPECT_TRUE(endsWith(http[1].text(), "\r\n\r\n{\"CTLA\":1}\n")) << http[1].text();
    EXPECT_EQ(Row(1, 3), L"Done");
    // The newest row belongs to the vehicle dialog, whose reply carried error 7; the first
    // dialog's Done has moved to row 1.
    EXPECT_EQ(Row(0, 6), L"Warning");
    EXPECT_NE(Row(0, 3).find(IDIRErrorString(7)), std::wstring::npos);
}
