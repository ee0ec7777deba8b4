// Device, channel and file helpers against real folders, files and records.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "basekit/model/DevInfoConvert.h"
#include "basekit/model/DeviceHelpers.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/foundation/storage/ExportDataBase.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/TextConvert.h"
#include "ThemeLanguage.h"

namespace fs = std::filesystem;

namespace {

// Exercises the helpers that turn devices, channels and files into names, paths and keys, using
// real folders and vehicle records built through the model fixture. Download paths are checked on
// disk as well as in text. The channel helpers read from the process-wide vehicle registry, which
// TearDown empties before the base fixture cleans up. The export base and the conversion of a
// device record's texts are covered at the end.
class DeviceHelpersTest : public themetest::ThemeModelTest {
protected:
    void TearDown() override {
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
        ThemeModelTest::TearDown();
    }
    static _tagGPSFile File(const char* idno, int y, int m, int d) {
        _tagGPSFile f;
        // Fields not set below are zero instead of stack leftovers.
        std::memset(&f, 0, sizeof(f));
        f.nYear = y;
        f.nMonth = m;
        f.nDay = d;
        modeltest::SetText(f.szDevIDNO, sizeof(f.szDevIDNO), idno);
        return f;
    }
    themetest::TempDir root;
};

TEST_F(DeviceHelpersTest, DownloadFolderIsBuiltAndCreated) {
    MakeVehicle("Bus 7", {modeltest::DevRecord("100", 1)});
    _tagGPSFile f = File("100", 2013, 7, 31);
    bool created = false;
    // The folder is named after the owning vehicle with the device number in brackets, then the
    // date padded to two digits.
    EXPECT_EQ(GetDownFilePath(root.WPath().c_str(), &f, &created), root.WPath() + L"Bus 7(100)/2013-07-31/");
    EXPECT_TRUE(created);
    EXPECT_TRUE(fs::is_directory(root.Path() + "/Bus 7(100)/2013-07-31"));

    // No vehicle owns device 200, so its number also stands in for the name. The third argument
    // may be omitted.
    _tagGPSFile lone = File("200", 2024, 1, 2);
    EXPECT_EQ(GetDownFilePath(root.WPath().c_str(), &lone), root.WPath() + L"200(200)/2024-01-02/");
    EXPECT_TRUE(fs::is_directory(root.Path() + "/200(200)/2024-01-02"));
    // A root without its final separator gets one.
    std::wstring bare = root.WPath();
    bare.pop_back();
    EXPECT_EQ(GetDownFilePath(bare.c_str(), &lone), root.WPath() + L"200(200)/2024-01-02/");
    EXPECT_EQ(GetDownFilePath(nullptr, &lone), L"");
    EXPECT_EQ(GetDownFilePath(root.WPath().c_str(), nullptr), L"");
}

TEST_F(DeviceHelpersTest, HostileNamesStayUnderTheRoot) {
    // The root used here lies one level down, so that a folder made beside it would show up in the
    // listing of outer.
    themetest::TempDir outer;
    const std::wstring base = outer.WPath() + L"rec/";
    fs::create_directories(outer.Path() + "/rec");
    MakeVehicle("../x", {modeltest::DevRecord("../../y", 1)});
    MakeVehicle("a/b\\c:*?", {modeltest::DevRecord("..", 2)});
    _tagGPSFile f1 = File("../../y", 2020, 1, 1);
    _tagGPSFile f2 = File("..", 2020, 1, 1);
    _tagGPSFile f3 = File("/etc", 2020, 1, 1);  // no owner: the number is the name
    for (const _tagGPSFile* f : {&f1, &f2, &f3}) {
        const std::wstring path = GetDownFilePath(base.c_str(), f);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.compare(0, base.size(), base), 0) << WideToUtf8(path.c_str());
        // Exactly two folders below the root, both existing.
        const fs::path rel = fs::relative(fs::path(WideToUtf8(path.c_str())), WideToUtf8(base.c_str()));
        EXPECT_EQ(std::distance(rel.begin(), rel.end()), 2) << rel;  // the name folder and the date folder
        EXPECT_TRUE(fs::is_directory(WideToUtf8(path.c_str())));
    }
    // Separators become %2F, which makes ../x the single name ..%2Fx. Dots are kept there and in
    // a.b, but a name made of nothing but dots is escaped, as ... shows below.
    EXPECT_EQ(GetDownFilePath(base.c_str(), &f1), base + L"..%2Fx(..%2F..%2Fy)/2020-01-01/");
    // Nothing was made beside or above the root.
    std::vector<std::string> outside;
    for (const auto& e : fs::directory_iterator(outer.Path())) outside.push_back(e.path().filename());
    EXPECT_EQ(outside, std::vector<std::string>{"rec"});
    EXPECT_EQ(SafePathComponent(L"..."), L"%2E%2E%2E");
    EXPECT_EQ(SafePathComponent(L"a.b"), L"a.b");
    // Long names are cut to 120 characters.
    EXPECT_EQ(SafePathComponent(std::wstring(300, L'x')).size(), 120u);
    EXPECT_EQ(SafePathComponent(L"车辆 1"), L"车辆 1");
}

