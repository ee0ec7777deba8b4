// CMgrAppInfo: the current login and the server information record (load-order
// object 14).
//   SetLoginInfo(address, port, company, user, password, entered)  the six values;
//        "entered" is what the user typed or picked in the login dialog.
//   SetAppInfo / GetAppInfo     the 324-byte server record, copied whole.
//   GetDirSvrIP(flag)           the record's web host when it is set and is a valid
//                               host text (IsValidHostText); otherwise the directory
//                               server for flag 1 and the entered address for flag 0.
//   GetWebUrl()                 "https://%s:%d/" when the https byte is set, else
//                               "http://%s:%d/", of GetDirSvrIP(1) and the web port;
//                               empty when that host is no valid host text.
//   IsAdmin()                   the server's answer (CUserPrivilegeManger::IsAdmin:
//                               server flag 0), never the typed user name.
//   Server predicates           version byte 0 = old server; extension level "at
//                               least" tests (negative levels count as below 1).
// Address aliases come only from the alias file (ServerAlias.ini in the application
// folder unless SetAliasFile names another), and only where it enables them:
//   [DisplayAlias] Enable=1, Count=n, Alias<i>=shown text, Address<i>=real address;
//        used in builds with variant bit 3 and sub-variant bit 0.
//   [TestServer] Enable=1, Count=n, Word<i>=alias word, Address<i>=its address,
//        NetworkPrefix=address up to the last part (a number 2..254 of at most three
//        digits is appended; 1..254 count as test servers for IsTestIP).
// Without the file, or with Enable=0, no address is ever replaced and IsTestIP is 0.
// The password is kept in memory for the host's re-login only; it is wiped by
// ClearLoginPwd and when the object goes.
// Every operation holds the object's lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/MutexLock.h"
#include "basekit/foundation/core/StaticObject.h"

#pragma pack(push, 1)
struct _tagGPSAppInfo {
    int32_t nReserve0;       // 0
    int32_t nWebPort;        // 4
    char szWebHost[288];     // 8, ANSI, NUL-terminated; empty: the directory server
    int8_t cSvrVersion;      // 296: 0 old generation, 1 and above UTF-8 texts
    int8_t cVersionEx;       // 297: extension level 0..8
    uint8_t reserve1[18];    // 298
    int8_t cWebHttps;        // 316
    uint8_t reserve2[7];     // 317
};
#pragma pack(pop)
static_assert(sizeof(_tagGPSAppInfo) == 324);
static_assert(offsetof(_tagGPSAppInfo, nWebPort) == 4);
static_assert(offsetof(_tagGPSAppInfo, szWebHost) == 8);
static_assert(offsetof(_tagGPSAppInfo, cSvrVersion) == 296);
static_assert(offsetof(_tagGPSAppInfo, cVersionEx) == 297);
static_assert(offsetof(_tagGPSAppInfo, cWebHttps) == 316);

// What FillCombobox fills: the host adapts its combo box to this.
class BASEKIT_API CAliasComboBox {
public:
    virtual ~CAliasComboBox() = default;
    virtual void ResetContent() = 0;
    virtual int AddString(const std::wstring& text) = 0;
};

class BASEKIT_API CMgrAppInfo : public CStaticObject<CMgrAppInfo> {
    friend class CStaticObject<CMgrAppInfo>;

public:
    void SetLoginInfo(const std::wstring& address, unsigned short port, const std::wstring& company,
                      const std::wstring& user, const std::wstring& password, const std::wstring& entered);
    void SetAppInfo(const _tagGPSAppInfo& info);
    _tagGPSAppInfo GetAppInfo();

    std::wstring GetLoginUsr();
    std::wstring GetLoginPwd();
    std::wstring GetLoginCmp();
    unsigned short GetDirSvrPort();
    std::wstring GetDirSvrIP(int flag);
    int GetWebHttps();
    int GetWebPort();
    void GetWebUrl(wchar_t* out);  // at least 260 characters
    std::wstring GetWebUrl();
    int IsAdmin();
    void ClearLoginPwd();
    // "<user>_<address as entered or web host>", each part made safe as one folder
    // name (EncodePathComponent): the per-login folder's name.
    std::wstring GetLoginFolderName();

    int IsVersionOld();
    int IsVersionOldUtf();
    int IsVersionExOld();
    int IsVersionExTTS1024();
    int IsVersionExServerLoadMap();
    int IsVersionExMapLableUtf8();
    int IsVersionExTTSUtf8();
    int IsVersionExTrans2048();
    int IsVersionExMutliPlayback();
    int IsVersionExOtherParam();

    int IsTestIP();
    std::wstring FalseIP2TrueIP(const std::wstring& text);
    std::wstring TrueIP2False(const std::wstring& text);
    void FillCombobox(CAliasComboBox* combo);
    void SetAliasFile(const std::wstring& path);  // also forgets the loaded aliases

private:
    CMgrAppInfo();
    ~CMgrAppInfo();
    int Level();
    void FillAliases();
    bool TestServer(const std::wstring& text, bool forIsTestIP, std::wstring* address);

    std::wstring m_strDirSvrIP;
    std::wstring m_strEnteredIP;
    unsigned short m_nDirSvrPort = 0;
    std::wstring m_strCompany;
    std::wstring m_strUser;
    std::wstring m_strPassword;
    _tagGPSAppInfo m_info;
    // The server version and extension level of m_info, read on every status text
    // without taking m_cs (written with m_info, under it).
    std::atomic<int> m_svrVersion{0};
    std::atomic<int> m_versionEx{0};
    std::map<std::wstring, std::wstring> m_mapAlias;  // shown text -> real address
    bool m_bAliasFilled = false;
    std::wstring m_strAliasFile;
    CMutexLock m_cs;
};
template <> CMgrAppInfo CStaticObject<CMgrAppInfo>::m_Instance;

// A host name or address usable in a URL and as part of a folder name: 1..253
// characters of letters, digits, '.', '-', '_' and ':' (IPv6 in brackets too), not
// starting with '.' or '-', without "..".
BASEKIT_API bool IsValidHostText(const std::wstring& host);
// One folder-name component from outside text: every character outside
// [A-Za-z0-9._ -] becomes %XX (UTF-8 bytes), the text is cut to 64 source
// characters, and "", "." and ".." become "_".
BASEKIT_API std::wstring EncodePathComponent(const std::wstring& text);
