// The firmware push end to end: a real file uploaded through hubwire's FTP
// upload with MD5 to the simulator's data server, the destination the server
// answers, then the upgrade instruction sent on the command road; and what
// goes wrong on the way (no file, an unreadable file, a link that breaks
// half-way, a destination that would change the instruction). The FTP password
// must reach the instruction and nothing else: no status text, no log file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <tuple>

#include "hubwire/netcommon/Md5Digest.h"
#include "sim/platform/DataServer.h"
#include "sim/platform/SimWire.h"
#include "basekit/foundation/text/ErrorString.h"
#include "tests/termdesk_frame/BodyLanguage.h"
#include "tests/termdesk_frame/RoadFixture.h"
#include "tests/termdesk_frame/UploadAnswers.h"
#include "termdesk/dialogs/bodies/FirmwareUpload.h"
#include "termdesk/frame/JsonText.h"

using namespace roadtest;
using uploadtest::FileResult;
using uploadtest::FtpInfo;

namespace {

// Returned by the simulated server as part of the destination. Tests search status texts and log
// files for it, so it has to be distinctive enough not to turn up by chance.
constexpr const char* kFtpPassword = "Ftp-pw-9Kq";

// The posted messages, as the dialog's UI thread would receive them.
struct Posted {
    std::mutex mutex;
    // Serial, message and parameter, in the order they were posted.
    std::vector<std::tuple<uint32_t, int, int>> items;
    void Add(uint32_t serial, int message, int parameter) {
        std::lock_guard<std::mutex> l(mutex);
        items.emplace_back(serial, message, parameter);
    }
    // Empties the queue in one step under the lock. The caller then works on its own list, and new
    // messages can be posted meanwhile.
    std::vector<std::tuple<uint32_t, int, int>> Take() {
        std::lock_guard<std::mutex> l(mutex);
        return std::exchange(items, {});
    }
};

// Sends whatever the upload's instruction is; the firmware dialog's road.
class PushDlg : public ListDlg {
public:
    // Keeps a plain pointer and does not own the upload, which must outlive the dialog. The tests
    // declare the upload first for that reason.
    explicit PushDlg(const CFirmwareUpload* upload) : m_upload(upload) {}
    Json::Value BuildParam() override { return m_upload->InstructionParam(); }

private:
    const CFirmwareUpload* m_upload;
};

// Joins the command road with a data server on the same simulator. Messages from the upload only
// go into the queue; Drive or the test hands them on, so the test decides when they are processed.
class FirmwarePush : public Road {
protected:
    void SetUp() override {
        // The base comes first because the data server attaches to its simulator. TearDown goes
        // the other way and stops the data server before the simulator it hangs on.
        Road::SetUp();
        ASSERT_TRUE(data.Start());
        data.Attach(sim, 7);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        data.Stop();
        Road::TearDown();
    }
    std::string WriteFile(const char* name, size_t size) {
        std::string path = dir.filePath(name).toStdString();
        std::string bytes(size, '\0');
        // The bytes follow a pattern of 3, 10, 17 and so on that repeats after 256, so the content
        // is the same in every run.
        for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + 3);
        // The stream is a temporary and closes at the end of the statement, so the whole file is
        // on disk before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Feeds every posted message to the upload until it is no longer running;
    // the status texts shown, in order.
    std::vector<std::wstring> Drive(CFirmwareUpload& upload) {
        std::vector<std::wstring> shown;
        // The outcome of the wait is not returned. After a timeout the caller gets the texts
        // collected so far and notices the missing result in its own checks.
        PumpUntil(
            [&] {
                for (auto& [serial, message, parameter] : posted.Take()) {
                    std::wstring s = upload.OnUploadMsg(serial, message, parameter);
                    // An empty text means the message gave nothing new to show, so it is left out
                    // of the list.
                    if (!s.empty()) shown.push_back(s);
                }
                return !upload.IsUploading();
            },
            15000);
        return shown;
    }
    CFirmwareUpload::PostFn Poster() {
        // The callback refers to the fixture, which therefore has to outlive the upload. Uploads
        // are locals of the test bodies and are gone before the fixture is.
        return [this](uint32_t serial, int message, int parameter) { posted.Add(serial, message, parameter); };
    }

