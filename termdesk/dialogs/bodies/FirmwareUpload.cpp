/*
 * Uploads a firmware file through hubwire and turns the place where it landed into an upgrade
 * instruction. Start hashes the file, opens the upload and registers a Relay; the worker's
 * messages pass through OnWorkerMsg and the post function and come back in OnUploadMsg. The handle
 * m_hUpload marks a running upload, and CloseUpload clears it together with the relay. Message 2
 * fills m_destination, from which InstructionParam later builds the command.
 */
#include "termdesk/dialogs/bodies/FirmwareUpload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <QCryptographicHash>
#include <QFile>

#include "basekit/foundation/text/ErrorString.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"
#include "termdesk/frame/CommandHelpers.h"

void FtpDestination::Wipe() {
    for (std::string* s : {&server, &user, &password, &path}) {
        // Writing through a volatile pointer keeps the compiler from dropping the zeros as dead
        // stores. It has to happen before clear(), which sets the size to 0.
        volatile char* p = s->data();
        for (size_t i = 0; i < s->size(); ++i) p[i] = 0;
        s->clear();
    }
    port = 0;
}

bool BuildUpgradeInstruction(const FtpDestination& d, Json::Value* out) {
    auto clean = [](const std::string& s) {
        // The bytes are read as unsigned: as a signed char, a byte such as 0xC4 would be negative,
        // fall below 0x20 and get non-ASCII names refused.
        for (unsigned char c : s)
            if (c == ';' || c == ',' || c < 0x20) return false;
        return true;
    };
    // User and password may be empty; their places in the instruction then stay as two adjoining
    // semicolons.
    if (d.server.empty() || d.path.empty() || d.port < 1 || d.port > 65535) return false;
    if (!clean(d.server) || !clean(d.user) || !clean(d.password) || !clean(d.path)) return false;
    std::string text = "$$upgrade;" + d.server + ";" + std::to_string(d.port) + ";" + d.user + ";" + d.password +
                       ";" + d.path + ";";
    if (text.size() > 511) return false;
    if (out) {
        Json::Value p(Json::objectValue);
        p["Flag"] = 1;
        p["TextInfo"] = text;
        *out = p;
        volatile char* t = text.data();
        for (size_t i = 0; i < text.size(); ++i) t[i] = 0;
    }
    return true;
}

// The serial is copied here because m_serial moves on with the next Start, while a message must
// keep the number of the upload that sent it.
struct CFirmwareUpload::Relay {
    CFirmwareUpload* owner;
    uint32_t serial;
};

CFirmwareUpload::CFirmwareUpload(PostFn post) : m_post(std::move(post)) {}

CFirmwareUpload::~CFirmwareUpload() { Reset(); }

// Runs on hubwire's worker, so it reads only the relay and m_post and leaves the upload's state to
// OnUploadMsg. With no post function the message is dropped.
void CFirmwareUpload::OnWorkerMsg(int message, int parameter, void* user) {
    Relay* relay = static_cast<Relay*>(user);
    if (relay->owner->m_post) relay->owner->m_post(relay->serial, message, parameter);
}

void CFirmwareUpload::CloseUpload() {
    if (!m_hUpload) return;
    HUBWIRE_ULStopUpload(m_hUpload);
    HUBWIRE_ULCloseUpload(m_hUpload);  // joins the worker: no callback after this
    m_hUpload = nullptr;
    // Freed last: until the close has joined the worker, a callback may still use this pointer.
    m_relay.reset();
}

void CFirmwareUpload::Reset() {
    CloseUpload();
    m_destination.Wipe();
    m_bHasDestination = false;
}

