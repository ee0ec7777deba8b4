/*
 * Checks the values of the three control dialogs, turns them into JSON parameters and describes
 * them for the result row. The builders copy or convert the texts without testing them again, so
 * the matching check has to pass first. The wireless upgrade runs its check, builder and
 * description over one field table, whose order also yields the label and edit ids. The server
 * connection and the RSA key name their fields one by one.
 */
#include "termdesk/dialogs/bodies/ControlBodies.h"

#include "platform/core/Text.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

namespace {

void SetText(Json::Value& param, const char* key, const std::wstring& text) {
    param[key] = UrlEncodeIfNeeded(text.c_str());
}

// "%s:%s" of the label and text 12710 (the field holds a ';').
InputRefusal SemicolonRefusal(int labelId, int focusId) {
    return {BodyText(labelId) + L":" + BodyText(12710), focusId};
}

// Ports and the time limit are 16-bit fields on the terminal.
InputCheck CheckWord(const std::wstring& text, int labelId, int focusId) {
    // Empty text passes, so a caller that requires a value must test for that first, as
    // CheckServerConnect does. "-1" is refused because the minus sign is no digit.
    if (!text.empty() && !IsDecimalInRange(text, 0, 65535)) return RangeRefusal(labelId, 0, 65535, focusId);
    return std::nullopt;
}

}  // namespace

InputCheck CheckServerConnect(const ServerConnectValues& v) {
    if (v.control == 1) return std::nullopt;
    struct Field {
        const std::wstring& text;
        int labelId;
        int editId;
    };
    // Order decides which refusal the user sees: each text is tested for emptiness and then for
    // ';' before the next one is looked at. The empty refusal passes no edit id, so the focus
    // stays put, while the ';' refusal moves it.
    const Field texts[] = {{v.authCode, 13154, 4149}, {v.address, 12904, 4129}, {v.dialUser, 12902, 4127},
                           {v.apn, 12901, 4126},      {v.dialPassword, 12903, 4128}};
    for (const Field& f : texts) {
        if (f.text.empty()) return EmptyFieldRefusal(f.labelId);
        if (f.text.find(L';') != std::wstring::npos) return SemicolonRefusal(f.labelId, f.editId);
    }
    const Field numbers[] = {{v.tcpPort, 12905, 4130}, {v.udpPort, 12906, 4131}, {v.timeLimit, 12910, 4135}};
    // Emptiness of the three numbers is settled before their ranges. With TCP port "70000" and an
    // empty UDP port, the empty UDP port is reported first.
    for (const Field& f : numbers)
        if (f.text.empty()) return EmptyFieldRefusal(f.labelId);
    for (const Field& f : numbers)
        if (InputCheck r = CheckWord(f.text, f.labelId, f.editId)) return r;
    return std::nullopt;
}

Json::Value BuildServerConnectParam(const ServerConnectValues& v) {
    Json::Value p(Json::objectValue);
    p["Command"] = 2;
    p["COCT"] = int(v.control);
    SetText(p, "AUT", v.authCode);
    SetText(p, "DINA", v.apn);
    SetText(p, "DICT", v.dialUser);
    SetText(p, "DIPWD", v.dialPassword);
    SetText(p, "ADD", v.address);
    // Ports and the time limit go out as the typed text, not converted to numbers here.
    SetText(p, "TCP", v.tcpPort);
    SetText(p, "UDP", v.udpPort);
    SetText(p, "LITI", v.timeLimit);
    return p;
}

std::wstring DescribeServerConnect(const ServerConnectValues& v) {
    std::wstring text = DescribeLine(BodyText(13150), BodyText(v.control == 0 ? 13151 : 13152));
    text += DescribeLine(BodyText(13154), L"");
    text += DescribeLine(BodyText(12901), v.apn);
    text += DescribeLine(BodyText(12902), v.dialUser);
    text += DescribeLine(BodyText(12903), L"");
    text += DescribeLine(BodyText(12904), v.address);
    text += DescribeLine(BodyText(12905), v.tcpPort);
    text += DescribeLine(BodyText(12906), v.udpPort);
    text += DescribeLine(BodyText(12910), v.timeLimit);
    return text;
}

