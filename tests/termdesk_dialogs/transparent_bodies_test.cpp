// The transparent bodies byte for byte and their answers as tables: parameter
// list bodies and replies (overrunning items inside an exactly sized buffer, so
// the sanitizer build sees any read past it), attribute layouts A and B, the
// audio and video answer, the oil and electricity body, the restriction answer.
#include <gtest/gtest.h>

#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/controls/Foundation.h"
#include "termdesk/dialogs/control/TransparentBodies.h"

namespace {
using Bytes = std::vector<uint8_t>;
// Checks the builders of request bodies, the parsers of answers and the formatters of their text
// on literal bytes, with no dialog and no connection. Attribute answers come from a helper that
// varies the id width, the version texts and the IMEI, which gives each layout a known length.
// Expected texts that depend on the language are put together from the same string lookup as the
// real ones, so they hold under whichever table is loaded. That table is shared state: the audio
// and video test loads two small language files into it.
std::wstring T(int id) { return CLanguage::GetInstance()->GetString(id); }

// A 0x0107 answer: type, manufacturer, model, id of idBytes, ICCID, versions,
// the two module bytes and an optional IMEI.
Bytes Attributes(int idBytes, const std::string& hw, const std::string& fw, bool imei) {
    Bytes b = {0x00, 0x81, 'M', 'K', 'R', '0', '1'};
    std::string model = "MODEL-X";
    // Short texts are padded with zeros to their fixed width, and the formatted text has to end at
    // the padding.
    model.resize(20, '\0');
    b.insert(b.end(), model.begin(), model.end());
    std::string id = "ID7";
    id.resize(size_t(idBytes), '\0');
    b.insert(b.end(), id.begin(), id.end());
    Bytes iccid = {0x89, 0x86, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    b.insert(b.end(), iccid.begin(), iccid.end());
    // Each version text follows its own length byte, so the place of everything after it depends
    // on n and m.
    b.push_back(uint8_t(hw.size()));
    b.insert(b.end(), hw.begin(), hw.end());
    b.push_back(uint8_t(fw.size()));
    b.insert(b.end(), fw.begin(), fw.end());
    b.push_back(0x03);  // GPS and BeiDou
    b.push_back(0x21);  // GPRS and TD-LTE
    if (imei) {
        std::string i = "860000000000001";
        b.insert(b.end(), i.begin(), i.end());
    }
    return b;
}
}  // namespace

TEST(ParamBodies, QueryAndSetBytes) {
    // A count byte comes first, then each id as four bytes with the highest first.
    EXPECT_EQ(BuildParamQueryBody({0x55}), (Bytes{1, 0, 0, 0, 0x55}));
    EXPECT_EQ(BuildParamQueryBody({0x57, 0x5D}), (Bytes{2, 0, 0, 0, 0x57, 0, 0, 0, 0x5D}));
    // An empty list still makes a body: the count byte 0 alone.
    EXPECT_EQ(BuildParamQueryBody({}), Bytes{0});
    EXPECT_EQ(BuildParamSetBody({{0x55, 4, 120}}), (Bytes{1, 0, 0, 0, 0x55, 4, 0, 0, 0, 0x78}));
    // Each item is the id, a width byte and the value in that many bytes, highest first. With
    // width 2, 0x0A19 goes out as 0A 19 and 30 as 00 1E.
    EXPECT_EQ(BuildParamSetBody({{0x5D, 2, 0x0A19}, {0x5E, 2, 30}}),
              (Bytes{2, 0, 0, 0, 0x5D, 2, 0x0A, 0x19, 0, 0, 0, 0x5E, 2, 0x00, 0x1E}));
    EXPECT_EQ(BuildParamSetBody({{0x50, 4, uint32_t(-1)}}), (Bytes{1, 0, 0, 0, 0x50, 4, 0xFF, 0xFF, 0xFF, 0xFF}));
    std::vector<ParamSetItem> all;
    // Takes one item from each table row, so the size covers the whole table: the count byte plus
    // 5 bytes and the width for each row. Adding a row or changing a width changes the 128.
    for (int i = 0; i < kParamRowCount; ++i) all.push_back({ParamRows()[i].paramId, ParamRows()[i].width, 1});
    EXPECT_EQ(BuildParamSetBody(all).size(), 128u) << "the longest body";
}

TEST(ParamBodies, ReplyItemsStayInsideTheData) {
    const Bytes reply = {2, 0, 0, 0, 0x57, 4, 0, 0, 0x0E, 0x10, 0, 0, 0, 0x5D, 2, 0x0A, 0x19};
    auto items = ParseParamReply(reply.data(), int(reply.size()));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].paramId, 0x57u);
    EXPECT_EQ(items[0].value, (Bytes{0, 0, 0x0E, 0x10}));
    EXPECT_EQ(items[1].paramId, 0x5Du);
    EXPECT_EQ(items[1].value, (Bytes{0x0A, 0x19}));

    // A full 1,024-byte record whose counted items overrun it: the last item's
    // length points 200 bytes past the end.
    Bytes record(1024, 0);
    // The count claims far more items than the record can hold, so the parser has to stop at the
    // end of the data and not rely on the count.
    record[0] = 200;
    int at = 1;
    // Each item takes 5 + 200 = 205 bytes. Items start at 1, 206, 411 and 616, and the loop stops
    // at 821 because 821 + 205 = 1026 is past 1024.
    while (at + 5 + 200 <= 1024) {
        record[at + 3] = 0x50;
        record[at + 4] = 200;
        at += 205;
    }
    // This head fits, but its value would run from 826 to 1081, so the item is dropped and the
    // four before it are kept.
    record[at + 3] = 0x51;
    record[at + 4] = 255;
    items = ParseParamReply(record.data(), int(record.size()));
    EXPECT_EQ(items.size(), 4u) << "the overrunning fifth item is not read";
    // Truncated heads, unknown ids skipped by their length, empty data.
    const Bytes cut = {3, 0, 0, 0x12, 0x34, 1, 7, 0, 0};
    // Three items are announced. The first takes bytes 1 to 6, and the two bytes left can't hold
    // another 5-byte head.
    items = ParseParamReply(cut.data(), int(cut.size()));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].paramId, 0x1234u);
    // The last item's value ending on the last byte is read; one byte short, it is not.
    const Bytes exact = {2, 0, 0, 0, 1, 1, 9, 0, 0, 0, 2, 2, 0xAA, 0xBB};
    items = ParseParamReply(exact.data(), int(exact.size()));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].value, (Bytes{0xAA, 0xBB}));
    // Without the last byte the second item's two-byte value no longer fits. The first item is
    // still returned.
    const Bytes shortValue(exact.begin(), exact.end() - 1);
    EXPECT_EQ(ParseParamReply(shortValue.data(), int(shortValue.size())).size(), 1u);
    // A length of 0 with a good pointer and a null pointer with a positive length both give an
    // empty list.
    EXPECT_TRUE(ParseParamReply(reply.data(), 0).empty());
    EXPECT_TRUE(ParseParamReply(nullptr, 10).empty());
}

