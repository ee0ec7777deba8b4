// CBaseDlg: the base of every terminal command dialog. It collects the targets
// (the attached tree's checked devices, or CollectTargets), sends one normal
// command per target (or m_nPacketCount packets per target, in order) in
// dispatch passes 500 ms apart (the first after 1,000 ms) with at most 100
// commands outstanding, receives each reply on hubwire's worker thread, hands it
// to the UI thread with message 0x502 and writes one row per reply into the
// attached result list (a CResultRowSink). Inputs are disabled while a run lasts
// and enabled again when every reply has come (the 500 ms finish poll).
//
// Threads: everything runs on the UI thread except FUNSetupMsgCB (hubwire's
// worker of each command), which only fills a context that is still
// outstanding and posts it. The dialog lock guards the outstanding set, the
// targets and the packet counters; it is never held while a command is stopped
// or closed (hubwire runs the callback under the command's own lock, and the
// callback waits for the dialog lock). Destroying the dialog stops and closes
// every outstanding command exactly once and adds no row afterwards.
// The tree and the list are not owned.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "termdesk/controls/CxTextButton.h"
#include "termdesk/controls/DlgChildBase.h"
#include "termdesk/frame/CommandContext.h"
#include "termdesk/frame/CommandPort.h"
#include "termdesk/frame/ResultRowSink.h"
#include "termdesk/frame/TransparentHost.h"
#include "termdesk/frame/WindowMessages.h"

// True for a DevIDNO that may stand in a request line: printable ASCII without
// blanks, '#', '?' or '%'. Other targets are not sent (their row says 101).
TERMDESK_API bool IsDevIdnoSendable(const char* devIdno);
// The vehicle holding the device (its name with plate colour), else the DevIDNO.
TERMDESK_API std::wstring GetVehicleNameByDev(const char* devIdno);
// A terminal-parameter value at buffer + offset: lengths 1, 2 and 4 as unsigned
// big-endian "%u", any other length the item's bytes (up to a NUL) as 8-bit text.
TERMDESK_API std::wstring ParamValueToText(const uint8_t* buffer, int offset, int length);

class CDlgMulti;

class TERMDESK_API CBaseDlg : public CDlgChildBase {
public:
    static constexpr int TIMER_DISPATCH = 6700;
    static constexpr int TIMER_FINISH = 6701;
    static constexpr uint32_t WM_COMMAND_RESULT = 0x502;
    static constexpr uint32_t WM_CLOSE_COMMAND_WINDOW = ::WM_CLOSE_COMMAND_WINDOW;
    static constexpr uint32_t WM_TREE_ITEM_PICKED = ::WM_TREE_ITEM_PICKED;
    static constexpr int kMaxOutstanding = 100;
    static constexpr uint32_t kFirstPassMs = 1000;
    static constexpr uint32_t kPassMs = 500;
    // A request that arrives while a run waits for its first pass moves that
    // pass to 1,000 ms after itself, but never beyond this after the first
    // waiting request (so a steady stream of requests is still sent).
    static constexpr uint32_t kLongestFirstWaitMs = 2000;

    explicit CBaseDlg(int templateId, QWidget* parent = nullptr);
    ~CBaseDlg() override;

    // Skins and texts of the standard buttons a derived dialog made (11002,
    // 11004, 11003, 13312), then the remembered control texts.
    bool OnInitDialog() override;
    // Remembered texts of the controls m_pCtrlIds names (edits, editable combos,
    // text boxes), in the local database under ("termdesk", template, control).
    void LoadCtrlValues();
    void SaveCtrlValues();

    void AttachTreeAndList(CTargetSource* tree, CResultRowSink* list);
    void SendCommand(int msgId);
    bool SendInfoToDev();
    static int ParseAnswerResult(const char* content);
    void RequestClose();
    bool IsRunning() const;
    // The synchronous transparent configuration for the first target (the
    // target list, else the tree's checked devices or CollectTargets), run by
    // the command window among the dialog's parents. kTransparentBadTarget
    // without a target or without such a window.
    int SendTransparent(const TransparentRecord* request, TransparentRecord* reply, int arg);
    // Commands started and not yet handled (any thread).
    int OutstandingCount() const;