TEST_F(DeviceHelpersTest, ChannelNamesOfTheMaskedChannels) {
    _tagGPSVehiDevRelation rec = modeltest::DevRecord("D1", 7, "1,2,3,4");
    rec.MainFlag = 1;
    CVehicleBase* v = MakeVehicle("V1", {rec});
    _tagGPSDevInfo info = *v->GetDeviceInfo();
    const char* names[] = {"N1", "N2", "N3", "N4"};
    // Channel names lie in 16-byte slots one after another, so name i starts 16 * i bytes past the
    // first.
    for (int i = 0; i < 4; ++i)
        modeltest::SetText(reinterpret_cast<char*>(&info) + vehirec::kChnName + 16 * i, 16, names[i]);
    v->SetDevInfo(&info);
    EXPECT_EQ(GetChannelString(7, 5), L"");  // the registry holds no device 7 yet
    // Making a vehicle does not register it; the lookups by device id find it after this call.
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(&v, 1, nullptr, 0);
    ASSERT_TRUE(CVehicleBaseMgr::GetInstance()->FindDvsDeviceByID(7).IsValid());
    // The mask 5 is binary 101, which selects channels 0 and 2. With -1 all bits are set, yet the
    // list ends with the device's four channels.
    EXPECT_EQ(GetChannelString(7, 5), L"N1,N3");
    EXPECT_EQ(GetChannelString(7, 0), L"");
    EXPECT_EQ(GetChannelString(7, -1), L"N1,N2,N3,N4");
    EXPECT_EQ(GetChannelString(8, 5), L"");

    std::wstring name = L"keep", chn = L"keep";
    // The channel index counts from 0, so 2 is N3, and the name returned is the vehicle's rather
    // than the device's.
    EXPECT_EQ(GetDevAndChnName(L"D1", 2, name, chn), 1);
    EXPECT_EQ(name, L"V1");
    EXPECT_EQ(chn, L"N3");
    name = chn = L"keep";
    // An unknown device returns 0 and leaves both output texts as they were.
    EXPECT_EQ(GetDevAndChnName(L"nobody", 2, name, chn), 0);
    EXPECT_EQ(name, L"keep");
    EXPECT_EQ(chn, L"keep");
    EXPECT_EQ(GetDevAndChnName(nullptr, 0, name, chn), 0);
}

