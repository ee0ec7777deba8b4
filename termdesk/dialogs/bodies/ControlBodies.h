// The bodies of the terminal control dialogs that speak JSON: the server
// connection and the wireless upgrade (0x8105, command words 2 and 1) and the
// platform's RSA public key (0x8A00). Each takes the values the dialog took from
// its controls at the press of its send button and gives the input check's
// refusal, the parameter object (written by JsonWrite) and the result row's
// description. Pure functions; the dialogs call them on the UI thread.
//
// Passwords and authentication codes are sent but never described: their
// labels stand with an empty value.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "termdesk/controls/TermdeskExport.h"
#include "termdesk/dialogs/bodies/BodyTexts.h"

// CDlgSetupConSer: connection control 0 switches to the given server (every
// field required), 1 switches back to the default server (nothing required).
struct ServerConnectValues {
    uint8_t control = 0;      // "COCT"
    std::wstring authCode;    // edit 4149, "AUT"
    std::wstring apn;         // edit 4126, "DINA"
    std::wstring dialUser;    // edit 4127, "DICT"
    std::wstring dialPassword;  // edit 4128, "DIPWD"
    std::wstring address;     // edit 4129, "ADD"
    std::wstring tcpPort;     // edit 4130, "TCP"
    std::wstring udpPort;     // edit 4131, "UDP"
    std::wstring timeLimit;   // edit 4135, "LITI" (minutes)
};
TERMDESK_API InputCheck CheckServerConnect(const ServerConnectValues& v);
TERMDESK_API Json::Value BuildServerConnectParam(const ServerConnectValues& v);
TERMDESK_API std::wstring DescribeServerConnect(const ServerConnectValues& v);

// CDlgSetupUpGrade: every field may be empty.
struct WirelessUpgradeValues {
    std::wstring url;            // 4125 "URL"
    std::wstring apn;            // 4126 "DINA"
    std::wstring dialUser;       // 4127 "DICT"
    std::wstring dialPassword;   // 4128 "DIPWD"
    std::wstring address;        // 4129 "ADD"
    std::wstring tcpPort;        // 4130 "TCP"
    std::wstring udpPort;        // 4131 "UDP"
    std::wstring makerId;        // 4132 "PRID" (first 10 characters)
    std::wstring hardwareVersion;  // 4133 "HAV"
    std::wstring firmwareVersion;  // 4134 "SOV"
    std::wstring timeLimit;      // 4135 "LITI"
};
TERMDESK_API InputCheck CheckWirelessUpgrade(const WirelessUpgradeValues& v);
TERMDESK_API Json::Value BuildWirelessUpgradeParam(const WirelessUpgradeValues& v);
TERMDESK_API std::wstring DescribeWirelessUpgrade(const WirelessUpgradeValues& v);

// CDlgRSA.
struct RsaKeyValues {
    std::wstring exponent;  // edit 4219, "E" (digits, at most 9)
    std::wstring modulus;   // edit 4220, "N_S" (at most 128 characters)
};
TERMDESK_API InputCheck CheckRsaKey(const RsaKeyValues& v);
TERMDESK_API Json::Value BuildRsaKeyParam(const RsaKeyValues& v);
TERMDESK_API std::wstring DescribeRsaKey(const RsaKeyValues& v);
