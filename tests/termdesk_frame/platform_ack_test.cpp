// Answers to the upper platform (7/2) through the real hubwire against the
// simulator: supervision, handling report and check post, each 596-byte record
// compared with one built here; the texts the dialogs show; what reaches the
// command window; hubwire's command objects back to zero.
#include "ManageFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "basekit/foundation/switches/LanguageTerm.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/foundation/text/ErrorString.h"
#include "basekit/foundation/text/TextConvert.h"
#include "basekit/foundation/theme/CodeTexts.h"
#include "termdesk/frame/WindowMessages.h"
#include "termdesk/frame/DlgAlarmHandleReport.h"
#include "termdesk/frame/DlgAlarmSupervise.h"
#include "termdesk/frame/DlgCheckPost.h"

using namespace managetest;

namespace {
// Builds a host record with fixed warning codes and times, so that tests vary only device, id and
// text. The alarm time is at 424 and the later supervise time at 68; swapping them would still
// give a plausible text, which is why the two differ by 30 seconds.
Bytes SupervisionRecord(const std::string& dev, uint32_t id, const std::string& text) {
    Bytes r(748, 0);
    PutText(r, 0, dev);
    PutU32(r, 68, GpsTime(2026, 12, 27, 10, 0, 0));
    PutU32(r, 152, id);
    PutU16(r, 156, 2);   // warning source
    PutU16(r, 158, 3);   // warning type
    PutU32(r, 160, 1);   // warning class
    PutText(r, 164, text);
    PutU32(r, 424, GpsTime(2026, 12, 27, 9, 59, 30));
    return r;
}
// The expected answer for the kinds that carry no text: 2 for supervision, 3 for a handling
// report. All other bytes stay zero, so comparing whole payloads also catches stray data in unused
// fields. A negative id keeps its bit pattern: -2 is stored as 0xFFFFFFFE.
Bytes Ack(int kind, const std::string& dev, int32_t id, int32_t result) {
    Bytes a(596, 0);
    PutText(a, 0, dev);
    PutU32(a, 40, uint32_t(id));
    PutU32(a, 556, uint32_t(kind));
    PutU32(a, 560, uint32_t(result));
    return a;
}
Bytes PayloadOf(const fleetsim::Received& r) { return Bytes(r.payload(), r.payload() + r.payloadSize()); }

class PlatformAck : public Manage {
protected:
    // Fills the dialog from the first count records; a count of 0 gives a dialog without host data
    // even though the pointer is valid. The tests delete the dialog themselves.
    template <class D>
    D* Open(const Bytes& records, int count) {
        auto* dlg = new D(&window);
        dlg->CreateDialog();
        dlg->SetHostData(records.data(), count);
        dlg->RefreshHostData();
        return dlg;
    }
    // The confirmation is posted, not called directly, so a test has to pump the event loop before
    // it looks at the outcome.
    void Confirm(QWidget* d) { platform::ui::PostWindowMessage(d, WM_COMMAND_MSG, CPlatformAckDlg::kConfirmId, 0); }
    // Both conditions are needed: IsSending alone could be false before the confirmation is
    // handled, and the request count alone is reached while the last answer is still on its way.
    // The count covers everything in the simulator's log, so a test that sends twice clears the
    // log or counts on.
    bool WaitDone(CPlatformAckDlg* d, size_t requests) {
        bool done = roadtest::PumpUntil([&] { return Distinct(7, 2).size() >= requests && !d->IsSending(); }, 5000);
        roadtest::PumpTicks(100);  // what the dialog posted to the window arrives
        return done;
    }
    Window window;
};
}  // namespace