    bodytest::BodyLanguage language;
    fleetsim::DataServer data;
    QTemporaryDir dir;
    Posted posted;
};

// Searches each .log file in the folder of the running program and below it. The folder comes from
// the program's own path, so the working directory plays no part.
bool AnyLogHolds(const std::string& secret) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (fs::recursive_directory_iterator it(exe, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".log") continue;
        std::ifstream in(it->path(), std::ios::binary);
        // The extra parentheses around the first iterator are needed; without them the line would
        // declare a function.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find(secret) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

TEST_F(FirmwarePush, UploadThenInstructionCarriesTheServersDestination) {
    std::string path = WriteFile("a.bin", 9000);
    fleetsim::SendLink link;
    // The server answers twice: frame 30 brings the FTP destination and frame 18 the result for
    // the file, where 0 means success.
    link.answer = {fleetsim::Frame(30, FtpInfo("10.0.0.1", 21, "u", kFtpPassword, "/fw/a.bin")),
                   fleetsim::Frame(18, FileResult(0))};
    data.SetSendLinks({link});

    CFirmwareUpload upload(Poster());
    PushDlg dlg(&upload);
    dlg.targets = {"D1"};
    RowSink sink;
    dlg.AttachTreeAndList(nullptr, &sink);
    EXPECT_TRUE(upload.InstructionParam().isNull());  // Set before any upload sends nothing

    // Start returns a value only when it refuses the file. Having none means the upload is running
    // and will report through posted messages.
    ASSERT_FALSE(upload.Start(QString::fromStdString(path).toStdWString()).has_value());
    EXPECT_TRUE(upload.IsUploading());
    std::vector<std::wstring> shown = Drive(upload);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), L"上传文件进度:100%");
    // Looks for the beginning of the password only, so even a shortened one in a status text would
    // be found.
    for (const std::wstring& s : shown) EXPECT_EQ(s.find(L"Ftp-pw"), std::wstring::npos);
    ASSERT_TRUE(upload.HasDestination());
    EXPECT_EQ(upload.FileName(), L"a.bin");

    // The upload's request: file name, size, MD5 and the word at byte 108.
    auto req = data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 7));
    ASSERT_EQ(req.size(), 1u);
    // The request's fields start at byte 88 of the packet. Relative to that, the name is at 0, the
    // size at 64, the MD5 text at 68 and the last word at 108.
    const uint8_t* p = &req[0].bytes[48 + 40];
    EXPECT_STREQ(reinterpret_cast<const char*>(p), "a.bin");
    uint32_t size = 0, kind = 0;
    // Copied out instead of read through a cast pointer, since the field need not be aligned for a
    // 32-bit read.
    std::memcpy(&size, p + 64, 4);
    std::memcpy(&kind, p + 108, 4);
    EXPECT_EQ(size, 9000u);
    EXPECT_EQ(kind, 2u);
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The digest is calculated anew from the file on disk and compared as text with the one the
    // upload put into its request.
    netcommon::CMd5Digest md5;
    md5.Update(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 68)), md5.ToString());
    // The server put together as many bytes as the file has, so no part was lost or sent twice.
    EXPECT_EQ(data.Assembled().size(), 9000u);

    dlg.SendCommand(0x8300);
    ASSERT_TRUE(PumpUntil([&] { return dlg.enables == 1; }, 20000));
    auto sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    std::string request = sent[0].text();
    // 33536 is 0x8300 in decimal, the command passed to SendCommand.
    EXPECT_NE(request.find("\"Command\":33536"), std::string::npos);
    const std::string body =
        "{\"Flag\":1,\"TextInfo\":\"$$upgrade;10.0.0.1;21;u;" + std::string(kFtpPassword) + ";/fw/a.bin;\"}\n";
    // The request starts with its head, so the body is compared as the ending. This also proves
    // that nothing follows it.
    EXPECT_EQ(request.substr(request.size() - body.size()), body);
    EXPECT_EQ(sink.rows.size(), 1u);

    // Reset drops the destination along with its password, after which there is no instruction
    // left to send.
    upload.Reset();
    EXPECT_FALSE(upload.HasDestination());
    EXPECT_TRUE(upload.InstructionParam().isNull());
    EXPECT_FALSE(AnyLogHolds(kFtpPassword));
}