TEST(DeviceAttributes, LayoutsByLength) {
    // The layouts are told apart by whether their lengths add up. In the 58-byte answer, reading n
    // where the shorter layout has it hits an ICCID byte, and the m after it is 0x45 = 69, which
    // doesn't fit.
    struct Case {
        Bytes answer;
        bool ok;
        bool layoutB;
        bool imei;
    } cases[] = {
        {Attributes(7, "H", "F", false), true, false, false},   // 50 bytes
        {Attributes(7, "H", "F", true), true, false, true},     // 65 bytes
        {Attributes(15, "H", "F", false), true, true, false},   // 58 bytes
        {Attributes(15, "H", "F", true), true, true, true},     // 73 bytes
        {Bytes(40, 0), false, false, false},
        {Bytes(48, 0), true, false, false},                     // n = m = 0
        {Bytes(52, 9), false, false, false},                    // too short for B's n
    };
    // One byte long is no layout: after the versions, and after the IMEI.
    for (Bytes longer : {Attributes(7, "H", "F", false), Attributes(7, "H", "F", true),
                         Attributes(15, "H", "F", false), Attributes(15, "H", "F", true)}) {
        longer.push_back(0);
        DeviceAttributes a;
        EXPECT_FALSE(ParseDeviceAttributes(longer.data(), int(longer.size()), &a)) << longer.size();
    }
    for (const Case& c : cases) {
        // Exactly sized copies: a read past the answer is a sanitizer error.
        Bytes data = c.answer;
        DeviceAttributes a;
        ASSERT_EQ(ParseDeviceAttributes(data.data(), int(data.size()), &a), c.ok) << data.size();
        // The two flags are compared only for accepted answers.
        if (!c.ok) continue;
        EXPECT_EQ(a.layoutB, c.layoutB) << data.size();
        EXPECT_EQ(a.hasImei, c.imei) << data.size();
    }
    // Ties the helper's lengths to the sizes noted in the table.
    EXPECT_EQ(cases[0].answer.size(), 50u);
    EXPECT_EQ(cases[2].answer.size(), 58u);
}