TEST_F(PlatformAck, SupervisionAnswersEveryRecordWithTheChosenResult) {
    // The third record takes the edges: a device name of 32 characters, an id with the top bit
    // set, and an empty text.
    Bytes records = Records({SupervisionRecord("D000007", 501, "a;b;c;d"), SupervisionRecord("D000008", 502, "x"),
                             SupervisionRecord(std::string(32, 'Z'), 0x80000001u, "")});
    auto* dlg = Open<CDlgAlarmSupervise>(records, 3);
    // One choice serves all three records; index 2 goes out as result 2.
    static_cast<QComboBox*>(platform::ui::GetDlgItem(dlg, CDlgAlarmSupervise::kResultId))->setCurrentIndex(2);
    Confirm(dlg);
    ASSERT_TRUE(WaitDone(dlg, 3));
    auto sent = Distinct(7, 2);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(PayloadOf(sent[0]), Ack(2, "D000007", 501, 2));
    EXPECT_EQ(PayloadOf(sent[1]), Ack(2, "D000008", 502, 2));
    EXPECT_EQ(PayloadOf(sent[2]), Ack(2, std::string(32, 'Z'), int32_t(0x80000001u), 2));
    // Three answers end in a single message and a single request to close the window.
    EXPECT_EQ(TipTexts(), (std::vector<std::wstring>{L"Done"}));
    EXPECT_EQ(window.Ids(), (std::vector<uint32_t>{CBaseDlg::WM_CLOSE_COMMAND_WINDOW}));
    delete dlg;
    EXPECT_TRUE(LiveBackToBase());
}

TEST_F(PlatformAck, SupervisionTextShowsNineLines) {
    Bytes record = SupervisionRecord("D000007", 501, "a;b;c;d");
    std::wstring text = CDlgAlarmSupervise::FormatSupervision(record.data());
    // The record holds the times as packed 32-bit values; copying the same four bytes into the
    // struct lets FormatGpsTime produce the expected text.
    _tagGPSTime alarm, second;
    uint32_t a = GpsTime(2026, 12, 27, 9, 59, 30), s = GpsTime(2026, 12, 27, 10, 0, 0);
    std::memcpy(&alarm, &a, 4);
    std::memcpy(&second, &s, 4);
    EXPECT_EQ(text, L"Vehicle: " + GetVehicleNameByDev("D000007") + L"\r\nSource: " + GetWarnSrc(2) + L"\r\nClass: " +
                        GetWarnClass(1) + L"\r\nType: " + GetWarnType(3) + L"\r\nAlarm time: " + FormatGpsTime(alarm) +
                        L"\r\nSupervise time: " + FormatGpsTime(second) +
                        L"\r\nPart one: a\r\nPart two: b\r\nPart three: c;d\r\n");
    // The first two semicolons separate the parts and absent parts come out empty. Further
    // semicolons stay in the third part, as "c;d" above shows.
    struct Case {
        const char* in;
        std::wstring parts[3];
    } cases[] = {{"one", {L"one", L"", L""}}, {"p;q", {L"p", L"q", L""}}, {";;", {L"", L"", L""}}, {"", {L"", L"", L""}}};
    for (const Case& c : cases) {
        std::wstring parts[3];
        CDlgAlarmSupervise::SplitSupervisionText(SupervisionRecord("D", 1, c.in).data(), parts);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(parts[i], c.parts[i]) << c.in << " part " << i;
    }
    // A record without host data shows nothing and confirming sends nothing.
    auto* dlg = Open<CDlgAlarmSupervise>(record, 0);
    Confirm(dlg);
    // There is no completion to wait for, so a fixed time passes before checking that nothing went
    // out.
    roadtest::PumpTicks(300);
    EXPECT_EQ(Udp(7, 2).size(), 0u);
    EXPECT_TRUE(Tips().empty());
    delete dlg;
}