// The file name field of the upload request holds 63 bytes and its zero: a
// name of 63 bytes goes whole, a longer one is cut to 63.
TEST_F(FirmwarePush, FileNameInTheRequestKeepsSixtyThreeBytes) {
    struct Case {
        size_t length, sent;
    } cases[] = {{62, 62}, {63, 63}, {64, 63}, {100, 63}};
    // One upload object serves the four cases, so it also has to start again after a finished run.
    CFirmwareUpload upload(Poster());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The length includes the extension: for 64 the name is 60 letters and \".bin\", and
        // cutting it to 63 takes the final letter of the extension.
        std::string name(c.length - 4, 'n');
        name += ".bin";
        std::string path = WriteFile(name.c_str(), 50);
        fleetsim::SendLink link;
        link.answer = {fleetsim::Frame(30, FtpInfo("10.0.0.1", 21, "u", kFtpPassword, "/fw/a.bin")),
                       fleetsim::Frame(18, FileResult(0))};
        data.SetSendLinks({link});
        ASSERT_FALSE(upload.Start(QString::fromStdString(path).toStdWString()).has_value());
        Drive(upload);
        auto req = data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 7));
        ASSERT_FALSE(req.empty());
        // The log keeps the requests of the earlier cases, so the newest one belongs to this case.
        const std::vector<uint8_t>& bytes = req.back().bytes;
        ASSERT_GE(bytes.size(), size_t(48 + 40 + 64));
        const char* head = reinterpret_cast<const char*>(&bytes[48 + 40]);
        // The search for the zero is limited to the 64 bytes of the field. If the zero were
        // missing, the result would be 64 long and the comparison would fail.
        EXPECT_EQ(std::string(head, strnlen(head, 64)), name.substr(0, c.sent));
    }
}

TEST_F(FirmwarePush, FailedUploadsLeaveNothingToSend) {
    std::string path = WriteFile("b.bin", 20000);
    CFirmwareUpload upload(Poster());
    struct Case {
        const char* name;
        // One entry for each connection, used in order. The broken case needs two: the link that
        // drops and the refused one that meets the reconnect.
        std::vector<fleetsim::SendLink> links;
        int code;
    };
    fleetsim::SendLink refused;
    refused.result = 9;
    fleetsim::SendLink broken;
    // 6,000 of the 20,000 bytes get through, so the break comes in the middle of the data and not
    // at the start or the end.
    broken.dropAfterBytes = 6000;  // the link breaks half-way, the reconnect is refused
    fleetsim::SendLink answerFails;
    // The destination arrives before the refusal. It must be thrown away again, or the instruction
    // would point to a file the server did not accept.
    answerFails.answer = {fleetsim::Frame(30, FtpInfo("10.0.0.1", 21, "u", kFtpPassword, "/fw/b.bin")),
                          fleetsim::Frame(18, FileResult(4))};
    fleetsim::SendLink badDestination;
    // The file itself is accepted, but a semicolon separates the fields of the instruction, so
    // this password would shift those behind it. The upload therefore ends with code 1.
    badDestination.answer = {fleetsim::Frame(30, FtpInfo("10.0.0.1", 21, "u", "p;w", "/fw/b.bin")),
                             fleetsim::Frame(18, FileResult(0))};
    const Case cases[] = {
        {"refused link", {refused}, 9},
        {"broken half-way", {broken, refused}, 9},
        {"server refuses the file", {answerFails}, 4},
        {"destination with ';' in a field", {badDestination}, 1},
    };
    // The cases share one upload object, so each also shows that a failed run does not block the
    // next start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.SetSendLinks(c.links);
        ASSERT_FALSE(upload.Start(QString::fromStdString(path).toStdWString()).has_value());
        std::vector<std::wstring> shown = Drive(upload);
        ASSERT_FALSE(shown.empty());
        // Only the last text is compared, because progress may have been shown before the failure.
        EXPECT_EQ(shown.back(), L"升级文件上传状态:" + GETErrorString(c.code));
        EXPECT_FALSE(upload.HasDestination());
        EXPECT_TRUE(upload.InstructionParam().isNull());
    }
    EXPECT_FALSE(AnyLogHolds(kFtpPassword));
}

TEST_F(FirmwarePush, FilesThatCannotBeUploadedAreRefusedAtOnce) {
    CFirmwareUpload upload(Poster());
    // Refusals come back from Start itself as a text to show, without a posted message, so there
    // is nothing to drive here.
    EXPECT_EQ(upload.Start(L"")->text, L"请选择升级文件!");
    EXPECT_EQ(upload.Start(dir.filePath("missing.bin").toStdWString())->text, L"升级文件不存在!");
    EXPECT_EQ(upload.Start(dir.path().toStdWString())->text, L"升级文件不存在!");  // a folder
    EXPECT_FALSE(upload.IsUploading());
    if (geteuid() != 0) {  // root reads any file
        std::string path = WriteFile("locked.bin", 10);
        // Takes away every permission: the file exists, so it passes the check for a missing file
        // and fails on opening.
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        EXPECT_EQ(upload.Start(QString::fromStdString(path).toStdWString())->text,
                  L"升级文件上传状态:" + GETErrorString(1));
        EXPECT_FALSE(upload.IsUploading());
    }
    // No upload request reached the server, so the refusals happened before anything was sent.
    EXPECT_TRUE(data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 7)).empty());
}