namespace {

// The eleven fields of the upgrade dialog in table order (edits 4125-4135,
// labels 12900-12910).
struct UpgradeField {
    const std::wstring* text;
    const char* key;
};
// The entries point into v, so the list must not outlive it. Position matters: index i stands for
// label 12900 + i and edit 4125 + i, so tcpPort at index 5 gives 12905 and 4130, the ids
// CheckWirelessUpgrade also writes out by hand. Inserting or moving an entry shifts the ids of
// those after it.
std::vector<UpgradeField> UpgradeFields(const WirelessUpgradeValues& v) {
    return {{&v.url, "URL"},       {&v.apn, "DINA"},         {&v.dialUser, "DICT"},        {&v.dialPassword, "DIPWD"},
            {&v.address, "ADD"},   {&v.tcpPort, "TCP"},      {&v.udpPort, "UDP"},          {&v.makerId, "PRID"},
            {&v.hardwareVersion, "HAV"}, {&v.firmwareVersion, "SOV"}, {&v.timeLimit, "LITI"}};
}

}  // namespace

InputCheck CheckWirelessUpgrade(const WirelessUpgradeValues& v) {
    std::vector<UpgradeField> fields = UpgradeFields(v);
    // The ';' test covers the whole table before a number is range-checked, so a ';' in the last
    // field is reported ahead of a bad TCP port.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].text->find(L';') != std::wstring::npos) return SemicolonRefusal(12900 + int(i), 4125 + int(i));
    if (InputCheck r = CheckWord(v.tcpPort, 12905, 4130)) return r;
    if (InputCheck r = CheckWord(v.udpPort, 12906, 4131)) return r;
    return CheckWord(v.timeLimit, 12910, 4135);
}

Json::Value BuildWirelessUpgradeParam(const WirelessUpgradeValues& v) {
    Json::Value p(Json::objectValue);
    p["Command"] = 1;
    // The maker id is recognised by its address, not its content, so another field with equal text
    // is not cut. The cut comes before SetText encodes the text, so the ten characters are counted
    // as typed.
    for (const UpgradeField& f : UpgradeFields(v))
        SetText(p, f.key, f.text == &v.makerId ? v.makerId.substr(0, 10) : *f.text);
    return p;
}

std::wstring DescribeWirelessUpgrade(const WirelessUpgradeValues& v) {
    std::wstring text;
    std::vector<UpgradeField> fields = UpgradeFields(v);
    // The password is found by address too. The maker id is shown in full here, although only its
    // first ten characters are sent.
    for (size_t i = 0; i < fields.size(); ++i)
        text += DescribeLine(BodyText(12900 + int(i)), fields[i].text == &v.dialPassword ? std::wstring() : *fields[i].text);
    return text;
}

InputCheck CheckRsaKey(const RsaKeyValues& v) {
    // The modulus is tested first, so when both are empty the message names N.
    if (v.modulus.empty()) return InputRefusal{L"N " + BodyText(12703)};
    if (v.exponent.empty()) return InputRefusal{L"E " + BodyText(12703)};
    return std::nullopt;
}

Json::Value BuildRsaKeyParam(const RsaKeyValues& v) {
    Json::Value p(Json::objectValue);
    // The exponent is sent as a JSON integer; nine digits reach at most 999999999, which fits a
    // 32-bit int. The modulus stays text.
    p["E"] = platform::ParseInt(std::wstring_view(v.exponent));
    SetText(p, "N_S", v.modulus);
    return p;
}

std::wstring DescribeRsaKey(const RsaKeyValues& v) { return DescribeLine(L"E", v.exponent) + DescribeLine(L"N", v.modulus); }