TEST_F(PlatformAck, HandlingReportSendsTheEditedIdAndThePresetVehiclesDevice) {
    Bytes record(748, 0);
    // The id is a signed 16-bit field. It must be widened with its sign, to -2 and not 65534, both
    // in the edit field and in the answer.
    PutU16(record, 106, uint16_t(int16_t(-2)));
    struct Case {
        const char* name;
        int presetVehicle;
        const char* typed;  // null: the id the request shows
        // The device expected in the answer. A preset vehicle that is not known leaves it empty,
        // and the answer is still sent.
        std::string dev;
        int32_t id;
        int resultIndex;
    } cases[] = {
        {"as shown", 7, nullptr, "D000007", -2, 0},
        {"edited id", 8, "4660", "D000008", 4660, 3},
        {"unknown vehicle", 99, nullptr, "", -2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the previous case's request would satisfy WaitDone at once, and its close
        // message would be counted again.
        sim.Log().Clear();
        window.messages.clear();
        auto* dlg = Open<CDlgAlarmHandleReport>(record, 1);
        // Set after the dialog is filled and before confirming: the device comes from this
        // vehicle, as the record itself names none.
        dlg->SetPresetVehicleId(c.presetVehicle);
        auto* edit = static_cast<QLineEdit*>(platform::ui::GetDlgItem(dlg, CDlgAlarmHandleReport::kMessageIdEditId));
        EXPECT_EQ(edit->text(), "-2");
        if (c.typed) edit->setText(c.typed);
        static_cast<QComboBox*>(platform::ui::GetDlgItem(dlg, CDlgAlarmHandleReport::kResultId))
            ->setCurrentIndex(c.resultIndex);
        Confirm(dlg);
        ASSERT_TRUE(WaitDone(dlg, 1));
        auto sent = Distinct(7, 2);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(PayloadOf(sent[0]), Ack(3, c.dev, c.id, c.resultIndex));
        EXPECT_EQ(window.Ids(), (std::vector<uint32_t>{CBaseDlg::WM_CLOSE_COMMAND_WINDOW}));
        delete dlg;
    }
    // Without host records: "ERR", nothing sent.
    Tips().clear();
    // The requests of the cases above would otherwise fail the check for nothing sent.
    sim.Log().Clear();
    auto* dlg = Open<CDlgAlarmHandleReport>(record, 0);
    Confirm(dlg);
    roadtest::PumpTicks(300);
    EXPECT_EQ(TipTexts(), (std::vector<std::wstring>{L"ERR"}));
    EXPECT_EQ(Udp(7, 2).size(), 0u);
    delete dlg;
    EXPECT_TRUE(LiveBackToBase());
}

TEST_F(PlatformAck, AFailedAnswerKeepsTheWindowAndALateOneFindsItGone) {
    fleetsim::MngScript fail;
    // The simulator answers with error code 3. The dialog shows that code's text, posts no close
    // message and leaves its controls enabled, so the user can try again.
    fail.result = 3;
    sim.SetMng(fail, 2);
    Bytes record(748, 0);
    auto* dlg = Open<CDlgAlarmHandleReport>(record, 1);
    Confirm(dlg);
    ASSERT_TRUE(WaitDone(dlg, 1));
    EXPECT_EQ(TipTexts(), (std::vector<std::wstring>{IDIRErrorString(3)}));
    EXPECT_TRUE(window.messages.empty());
    EXPECT_TRUE(platform::ui::GetDlgItem(dlg, CDlgAlarmHandleReport::kMessageIdEditId)->isEnabled());
    // The next answer gets no reply; the dialog goes before it comes.
    fleetsim::MngScript silent;
    silent.mode = fleetsim::MngScript::Mode::Silent;
    sim.SetMng(silent, 2);
    Confirm(dlg);
    // The log still holds the failed request, so the second one makes the count 2 and is found at
    // index 1 below.
    ASSERT_TRUE(roadtest::PumpUntil([&] { return Distinct(7, 2).size() == 2; }, 3000));
    // Deleting the dialog while its request is open must detach it: the answer sent next may
    // neither reach the dialog nor leave a command object alive.
    delete dlg;
    sim.AnswerMng(Distinct(7, 2)[1], 0, {});
    EXPECT_TRUE(LiveBackToBase());
    roadtest::PumpTicks(200);
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(PlatformAck, CheckPostAnswerAndTheHostsText) {
    Bytes r(748, 0);
    PutText(r, 32, std::string(40, 'Q'));                    // longer than its 35-byte field
    PutU32(r, 148, 0x0102);                                   // object kind: the low byte goes out
    PutU32(r, 152, 9001);
    PutU32(r, 156, 0xCAFE);
    PutText(r, 164, "OBJ-0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // 41 bytes: fills 40
    auto* dlg = Open<CDlgCheckPost>(r, 1);
    const std::wstring answer = L"车辆正常 ok";
    static_cast<QPlainTextEdit*>(platform::ui::GetDlgItem(dlg, CDlgCheckPost::kAnswerId))
        ->setPlainText(QString::fromStdWString(answer));
    Confirm(dlg);
    ASSERT_TRUE(WaitDone(dlg, 1));
    auto sent = Distinct(7, 2);
    ASSERT_EQ(sent.size(), 1u);
    Bytes expected(596, 0);
    // The object id fills all 40 bytes up to the message id, with no room for a terminating null;
    // its final Z is cut off.
    PutText(expected, 0, "OBJ-0123456789-ABCDEFGHIJKLMNOPQRSTUVWXY");
    PutU32(expected, 40, 9001);
    // The answer in GBK: four characters of two bytes each and then " ok", 11 bytes in all.
    PutText(expected, 44, "\xB3\xB5\xC1\xBE\xD5\xFD\xB3\xA3 ok");
    PutText(expected, 520, std::string(35, 'Q'));
    PutU32(expected, 556, 1);
    // The kind 0x0102 is cut to its low byte, 0x02.
    expected[564] = 0x02;
    // A second, shorter copy of the object id: only its first 14 bytes appear here, and zeros
    // follow up to 584.
    PutText(expected, 565, "OBJ-0123456789");
    PutU32(expected, 584, 0xCAFE);
    EXPECT_EQ(PayloadOf(sent[0]), expected);
    // The answered message must come before the close message, since it carries the text to the
    // window. The assertion stops the test here if it is missing, because messages[0] is read
    // next.
    ASSERT_EQ(window.Ids(), (std::vector<uint32_t>{WM_CHECKPOST_ANSWERED, CBaseDlg::WM_CLOSE_COMMAND_WINDOW}));
    EXPECT_EQ(window.messages[0].text, WideToAnsiStr(answer.c_str()));
    EXPECT_EQ(TipTexts(), (std::vector<std::wstring>{L"Done"}));
    delete dlg;
    EXPECT_TRUE(LiveBackToBase());
}

TEST_F(PlatformAck, CheckPostRefusesAnswersOutOfBounds) {
    Bytes r(748, 0);
    // One answer for each rule: a forbidden "|", 256 characters where fewer are required, and 240
    // characters that pass that limit but take 480 bytes in GBK.
    for (const std::wstring& bad : {std::wstring(L"a|b"), std::wstring(256, L'x'), std::wstring(240, L'中')}) {
        Tips().clear();
        auto* dlg = Open<CDlgCheckPost>(r, 1);
        static_cast<QPlainTextEdit*>(platform::ui::GetDlgItem(dlg, CDlgCheckPost::kAnswerId))
            ->setPlainText(QString::fromStdWString(bad));
        Confirm(dlg);
        roadtest::PumpTicks(300);
        EXPECT_EQ(TipTexts(), (std::vector<std::wstring>{L"Under 256 bytes, no |"})) << bad.size();
        delete dlg;
    }
    // Checked once after the loop, so it covers all three refused answers.
    EXPECT_EQ(Udp(7, 2).size(), 0u);
}

// The question keeps 411 bytes of its two parts; the answer goes out up to
// 474 GBK bytes (under 256 characters), one byte more is refused.
TEST_F(PlatformAck, CheckPostTextsAtTheirLimits) {
    Bytes r(748, 0);
    PutU32(r, 148, 1);
    PutText(r, 428, std::string(256, 'h'));
    PutText(r, 684, "X");  // right after the first part's 256 bytes: not part of the question
    // Of these 160 bytes 155 are kept: 256 + 155 = 411.
    PutText(r, 264, std::string(160, 't'));
    const std::wstring question = CDlgCheckPost::QuestionText(r.data());
    const std::wstring kept = std::wstring(256, L'h') + std::wstring(155, L't');
    // Guards the subtraction below, which would wrap around if the text were shorter than the
    // expected tail. Only the tail is compared because the object lines come before the question.
    ASSERT_GE(question.size(), kept.size());
    EXPECT_EQ(question.substr(question.size() - kept.size()), kept) << "411 bytes, the 412th dropped";

    for (size_t bytes : {size_t(474), size_t(475)}) {
        Tips().clear();
        // 237 characters of two bytes make 474; the second round adds one "a" for 475. At 238
        // characters it is still under 256, so only the byte limit can refuse it.
        const std::wstring answer = std::wstring(237, L'中') + std::wstring(bytes - 474, L'a');
        auto* dlg = Open<CDlgCheckPost>(r, 1);
        static_cast<QPlainTextEdit*>(platform::ui::GetDlgItem(dlg, CDlgCheckPost::kAnswerId))
            ->setPlainText(QString::fromStdWString(answer));
        Confirm(dlg);
        if (bytes == 474) {
            ASSERT_TRUE(WaitDone(dlg, 1)) << bytes;
        } else {
            roadtest::PumpTicks(300);
            EXPECT_EQ(TipTexts(), (std::vector<std::wstring>{L"Under 256 bytes, no |"})) << bytes;
        }
        delete dlg;
    }
    // The log is not cleared between the rounds, so a wrongly sent 475-byte answer would show up
    // as a second request.
    EXPECT_EQ(Distinct(7, 2).size(), 1u) << "only the 474-byte answer went out";
}

TEST_F(PlatformAck, CheckPostQuestionText) {
    Bytes r(748, 0);
    PutU32(r, 148, 2);
    PutU32(r, 152, 31);
    PutU32(r, 160, 77);  // no such group
    PutText(r, 164, "Depot");
    PutText(r, 428, "Where ");
    PutText(r, 264, "are you?");
    // The label is taken from the language table, so the expected text follows whatever the test's
    // language file holds.
    const std::wstring term = GetLanguageStr(5);
    // For object kind 2 the text has a group line. A group that is not found is shown by its
    // number after "(id)", a known one by its name.
    EXPECT_EQ(CDlgCheckPost::QuestionText(r.data()),
              L"Object kind:2\r\nObject id:31\r\n" + term + L":(id)77\r\nObject:Depot\r\nQuestion:Where are you?");
    PutU32(r, 160, 5);  // a known group
    EXPECT_EQ(CDlgCheckPost::QuestionText(r.data()),
              L"Object kind:2\r\nObject id:31\r\n" + term + L":Group 0005\r\nObject:Depot\r\nQuestion:Where are you?");
    // The group number 5 is still in the record; the kind alone decides that the line is left out.
    PutU32(r, 148, 1);  // no group line for other kinds
    EXPECT_EQ(CDlgCheckPost::QuestionText(r.data()),
              L"Object kind:1\r\nObject id:31\r\nObject:Depot\r\nQuestion:Where are you?");
    // The shown question holds the same text.
    auto* dlg = Open<CDlgCheckPost>(r, 1);
    // QPlainTextEdit stores lines as blocks and returns them joined by "\n", so the "\r\n" of
    // QuestionText does not come back.
    EXPECT_EQ(static_cast<QPlainTextEdit*>(platform::ui::GetDlgItem(dlg, CDlgCheckPost::kQuestionId))
                  ->toPlainText()
                  .toStdWString(),
              L"Object kind:1\nObject id:31\nObject:Depot\nQuestion:Where are you?");
    delete dlg;
}
