// The firmware push (kind 102) through its window: the file typed into the
// path edit and uploaded with the Upload button through hubwire to the
// simulator's data server, the progress and outcome in the status text, then
// Set with the operator's confirmation (file name, size and MD5) sending the
// upgrade instruction of that upload. Nothing is sent before an upload, after
// a failed one, or when the operator declines; the FTP password reaches the
// request and nothing else (status, row, tips, log files).
#include "SettingsFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>

#include "basekit/foundation/text/ErrorString.h"
#include "termdesk/dialogs/DlgEquipmentPromote.h"
#include "tests/termdesk_frame/UploadAnswers.h"

using namespace settingstest;

namespace {
constexpr const char* kFtpPassword = "pw9";  // in tests/log-secrets.txt

fleetsim::Bytes FtpInfo(const std::string& password) {
    return uploadtest::FtpInfo("10.0.0.1", 21, "u", password, "/fw/a.bin");
}
using uploadtest::FileResult;

int DeclineTip(const wchar_t* text, const wchar_t*, unsigned) {
    TipLog().texts.emplace_back(text ? text : L"");
    return 2;  // Cancel
}
int DeclineTipId(int, const wchar_t* text, unsigned) { return DeclineTip(text, nullptr, 0); }

class FirmwarePush : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ASSERT_TRUE(data.Start());
        data.Attach(sim, 7);
    }
    void TearDown() override {
        for (CDlgMain* w : windows) Dll_DestroyWindow(w);  // uploads end before the server goes
        windows.clear();
        data.Stop();
        SettingsTest::TearDown();
    }
    std::string WriteFirmware(const char* name, size_t size) {
        const std::string path = dir.filePath(name).toStdString();
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 13 + 5);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static CDlgEquipmentPromote* Dialog(CDlgMain* w) {
        return dynamic_cast<CDlgEquipmentPromote*>(w->GetCommandDialog());
    }
    // Types the path, clicks Upload and waits until the upload ended.
    void UploadThrough(CDlgMain* w, const std::string& path) {
        Type(w, 4371, QString::fromStdString(path));
        ClickItem(w, 3033);
        ASSERT_TRUE(PumpUntil([&] { return !Dialog(w)->Upload().IsUploading(); }, 20000));
        Pump(50);
    }

    fleetsim::DataServer data;
};
}  // namespace

TEST_F(FirmwarePush, UploadThenConfirmedSetSendsTheInstruction) {
    CDlgMain* w = OpenFor(102);
    ASSERT_NE(w, nullptr);
    // Set before any upload: nothing sent, nothing shown.
    TipLog().texts.clear();
    EXPECT_TRUE(ClickSendsNothing(w));
    EXPECT_TRUE(TipLog().texts.empty());

    const std::string path = WriteFirmware("a.bin", 30000);
    fleetsim::SendLink link;
    link.answer = {fleetsim::Frame(30, FtpInfo(kFtpPassword)), fleetsim::Frame(18, FileResult(0))};
    data.SetSendLinks({link});
    UploadThrough(w, path);
    EXPECT_EQ(TextOf(w, 4372), L"上传文件进度:100%");
    ASSERT_TRUE(Dialog(w)->Upload().HasDestination());
    EXPECT_EQ(data.Assembled().size(), 30000u);

    const std::string md5 = QCryptographicHash::hash(QByteArray::fromStdString(ReadFile(path)),
                                                     QCryptographicHash::Md5).toHex().toStdString();
    const std::wstring file = L"升级文件:a.bin;\r\n文件大小:30000;\r\nMD5:" + QString::fromStdString(md5).toStdWString() +
                              L";\r\n";
    TipLog().texts.clear();
    SendAndWait(w);
    ASSERT_EQ(TipLog().texts.size(), 1u);  // the confirmation names the file
    EXPECT_NE(TipLog().texts[0].find(file), std::wstring::npos);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Command(requests[0]), "33536");
    EXPECT_EQ(Body(requests[0]), "{\"Flag\":1,\"TextInfo\":\"$$upgrade;10.0.0.1;21;u;pw9;/fw/a.bin;\"}\n");
    EXPECT_EQ(Param(w), file);

    // Declined: nothing goes out.
    SetShowMsgTipCB(&DeclineTip, &DeclineTipId);
    EXPECT_TRUE(ClickSendsNothing(w));
    SetShowMsgTipCB(&RecordTip, &RecordTipId);
    EXPECT_EQ(Requests().size(), 1u);

    for (const std::wstring& tip : TipLog().texts) EXPECT_EQ(tip.find(L"pw9"), std::wstring::npos);
    EXPECT_EQ(AllLogText().find(kFtpPassword), std::string::npos);
}