TEST(DeviceAttributes, ExactText) {
    // D6 D0 is one Chinese character in GBK, so this version is four bytes long but three
    // characters.
    Bytes data = Attributes(7, "HW\xD6\xD0", "FW1", true);
    DeviceAttributes a;
    ASSERT_TRUE(ParseDeviceAttributes(data.data(), int(data.size()), &a));
    EXPECT_EQ(a.iccid, L"898601234567" L"89ABCDEF");
    EXPECT_EQ(a.hardwareVersion, L"HW中");
    const std::wstring type = L"适用客运车辆,不适用危险品车辆,不适用普通货运车辆,不适用出租车辆,不支持硬盘录像,分体机";
    EXPECT_EQ(TerminalTypeText(0x0081), type);
    // The last bit of each attribute byte alone.
    EXPECT_EQ(CommAttributeText(0x80), L"不支持GPRS通信,不支持CDMA通信,不支持TD-SCDMA通信,不支持WCDMA通信,"
                                       L"不支持CDMA2000通信,不支持TD-LTE通信,支持其他通信通信");
    // Bit 3 is the fourth phrase here. In the communication byte above, the last phrase belongs to
    // bit 7 although it is only the seventh.
    EXPECT_EQ(GnssAttributeText(0x08), L"不支持 GPS 定位,不支持北斗定位,不支持 GLONASS 定位,支持 Galileo 定位");
    const std::wstring body = L": V1\r\n终端类型: " + type +
                              L"\r\n制造商 ID: MKR01\r\n终端型号: MODEL-X\r\n终端 ID: ID7\r\n"
                              L"终端 SIM 卡ICCID: 89860123456789ABCDEF\r\n终端硬件版本号: HW中\r\n终端固件版本号: FW1\r\n"
                              L"GNSS 模块属性: 支持 GPS 定位,支持北斗定位,不支持 GLONASS 定位,不支持 Galileo 定位\r\n"
                              L"通信模块属性: 支持GPRS通信,不支持CDMA通信,不支持TD-SCDMA通信,不支持WCDMA通信,"
                              L"不支持CDMA2000通信,支持TD-LTE通信,不支持其他通信通信";
    // The last argument alone decides about the IMEI line: the same answer, which has one, is
    // formatted without it and then with it.
    EXPECT_EQ(FormatDeviceAttributes(a, L"V1", false), T(13421) + body);
    EXPECT_EQ(FormatDeviceAttributes(a, L"V1", true), T(13421) + body + L"\r\n终端IMEI: 860000000000001");
    Bytes plain = Attributes(7, "H", "F", false);
    ASSERT_TRUE(ParseDeviceAttributes(plain.data(), int(plain.size()), &a));
    EXPECT_NE(FormatDeviceAttributes(a, L"V1", true).find(L"\r\n终端IMEI: "), std::wstring::npos)
        << "the IMEI line stays, empty, without an IMEI";
}