TEST_F(DeviceHelpersTest, KeysAndFileNames) {
    EXPECT_EQ(GetVRKey(12, 0, 1), L"12-0-1");
    EXPECT_EQ(GetVRKey(_tagPreviewParam_S{-3, 4, 5}), L"-3-4-5");
    // The name starts after the last slash or backslash, and a colon in it becomes a dash. Dots
    // survive in b.txt, but a name of dots alone turns into dashes, so .. gives --.
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
    } const cases[] = {
        {L"D:\\a\\b.txt", L"b.txt"}, {L"dir/sub/c:d", L"c-d"},   {L"plain.txt", L"plain.txt"},
        {L"a\\../../x", L"x"},       {L"a/..", L"--"},           {L"x\\.", L"-"},
        {L"", L""},                   {L"end/", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(GetFileName(c.path), c.name) << WideToUtf8(c.path);
}

TEST_F(DeviceHelpersTest, FilePresenceAndConfigFolders) {
    // A size other than 0 beforehand shows that the helper resets it even when the file is
    // missing.
    unsigned long size = 99;
    const std::wstring missing = root.WPath() + L"missing.bin";
    EXPECT_EQ(IsFileEixt(missing.c_str(), size), 0);
    EXPECT_EQ(size, 0u);
    size = 99;
    // A folder counts as present, with size 0.
    EXPECT_EQ(IsFileEixt(root.WPath().c_str(), size), 1);
    EXPECT_EQ(size, 0u);
    root.Write("data.bin", std::string(1234, 'x'));
    const std::wstring data = root.WPath() + L"data.bin";
    EXPECT_EQ(IsFileEixt(data.c_str(), size), 1);
    EXPECT_EQ(size, 1234u);
    // Root can read a file whatever its mode, so the case would prove nothing there.
    if (geteuid() != 0) {  // an unreadable file still exists, with size 0
        chmod((root.Path() + "/data.bin").c_str(), 0);
        EXPECT_EQ(IsFileEixt(data.c_str(), size), 1);
        EXPECT_EQ(size, 0u);
    }
    EXPECT_EQ(IsFileEixt(nullptr, size), 0);

    const std::wstring folder = root.WPath() + L"cfg/a/b";
    // The result is 0 when the folders had to be created, parents included, and 1 when they were
    // already there.
    EXPECT_EQ(CheckQlvConfigPath(folder.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(root.Path() + "/cfg/a/b"));
    EXPECT_EQ(CheckQlvConfigPath(folder.c_str()), 1);
    EXPECT_EQ(OnIsRegistOCX(L"00000000-0000-0000-0000-000000000000"), 0);
}

// The export base shows its tips through the host's message tip.
class Exporter : public CExportDataBase {
public:
    std::wstring GetExcelLang(enumExcelLangusge) override { return L"caption"; }
};
std::wstring g_tipText;
// Returning 1 for flags of 0 and 9 otherwise lets the caller's result also prove which flags were
// passed.
int Tip(const wchar_t* text, const wchar_t*, unsigned int flags) {
    g_tipText = text;
    return flags == 0 ? 1 : 9;
}

TEST(ExportDataBaseTest, TipsGoThroughTheHostAndTheWriterIsASeam) {
    Exporter e;
    EXPECT_EQ(e.ShowMessageTip(L"no host"), 2);  // no host callback: Cancel
    SetShowMsgTipCB(&Tip, nullptr);
    EXPECT_EQ(e.ShowMessageTip(L"saved 3 rows"), 1);
    EXPECT_EQ(g_tipText, L"saved 3 rows");
    // The callback is shared by the process, so it is removed for the tests that follow.
    SetShowMsgTipCB(nullptr, nullptr);
    EXPECT_LT(e.WriteSpreadsheet(L"/nonexistent/x.xlsx", L"Sheet", ExportTable{}), 0);
}

// The device record's texts from UTF-8 to GBK, byte by byte.
TEST_F(DeviceHelpersTest, DeviceRecordTextsBecomeAnsi) {
    _tagGPSDevInfo in;
    unsigned char* raw = reinterpret_cast<unsigned char*>(&in);
    // The repeating letters leave no zero byte and make a lost or shifted byte visible in the
    // comparisons below.
    for (size_t i = 0; i < sizeof(in); ++i) raw[i] = static_cast<unsigned char>(0x41 + i % 26);
    const std::string name = "粤B12345";  // UTF-8
    // The field is zeroed before the text goes in; otherwise the letter pattern would run on
    // behind it.
    auto put = [&](size_t offset, size_t size, const std::string& text) {
        std::memset(raw + offset, 0, size);
        std::memcpy(raw + offset, text.data(), std::min(size, text.size()));
    };
    put(4, 32, name);
    put(68, 16, "车队");
    put(106, 94, "长名称");
    in.LayoutKind = 1;
    for (size_t off : {236u, 428u, 492u, 684u}) put(off, 16, "通道一");
    _tagGPSDevInfo out;
    ChangeDevInfoFromUTF8ToAsic(&out, &in);
    const unsigned char* o = reinterpret_cast<const unsigned char*>(&out);
    // Reading stops at the first zero byte, so each converted field has to be terminated. 通道一
    // shrinks from 9 bytes in UTF-8 to 6 in GBK and fits its 16 bytes.
    auto field = [&](size_t offset) { return std::string(reinterpret_cast<const char*>(o + offset)); };
    EXPECT_EQ(field(4), Utf8ToAnsi(name.c_str()));
    EXPECT_EQ(field(68), Utf8ToAnsi("车队"));
    EXPECT_EQ(field(106), Utf8ToAnsi("长名称"));
    for (size_t off : {236u, 428u, 492u, 684u}) EXPECT_EQ(field(off), Utf8ToAnsi("通道一")) << off;
    // The second text ends at 68 + 16 = 84 and the next starts at 106, which leaves 22 bytes
    // between them.
    EXPECT_EQ(std::memcmp(o + 84, raw + 84, 22), 0);  // numbers between the texts unchanged

    // Kind 2: only the four leading fields are converted.
    in.LayoutKind = 2;
    ChangeDevInfoFromUTF8ToAsic(&out, &in);
    EXPECT_EQ(field(4), Utf8ToAnsi(name.c_str()));
    // From 106 + 94 = 200 onwards the record must equal the input. The same output object held
    // converted channel texts from the first call, so this also shows that they were overwritten.
    EXPECT_EQ(std::memcmp(o + 200, raw + 200, sizeof(in) - 200), 0);
}

}  // namespace