TEST_F(FirmwarePush, ProgressShowsOnlyChangesUpToOneHundred) {
    CDlgMain* w = OpenFor(102);
    data.SetSendLinks({fleetsim::SendLink{}});  // takes the data and never answers
    Type(w, 4371, QString::fromStdString(WriteFirmware("c.bin", 100)));
    ClickItem(w, 3033);
    ASSERT_TRUE(Dialog(w)->Upload().IsUploading());
    // The upload's own progress first (all data taken, then silence).
    ASSERT_TRUE(PumpUntil([&] { return data.Assembled().size() == 100u; }));
    Pump(300);
    // The dialog's first upload carries serial 1; the worker posts the same way.
    std::vector<std::wstring> shown;
    for (int percent : {10, 10, 20, 150, 100}) {
        ItemAs<QLabel>(w, 4372)->setText("-");
        platform::ui::PostWindowMessage(w->GetCommandDialog(), CDlgEquipmentPromote::WM_UPLOAD_MSG,
                                        (uintptr_t(1) << 32) | 3u, percent);
        Pump();
        shown.push_back(TextOf(w, 4372));
    }
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"上传文件进度:10%", L"-", L"上传文件进度:20%", L"-",
                                                L"上传文件进度:100%"}));
    EXPECT_TRUE(ClickSendsNothing(w));  // still uploading: no destination
}

TEST_F(FirmwarePush, FailedOrImpossibleUploadsLeaveNothingToSend) {
    CDlgMain* w = OpenFor(102);
    // No file, a missing file, a folder: the two messages, no upload.
    const std::pair<std::string, std::wstring> refused[] = {
        {"", L"请选择升级文件!"},
        {dir.filePath("missing.bin").toStdString(), L"升级文件不存在!"},
        {dir.path().toStdString(), L"升级文件不存在!"},
    };
    for (const auto& [path, tip] : refused) {
        TipLog().texts.clear();
        Type(w, 4371, QString::fromStdString(path));
        ClickItem(w, 3033);
        EXPECT_EQ(LastTip(), tip) << path;
        EXPECT_FALSE(Dialog(w)->Upload().IsUploading());
    }
    if (geteuid() != 0) {  // root reads any file
        const std::string locked = WriteFirmware("locked.bin", 10);
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
        Type(w, 4371, QString::fromStdString(locked));
        ClickItem(w, 3033);
        EXPECT_EQ(TextOf(w, 4372), L"升级文件上传状态:" + GETErrorString(1));
        EXPECT_FALSE(Dialog(w)->Upload().IsUploading());
    }
    EXPECT_TRUE(data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 7)).empty());

    // The link breaks half-way and the reconnect is refused: the error shows,
    // Set sends nothing. A good upload first, so that the failure must clear it.
    fleetsim::SendLink good;
    good.answer = {fleetsim::Frame(30, FtpInfo(kFtpPassword)), fleetsim::Frame(18, FileResult(0))};
    fleetsim::SendLink broken;
    broken.dropAfterBytes = 6000;
    fleetsim::SendLink refusedLink;
    refusedLink.result = 9;
    data.SetSendLinks({good, broken, refusedLink});
    const std::string path = WriteFirmware("b.bin", 20000);
    UploadThrough(w, path);
    ASSERT_TRUE(Dialog(w)->Upload().HasDestination());
    UploadThrough(w, path);
    EXPECT_EQ(TextOf(w, 4372), L"升级文件上传状态:" + GETErrorString(9));
    EXPECT_FALSE(Dialog(w)->Upload().HasDestination());
    EXPECT_TRUE(ClickSendsNothing(w));
    EXPECT_TRUE(Requests().empty());
}