TEST(AudioVideoAnswer, TenLinesAndWrongLengths) {
    // Decoded by the text expected below: 0x13 is AAC, then 1 channel, rate code 0 for 8000 Hz,
    // width code 1 for 16 bits, 0x0140 = 320 for the frame length, 1 for output, 0x62 for H.264,
    // then 4 and 8 channels.
    const Bytes answer = {0x13, 0x01, 0x00, 0x01, 0x01, 0x40, 0x01, 0x62, 0x04, 0x08};
    {
        // Byte 6 alone decides the audio output line (byte 5 beside it is not 0);
        // the two words need texts of their own to tell them apart.
        QTemporaryDir dir;
        const QString lang = dir.filePath("words");
        QFile file(lang);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[STRING]\n15105=Out\n15106=Yes\n15107=No\n");
        // Closed before loading so that the buffered text is in the file.
        file.close();
        TD_LoadLanguageFile(lang.toStdWString().c_str());
        Bytes noOutput = answer;
        noOutput[6] = 0;
        std::wstring with, without;
        ASSERT_TRUE(FormatAudioVideoAnswer(answer.data(), 10, L"V1", &with));
        ASSERT_TRUE(FormatAudioVideoAnswer(noOutput.data(), 10, L"V1", &without));
        EXPECT_NE(with.find(L"\r\nOut: Yes\r\n"), std::wstring::npos);
        EXPECT_NE(without.find(L"\r\nOut: No\r\n"), std::wstring::npos);
        QFile empty(dir.filePath("empty"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.write("[STRING]\n");
        empty.close();
        TD_LoadLanguageFile(dir.filePath("empty").toStdWString().c_str());
    }
    std::wstring text;
    ASSERT_TRUE(FormatAudioVideoAnswer(answer.data(), 10, L"V1", &text));
    const std::wstring want = T(13421) + L": V1\r\n" + T(15100) + L": AAC " + T(13457) + L"\r\n" + T(15101) +
                              L": 1\r\n" + T(15102) + L": 8000 Hz\r\n" + T(15103) + L": 16 " + T(11013) + L"\r\n" +
                              T(15104) + L": 320\r\n" + T(15105) + L": " + T(15106) + L"\r\n" + T(15108) +
                              L": H.264 " + T(13458) + L"\r\n" + T(15109) + L": 4\r\n" + T(15110) + L": 8\r\n";
    EXPECT_EQ(text, want);
    Bytes eleven = answer;
    eleven.push_back(0);
    EXPECT_FALSE(FormatAudioVideoAnswer(answer.data(), 9, L"V1", &text));
    EXPECT_FALSE(FormatAudioVideoAnswer(eleven.data(), 11, L"V1", &text));
    EXPECT_FALSE(FormatAudioVideoAnswer(answer.data(), 0, L"V1", &text));
    // A codec code gives an empty text for 0, a known name, the bare number for 91, or Unknown
    // with the number for others such as 50 and -3. Rate and width codes past their lists give an
    // empty text.
    struct Name {
        std::wstring got, want;
    } names[] = {
        {AvCodecName(0), L""},           {AvCodecName(28), L"AMR " + T(13457)}, {AvCodecName(91), L"91"},
        {AvCodecName(101), L"SVAC " + T(13458)}, {AvCodecName(50), L"Unknown:50"}, {AvCodecName(-3), L"Unknown:-3"},
        {AudioSampleRateName(3), L"48000 Hz"},  {AudioSampleRateName(4), L""},  {AudioSampleBitsName(2), L"32 " + T(11013)},
        {AudioSampleBitsName(3), L""},
    };
    for (const Name& n : names) EXPECT_EQ(n.got, n.want);
}

TEST(OilAndRestriction, BodiesAndAnswers) {
    SYSTEMTIME t{};
    t.wYear = 2024, t.wMonth = 5, t.wDay = 6, t.wHour = 7, t.wMinute = 8, t.wSecond = 9;
    // The type byte is followed by the time in BCD with a two-digit year: 2024 becomes 0x24, and
    // minute 59 below becomes 0x59, not 0x3B.
    EXPECT_EQ(BuildOilElecBody(0x55, t), (Bytes{0x55, 0x24, 0x05, 0x06, 0x07, 0x08, 0x09}));
    t.wYear = 2031, t.wMonth = 12, t.wDay = 31, t.wHour = 23, t.wMinute = 59, t.wSecond = 58;
    EXPECT_EQ(BuildOilElecBody(0x00, t), (Bytes{0x00, 0x31, 0x12, 0x31, 0x23, 0x59, 0x58}));
    // Success needs exactly four bytes with a last byte of 0. Another length or result gives 6.
    const Bytes ok = {0x00, 0x01, 0x8F, 0x00}, refused = {0x00, 0x01, 0x8F, 0x01}, five = {0, 1, 0x8F, 0, 0};
    EXPECT_EQ(CheckRestrictionReply(ok.data(), 4), 0);
    EXPECT_EQ(CheckRestrictionReply(refused.data(), 4), 6);
    EXPECT_EQ(CheckRestrictionReply(five.data(), 5), 6);
    EXPECT_EQ(CheckRestrictionReply(ok.data(), 3), 6) << "one byte short, though the next byte is 0";
    EXPECT_EQ(CheckRestrictionReply(nullptr, 0), 6);
}