    // Hooks, in the order of the system's slots.
    virtual void OnReplyPacket(const CommandContext* context);
    virtual void OnDeviceAnswer(const CommandContext* context);
    virtual void EnableControls(bool enable) = 0;
    virtual bool CheckInput() { return true; }
    virtual Json::Value BuildParam() = 0;
    virtual void InitResultColumns();
    virtual void AddResultRow(const CommandContext* context);
    virtual std::wstring DescribeParam() { return {}; }
    virtual void UpdateSendProgress() {}
    virtual void CollectTargets(std::vector<std::string>* targets) { (void)targets; }
    virtual void OnTreeItemPicked(uintptr_t tree, intptr_t item) { (void)tree, (void)item; }
    virtual void OnAttachTreeAndList(CTargetSource* tree, CResultRowSink* list) { (void)tree, (void)list; }
    virtual void RefreshHostData() {}

    // Shows the multi-device picker (CDlgMulti) modally: on OK its chosen
    // DevIDNOs go to out and the result is true, otherwise false and out is
    // left alone. ClosePicker ends an open picker as if it were cancelled.
    bool SelectMultiDevices(std::vector<std::string>* out);
    void ClosePicker();
    bool IsPickerOpen() const { return m_pPicker != nullptr; }

    // What the main window hands in from the host (window messages 1 and 6).
    void SetHostData(const void* records, int count);
    const void* HostData() const { return m_pHostData; }
    int HostDataCount() const { return m_nHostDataCount; }
    void SetPresetVehicleId(int id) { m_nPresetVehicleId = id; }
    int PresetVehicleId() const { return m_nPresetVehicleId; }
    bool HasNoResultList() const { return m_bNoResultList; }

protected:
    intptr_t OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) override;
    void OnTimer(int id);
    intptr_t OnCommandResult(uintptr_t context);

    // The standard buttons, made by the derived dialog (null: none).
    CCxTextButton* m_btnOk = nullptr;
    CCxTextButton* m_btnSet = nullptr;
    CCxTextButton* m_btnCancel = nullptr;
    CCxTextButton* m_btnQuery = nullptr;
    const int* m_pCtrlIds = nullptr;
    int m_nCtrlIdCount = 0;
    int m_nMsgId = -1;
    bool m_bExpectAnswer = false;
    bool m_bNoResultColumns = false;
    bool m_bNoResultList = false;
    bool m_bPerPacket = false;
    int m_nPacketIndex = 0;
    int m_nPacketCount = 0;
    // The whole body of the reply the hooks are handling (OnReplyPacket,
    // OnDeviceAnswer, AddResultRow and the DescribeParam it calls; UI thread):
    // the context's content holds only its first 1,024 bytes, which cuts
    // recorder, area and media lists. Empty outside those hooks and when
    // nothing came back.
    const std::string& ReplyText() const { return m_strReply; }
    // The result of the reply whose row AddResultRow is writing (what
    // DescribeParam may look at); 0 outside AddResultRow.
    int m_nRowResult = 0;
    std::vector<std::string> m_vecTargets;
    CTargetSource* m_pTree = nullptr;
    CResultRowSink* m_pResultList = nullptr;
    Json::Value m_jsonParam;
    int m_nPresetVehicleId = 0;
    // The host's request records: the host's pointer (it keeps them alive while
    // the window exists) and their number.
    const void* m_pHostData = nullptr;
    int m_nHostDataCount = 0;

private:
    struct Pending;
    static void FUNSetupMsgCB(int code, const char* content, void* user);
    void StartDispatch();
    void Shutdown();

    CDlgMulti* m_pPicker = nullptr;  // the picker while its modal run lasts
    mutable std::recursive_mutex m_lock;
    std::map<Pending*, std::unique_ptr<Pending>> m_setOutstanding;
    std::string m_strReply;      // see ReplyText
    uint64_t m_hWnd = 0;         // this dialog's window handle, for the workers' posts
    uint32_t m_nextSerial = 0;   // the context's handle field
    bool m_bRunning = false;
    bool m_bShutDown = false;
    bool m_bFirstPassWaiting = false;
    uint32_t m_firstRequestTick = 0;  // when the run's first pass began to wait
};