InputCheck CFirmwareUpload::Start(const std::wstring& path) {
    if (path.empty()) return InputRefusal{L"请选择升级文件!"};
    std::string narrow = platform::WideToUtf8(path);
    struct stat st {};
    if (::stat(narrow.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return InputRefusal{L"升级文件不存在!"};
    // Comes after the path checks, so an empty or missing path leaves a running upload and the
    // last destination alone. From here on both are gone, even if the new upload fails to start.
    Reset();
    size_t slash = path.find_last_of(L"/\\");
    m_fileName = slash == std::wstring::npos ? path : path.substr(slash + 1);
    QFile file(QString::fromStdWString(path));
    QCryptographicHash md5(QCryptographicHash::Md5);
    // Hashing reads the whole file before the upload starts. On failure size and digest are
    // cleared, so they cannot describe the previous file under the new name.
    if (!file.open(QIODevice::ReadOnly) || !md5.addData(&file)) {
        m_fileSize = 0;
        m_fileMd5.clear();
        return InputRefusal{kStatusPrefix + GETErrorString(1)};
    }
    m_fileSize = uint64_t(file.size());
    m_fileMd5 = md5.result().toHex().toStdString();
    _tagULFileInfoEx info{};
    std::string gbk = WideToGbkString(m_fileName.c_str());
    std::memcpy(info.head, gbk.data(), std::min<size_t>(gbk.size(), 63));
    uint32_t kind = 2;  // the word at byte 108, the file server's kind of upload
    std::memcpy(&info.rest[0], &kind, sizeof(kind));  // rest begins at byte 108
    // -1 differs from a first progress of 0, so that 0% is shown.
    m_lastProgress = -1;
    // The new serial makes messages still queued from an earlier upload fail the test in
    // OnUploadMsg.
    m_relay = std::make_unique<Relay>(Relay{this, ++m_serial});
    if (HUBWIRE_ULOpenFile2FtpSvrMD5(&m_hUpload) != 0 || !m_hUpload) {
        m_hUpload = nullptr;
        m_relay.reset();
        return InputRefusal{kStatusPrefix + GETErrorString(1)};
    }
    HUBWIRE_ULSetFileInfoMD5ExW(m_hUpload, path.c_str(), &info);
    // The callback is set before the start, so the worker's first message already has a receiver.
    HUBWIRE_ULSetUploadMsgCB(m_hUpload, m_relay.get(), &CFirmwareUpload::OnWorkerMsg);
    if (HUBWIRE_ULStartUpload(m_hUpload) != 0) {
        // The file exists but cannot be opened for reading.
        CloseUpload();
        return InputRefusal{kStatusPrefix + GETErrorString(1)};
    }
    return std::nullopt;
}

std::wstring CFirmwareUpload::OnUploadMsg(uint32_t serial, int message, int parameter) {
    // The handle test also drops messages that arrive after 1 or 2 has closed this same upload.
    if (!m_hUpload || serial != m_serial) return {};
    auto progress = [](int percent) { return platform::Format(L"上传文件进度:%d%%", percent); };
    switch (message) {
    case 1:
        CloseUpload();
        return kStatusPrefix + GETErrorString(parameter);
    case 2: {
        char server[32] = {}, user[32] = {}, password[32] = {}, path[260] = {};
        int port = 0;
        // Must be read before CloseUpload, which gives up the handle.
        HUBWIRE_ULGetDestFileFtpInfo(m_hUpload, server, &port, user, password, path);
        CloseUpload();
        m_destination = {server, port, user, password, path};
        for (char* b : {server, user, password}) std::memset(b, 0, 32);
        std::memset(path, 0, sizeof(path));
        // An answer that would change the instruction's fields is no destination.
        m_bHasDestination = BuildUpgradeInstruction(m_destination, nullptr);
        if (!m_bHasDestination) {
            m_destination.Wipe();
            return kStatusPrefix + GETErrorString(parameter != 0 ? parameter : 1);
        }
        return progress(100);
    }
    case 3:
        // Progress 0, 0, 35, 35, 100, 100 shows 0, 35, 100 and 100 again: repeats are dropped
        // except at 100. A value of 101 is ignored.
        if (parameter == 100 || (parameter != m_lastProgress && parameter <= 100)) {
            m_lastProgress = parameter;
            return progress(parameter);
        }
        return {};
    default:
        return {};
    }
}

Json::Value CFirmwareUpload::InstructionParam() const {
    Json::Value p;
    // The result needs no test, as message 2 set the flag only after the same destination had
    // passed this function.
    if (m_bHasDestination) BuildUpgradeInstruction(m_destination, &p);
    return p;
}