TEST_F(FirmwarePush, ProgressShowsChangesOnlyAndOldUploadsAreIgnored) {
    std::string path = WriteFile("c.bin", 100);
    fleetsim::SendLink silent;  // accepts the data and never answers
    // Without an answer the upload stays running, which lets the test feed in messages by hand.
    data.SetSendLinks({silent});
    CFirmwareUpload upload(Poster());
    ASSERT_FALSE(upload.Start(QString::fromStdString(path).toStdWString()).has_value());
    uint32_t serial = 0;
    ASSERT_TRUE(PumpUntil([&] {
        auto items = posted.Take();
        // The serial is only known from the messages the upload posts, so the first one is caught
        // here. The real messages are dropped and made-up ones used in their place.
        if (!items.empty()) serial = std::get<0>(items.front());
        return serial != 0;
    }));
    std::vector<std::wstring> shown;
    // The second 10 repeats what is shown and gives no text. 150 is beyond the range, and together
    // with the 100 after it yields a single line of 100%.
    for (int percent : {10, 10, 20, 150, 100}) {
        std::wstring s = upload.OnUploadMsg(serial, 3, percent);
        if (!s.empty()) shown.push_back(s);
    }
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"上传文件进度:10%", L"上传文件进度:20%", L"上传文件进度:100%"}));
    // A message of another upload changes nothing.
    EXPECT_EQ(upload.OnUploadMsg(serial + 1, 2, 0), L"");
    EXPECT_TRUE(upload.IsUploading());
    upload.Reset();
    EXPECT_FALSE(upload.IsUploading());
    // This is the upload's own serial, yet after Reset it counts as an old one and must not bring
    // back a result.
    EXPECT_EQ(upload.OnUploadMsg(serial, 2, 0), L"");
    EXPECT_FALSE(upload.HasDestination());
}

// An instruction is built only if its fields fit the format. On refusal the output value has to
// stay as it was, which the text \"kept\" makes visible.
TEST(UpgradeInstruction, FieldsThatWouldChangeTheInstructionAreRefused) {
    FtpDestination good{"10.0.0.1", 21, "u", "pw", "/fw/a.bin"};
    Json::Value p;
    ASSERT_TRUE(BuildUpgradeInstruction(good, &p));
    EXPECT_EQ(JsonWrite(p), "{\"Flag\":1,\"TextInfo\":\"$$upgrade;10.0.0.1;21;u;pw;/fw/a.bin;\"}\n");
    // Copies the good destination and alters one field, so each refusal below has a single cause.
    auto with = [&](auto change) {
        FtpDestination d = good;
        change(d);
        return d;
    };
    const FtpDestination bad[] = {
        with([](FtpDestination& d) { d.password = "p;w"; }),
        with([](FtpDestination& d) { d.user = "a,b"; }),
        with([](FtpDestination& d) { d.path = "/fw/a\n.bin"; }),
        with([](FtpDestination& d) { d.port = 0; }),
        with([](FtpDestination& d) { d.port = 65536; }),
        with([](FtpDestination& d) { d.server.clear(); }),
        with([](FtpDestination& d) { d.path = "/" + std::string(490, 'x'); }),
    };
    for (const FtpDestination& d : bad) {
        Json::Value untouched("kept");
        EXPECT_FALSE(BuildUpgradeInstruction(d, &untouched)) << d.user << " " << d.port << " " << d.path.size();
        EXPECT_EQ(untouched.asString(), "kept");
    }
    // The instruction's text holds at most 511 characters: 511 is built, 512 is not.
    const size_t rest = std::string("$$upgrade;10.0.0.1;21;u;pw;;").size();
    for (size_t total : {size_t(511), size_t(512)}) {
        FtpDestination d = good;
        d.path = "/" + std::string(total - rest - 1, 'p');
        Json::Value built("kept");
        EXPECT_EQ(BuildUpgradeInstruction(d, &built), total == 511) << total;
        if (total == 511) {
            EXPECT_EQ(built["TextInfo"].asString().size(), 511u);
        }
    }
    FtpDestination wiped = good;
    // Wiping clears the port as well as the password, so what remains would also be refused as an
    // instruction.
    wiped.Wipe();
    EXPECT_TRUE(wiped.password.empty());
    EXPECT_EQ(wiped.port, 0);
}
