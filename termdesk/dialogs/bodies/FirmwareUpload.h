// CFirmwareUpload: the first step of the firmware push (CDlgEquipmentPromote).
// It uploads a local file through hubwire's FTP upload with MD5 to the
// platform's file server and keeps where the server put it (FTP server, port,
// user, password, path); the second step, the 0x8300 text message
// {"Flag":1,"TextInfo":"$$upgrade;server;port;user;password;path;"}, is built
// only from a finished upload of this object.
//
// Threads: Start, OnUploadMsg, Reset and the destructor run on the owner's UI
// thread. hubwire calls the upload's message callback on its worker; that
// only hands (serial, message, parameter) to the owner's post function, and the
// owner calls OnUploadMsg with them on its UI thread. Every upload has its own
// serial, so messages of an upload that was replaced or closed are ignored.
// Closing an upload joins hubwire's worker, so no callback runs afterwards.
//
// The FTP user and password are held only from a finished upload until the
// next upload, Reset or destruction, are wiped then, and are never logged or
// shown: the status texts carry the progress and errors only.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "termdesk/controls/TermdeskExport.h"
#include "termdesk/dialogs/bodies/BodyTexts.h"

// Where the file server put an uploaded file.
struct TERMDESK_API FtpDestination {
    std::string server;
    int port = 0;
    std::string user;
    std::string password;
    std::string path;
    // Overwrites the texts before emptying them.
    void Wipe();
};

// The upgrade instruction for the terminals. False (and *out untouched) when a
// field holds ';', ',' or a control character (it would add or move fields of
// the instruction), the server or path is empty, the port is outside 1..65535,
// or the text would be longer than 511 characters.
TERMDESK_API bool BuildUpgradeInstruction(const FtpDestination& destination, Json::Value* out);

class TERMDESK_API CFirmwareUpload {
public:
    static constexpr const wchar_t* kStatusPrefix = L"升级文件上传状态:";
    using PostFn = std::function<void(uint32_t serial, int message, int parameter)>;
    explicit CFirmwareUpload(PostFn post);
    ~CFirmwareUpload();
    CFirmwareUpload(const CFirmwareUpload&) = delete;
    CFirmwareUpload& operator=(const CFirmwareUpload&) = delete;

    // Starts uploading the file at path (a new upload forgets the last
    // destination). Refusals: "请选择升级文件!" for an empty path,
    // "升级文件不存在!" for a path that is no file, and the status text of an
    // upload that could not start (the file cannot be read), which begins with
    // kStatusPrefix.
    InputCheck Start(const std::wstring& path);
    // A message posted by the upload: the status text to show, or empty. 1 ends
    // the upload without success (status with the error text), 2 finishes it
    // (progress 100, the destination read and checked), 3 is progress in
    // percent (shown at 100 or when it changed and is at most 100).
    std::wstring OnUploadMsg(uint32_t serial, int message, int parameter);
    // Stops and closes a running upload and wipes the destination.
    void Reset();

    bool IsUploading() const { return m_hUpload != nullptr; }
    bool HasDestination() const { return m_bHasDestination; }
    // The 0x8300 parameter object of the finished upload (null when none).
    Json::Value InstructionParam() const;
    // The file of the last upload started (its name after the last '/' or '\').
    const std::wstring& FileName() const { return m_fileName; }
    // Size in bytes and MD5 digest (32 lower-case hex digits) of that file, as
    // read when its upload started: what the operator confirms before the
    // terminals are told to fetch it.
    uint64_t FileSize() const { return m_fileSize; }
    const std::string& FileMd5() const { return m_fileMd5; }

private:
    struct Relay;
    static void OnWorkerMsg(int message, int parameter, void* user);
    void CloseUpload();

    PostFn m_post;
    void* m_hUpload = nullptr;
    std::unique_ptr<Relay> m_relay;  // the callback's user value while an upload runs
    uint32_t m_serial = 0;
    int m_lastProgress = -1;  // the last progress shown (this upload's own)
    FtpDestination m_destination;
    bool m_bHasDestination = false;
    std::wstring m_fileName;
    uint64_t m_fileSize = 0;
    std::string m_fileMd5;
};
