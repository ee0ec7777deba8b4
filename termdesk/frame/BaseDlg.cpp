/*
 * Runs a command dialog's sending cycle. SendCommand gathers targets into m_vecTargets and arms
 * the dispatch timer, whose passes call SendInfoToDev until the targets or the free slots run out.
 * Each started command waits in m_setOutstanding until its worker callback stores the reply and
 * posts the record's address; OnCommandResult then takes the record out, calls the reply hook and
 * adds the row. The finish timer ends the run once both containers are empty. Derived dialogs
 * supply the parameters, control switching and descriptions through the virtual hooks.
 */
#include "termdesk/frame/BaseDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/core/LogWriter.h"
#include "basekit/foundation/storage/LocalDatabaseMgr.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/foundation/text/ErrorString.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/core/Codec.h"
#include "platform/core/Tick.h"
#include "platform/ui/Message.h"
#include "platform/ui/Timer.h"
#include "termdesk/frame/DlgMulti.h"
#include "termdesk/frame/JsonText.h"

namespace {
CommandPort g_port;

std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// The module part of the remembered-text key: fixed, not derived from the
// library's file name.
constexpr const wchar_t* kModuleName = L"termdesk";

// Tries each supported widget type in turn; a null pointer or another kind of widget gives an
// empty text.
std::wstring ControlText(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdWString();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdWString();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText().toStdWString();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText().toStdWString();
    return {};
}

// Counterpart of ControlText, with the same widget types. setEditText acts only on an editable
// combo box, so a fixed-choice one keeps its selection.
void SetControlText(QWidget* w, const std::wstring& text) {
    QString q = QString::fromStdWString(text);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(q);
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(q);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(q);
    else if (auto* t = qobject_cast<QTextEdit*>(w)) t->setPlainText(q);
}

// The vehicle's name with plate colour, or the DevIDNO when there is none.
std::wstring VehicleNameByDev(const char* devIdno) {
    CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVehicleFromDev(devIdno);
    if (vehicle.IsValid()) {
        std::wstring name = vehicle.GetDevStr(27, 0);
        if (!name.empty()) return name;
    }
    return platform::AnsiToWide(devIdno ? devIdno : "");
}
}  // namespace

// '#', '?' and '%' have a meaning of their own in a URL, and a blank would end the request target
// early. Null and empty are refused too.
bool IsDevIdnoSendable(const char* devIdno) {
    if (!devIdno || !*devIdno) return false;
    for (const char* p = devIdno; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c >= 0x7F || c == '#' || c == '?' || c == '%') return false;
    }
    return true;
}

std::wstring GetVehicleNameByDev(const char* devIdno) { return VehicleNameByDev(devIdno); }

// The first byte is the most significant: length 2 with bytes 01 2C gives 1 * 256 + 44, so "300".
// The caller must guarantee that offset + length stays inside the buffer, since its size is not
// known here.
std::wstring ParamValueToText(const uint8_t* buffer, int offset, int length) {
    if (!buffer || offset < 0) return {};
    const uint8_t* p = buffer + offset;
    if (length == 1 || length == 2 || length == 4) {
        uint32_t v = 0;
        for (int i = 0; i < length; ++i) v = (v << 8) | p[i];
        return std::to_wstring(v);
    }
    if (length <= 0) return {};
    // The item's own bytes only, up to a NUL among them.
    const char* text = reinterpret_cast<const char*>(p);
    // The bytes need not end in a NUL, so strnlen bounds the search and the std::string copy adds
    // the terminator that AnsiToWide is given.
    return platform::AnsiToWide(std::string(text, strnlen(text, size_t(length))).c_str());
}

const CommandPort& GetCommandPort() { return g_port; }
// One port serves every dialog. Running commands are stopped and closed through whatever port is
// set at that moment, so change it only while nothing is outstanding.
void SetCommandPort(const CommandPort& port) { g_port = port; }

// One started command. The map owns the record under its own address, and that same address is the
// callback's user pointer and the posted message's key, so the record must not move in memory
// while it is outstanding.
struct CBaseDlg::Pending {
    CommandContext context{};
    std::string reply;  // the whole reply body; context.content holds its first 1,024 bytes
    CBaseDlg* owner = nullptr;
    CIHttpCmd* command = nullptr;
};

CBaseDlg::CBaseDlg(int templateId, QWidget* parent) : CDlgChildBase(templateId, parent) {
    m_hWnd = platform::ui::HandleOf(this);
}

CBaseDlg::~CBaseDlg() { Shutdown(); }

// The flag makes a second call do nothing and also stops SendCommand and SendInfoToDev. Swapping
// the set out under the lock leaves late callbacks and posted results with nothing to find, while
// the local map keeps the records alive until their commands are stopped and closed.
void CBaseDlg::Shutdown() {
    if (m_bShutDown) return;
    m_bShutDown = true;
    platform::ui::KillTimer(this, TIMER_DISPATCH);
    platform::ui::KillTimer(this, TIMER_FINISH);
    std::map<Pending*, std::unique_ptr<Pending>> moved;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_pResultList = nullptr;  // no rows after this point
        moved.swap(m_setOutstanding);
        m_vecTargets.clear();
    }
    // Outside the lock: a callback that is running waits for it, and Stop waits
    // for the callback.
    for (auto& [key, pending] : moved) {
        if (!pending->command) continue;
        g_port.stop(pending->command);
        g_port.close(pending->command);
    }
}

bool CBaseDlg::OnInitDialog() {
    CDlgChildBase::OnInitDialog();
    const struct {
        CCxTextButton* button;
        int text;
    } buttons[] = {{m_btnOk, 11002}, {m_btnSet, 11004}, {m_btnCancel, 11003}, {m_btnQuery, 13312}};
    for (const auto& b : buttons) {
        if (!b.button) continue;
        b.button->SetSkin();
        b.button->SetText(Text(b.text).c_str());
    }
    LoadCtrlValues();
    return true;
}

// The key is module, template and control id, so renumbering a template or control loses its
// remembered text. Ids without a widget are skipped.
void CBaseDlg::LoadCtrlValues() {
    if (!m_pCtrlIds || m_nCtrlIdCount <= 0) return;
    for (int i = 0; i < m_nCtrlIdCount; ++i) {
        QWidget* w = platform::ui::GetDlgItem(this, m_pCtrlIds[i]);
        if (!w) continue;
        SetControlText(w, CLocalDatabaseMgr::GetInstance()->US_GetWndCtrlData(kModuleName, TemplateId(), m_pCtrlIds[i]));
    }
}

void CBaseDlg::SaveCtrlValues() {
    if (!m_pCtrlIds || m_nCtrlIdCount <= 0) return;
    for (int i = 0; i < m_nCtrlIdCount; ++i) {
        QWidget* w = platform::ui::GetDlgItem(this, m_pCtrlIds[i]);
        if (!w) continue;
        CLocalDatabaseMgr::GetInstance()->US_SetWndCtrlData(kModuleName, TemplateId(), m_pCtrlIds[i],
                                                            ControlText(w).c_str());
    }
}

// Both pointers are stored before the virtual calls, so InitResultColumns and OnAttachTreeAndList
// can already use them. A page sharing a list sets m_bNoResultColumns beforehand to keep the
// columns that are there.
void CBaseDlg::AttachTreeAndList(CTargetSource* tree, CResultRowSink* list) {
    m_pTree = tree;
    m_pResultList = list;
    if (!m_bNoResultColumns) InitResultColumns();
    OnAttachTreeAndList(tree, list);
}

bool CBaseDlg::IsRunning() const { return m_bRunning; }

int CBaseDlg::OutstandingCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return int(m_setOutstanding.size());
}

// Starts a run or adds to one. The order matters: input and targets are checked first, so a
// refused request neither saves texts nor disables controls.
void CBaseDlg::SendCommand(int msgId) {
    if (m_bShutDown || !CheckInput()) return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_pTree) {
            std::vector<std::string> checked = m_pTree->GetCheckedDevices();
            // During a run the newly checked devices join the end of the queue, so waiting targets
            // are kept; a device checked both times is queued twice.
            if (m_bRunning) m_vecTargets.insert(m_vecTargets.end(), checked.begin(), checked.end());
            else m_vecTargets = std::move(checked);
        } else {
            CollectTargets(&m_vecTargets);
        }
        if (m_vecTargets.empty()) {
            ShowMsgTipEx(Text(12812).c_str(), L"", 0);
            return;
        }
    }
    SaveCtrlValues();
    EnableControls(false);
    m_nMsgId = msgId;
    // Without packets, one parameter object is built now and reused for each target, so later
    // edits in the controls don't affect it. Packet dialogs build theirs in SendInfoToDev, where
    // the packet index is known.
    if (!m_bPerPacket) m_jsonParam = BuildParam();
    m_bRunning = true;
    StartDispatch();
}

// Delays the first pass so that requests close together share it. A request 400 ms after the first
// waits min(1000, 1600) = 1000 ms more; one at 1500 ms waits min(1000, 500) = 500 ms. The finish
// timer is killed because there is work again.
void CBaseDlg::StartDispatch() {
    platform::ui::KillTimer(this, TIMER_FINISH);
    uint32_t now = platform::GetTickCount();
    uint32_t wait = kFirstPassMs;
    if (!m_bFirstPassWaiting) {
        m_bFirstPassWaiting = true;
        m_firstRequestTick = now;
    } else {
        // The unsigned difference stays right when the tick counter wraps round to 0.
        uint32_t waited = now - m_firstRequestTick;
        wait = waited >= kLongestFirstWaitMs ? 0 : std::min(kFirstPassMs, kLongestFirstWaitMs - waited);
    }
    platform::ui::SetTimer(this, TIMER_DISPATCH, wait);
}

// Sends one command to the front target. True means it was started and its row follows with the
// reply; false means there was nothing to send or the start failed, and a failed start writes its
// row here.
bool CBaseDlg::SendInfoToDev() {
    // The UI thread alone changes the targets and adds commands; workers only
    // look commands up. hubwire's calls run outside the dialog lock (the
    // callback takes the command's lock, then this one).
    auto pending = std::make_unique<Pending>();
    // The reference stays valid while ownership moves into the map and back, because only the
    // unique_ptr moves and not the record.
    CommandContext& ctx = pending->context;
    std::string dev, param, logText;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_vecTargets.empty() || m_bShutDown) return false;
        dev = m_vecTargets.front();
        std::memcpy(ctx.devIdno, dev.data(), std::min<size_t>(dev.size(), 63));
        ctx.owner = uint32_t(m_hWnd);
        ctx.handle = ++m_nextSerial;
        pending->owner = this;
        // BuildParam runs before the index is advanced, so it sees the number of the packet it is
        // building.
        const Json::Value value = m_bPerPacket ? BuildParam() : m_jsonParam;
        param = JsonWrite(value);
        logText = JsonWriteForLog(value);
        if (m_bPerPacket) {
            ctx.packetIndex = m_nPacketIndex++;
            // With m_nPacketCount 3, packets 0, 1 and 2 go to the same front target; after the
            // third the target is removed and the index returns to 0 for the next one.
            if (m_nPacketIndex >= m_nPacketCount) {
                m_vecTargets.erase(m_vecTargets.begin());
                m_nPacketIndex = 0;
            }
        } else {
            m_vecTargets.erase(m_vecTargets.begin());
        }
    }
    char session[40] = {};
    g_port.getSession(session, 39);
    Json::Value head;
    JsonSetString(head, "Session", session);
    JsonSetString(head, "DevIDNO", ctx.devIdno);
    JsonSetInt(head, "Command", m_nMsgId);
    std::string headText = JsonWrite(head);
    // Passwords and authentication codes are left out of the logged text.
    GetLogWriter()->Log(1, L"CBaseDlg::SendInfoToDev Type:0x%04X Param:%s", unsigned(m_nMsgId),
                        platform::DecodeText(logText, "GBK").c_str());
    CIHttpCmd* command = nullptr;
    // The head travels unescaped in the request line: a DevIDNO with blanks,
    // control or non-ASCII bytes would change how the line parses.
    int opened = IsDevIdnoSendable(ctx.devIdno) ? g_port.open(&command, ctx.devIdno, headText.c_str(), param.c_str())
                                                : 1;
    if (opened == 0 && command) {
        pending->command = command;
        g_port.setCallback(command, pending.get(), &CBaseDlg::FUNSetupMsgCB);
        Pending* key = pending.get();
        {
            // In the set before the start: a reply may come at once.
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            m_setOutstanding.emplace(key, std::move(pending));
        }
        if (g_port.start(command) == 0) return true;
        // The start failed, so the record is taken back out of the set; left there, it would keep
        // the finish poll from ever ending the run. The find succeeds because only the UI thread
        // removes entries.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        auto it = m_setOutstanding.find(key);
        pending = std::move(it->second);
        m_setOutstanding.erase(it);
    }
    if (command) g_port.close(command);
    GetLogWriter()->Log(2, L"CBaseDlg::SendInfoToDev command to %hs not started", dev.c_str());
    // The target is gone from the list: its row says it was not sent.
    ctx.result = 101;
    AddResultRow(&ctx);
    return false;
}

// Runs on the worker thread, so it touches no widget and calls no hook: it fills the record under
// the dialog lock and posts its address. A record no longer in the set is ignored.
void CBaseDlg::FUNSetupMsgCB(int code, const char* content, void* user) {
    if (content) GetLogWriter()->Log(0, L"CBaseDlg::FUNSetupMsgCB length:%d", int(std::strlen(content)));
    auto* pending = static_cast<Pending*>(user);
    if (!pending) return;
    CBaseDlg* owner = pending->owner;
    std::lock_guard<std::recursive_mutex> lock(owner->m_lock);
    if (!owner->m_setOutstanding.count(pending)) return;
    CommandContext& ctx = pending->context;
    // The order decides the result: 101 and 110 pass through, code 0 without a body becomes 110,
    // any other non-zero code is kept, and only code 0 with a body takes its result from the JSON.
    if (code == 101 || code == 110) ctx.result = code;
    else if (code == 0 && !content) ctx.result = 110;  // nothing came back
    else if (code != 0) ctx.result = code;  // not HTTP (6) or not 200 (1): a failure, never success
    else ctx.result = ParseAnswerResult(content);
    if (content) {
        pending->reply = content;
        size_t n = std::min<size_t>(pending->reply.size(), sizeof(ctx.content));
        std::memcpy(ctx.content, content, n);
    }
    // When the window is gone the context stays in the set; the dialog's
    // destruction stops, closes and frees it.
    platform::ui::PostWindowMessage(owner->m_hWnd, WM_COMMAND_RESULT, reinterpret_cast<uintptr_t>(pending), 0);
}

// A non-zero "Error" wins over "result": {"Error":5,"result":0} gives 5, and
// {"Error":0,"result":3} gives 3.
int CBaseDlg::ParseAnswerResult(const char* content) {
    Json::Value v;
    if (!JsonParse(content, &v)) return 0;
    int error = 0;
    if (JsonGetInt(v, "Error", &error) && error != 0) return error;
    int result = 0;
    if (JsonGetInt(v, "result", &result)) return result;
    return 0;
}

// The key is only looked up, not dereferenced, so a message whose record has already gone returns
// without effect.
intptr_t CBaseDlg::OnCommandResult(uintptr_t key) {
    CommandContext copy;
    CIHttpCmd* command = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        auto it = m_setOutstanding.find(reinterpret_cast<Pending*>(key));
        if (it == m_setOutstanding.end()) return 0;
        copy = it->second->context;
        // The whole reply moves to the member behind ReplyText before the hooks run, and is
        // released after the row is written, since DescribeParam may still read it.
        m_strReply = std::move(it->second->reply);
        command = it->second->command;
        m_setOutstanding.erase(it);
    }
    // The reply hook must come before AddResultRow: it stores the answered values that the row's
    // description may show.
    if (m_bExpectAnswer) OnDeviceAnswer(&copy);
    else OnReplyPacket(&copy);
    AddResultRow(&copy);
    m_strReply.clear();
    m_strReply.shrink_to_fit();
    // Stop and close run after the lock is released, because stopping can wait for a callback that
    // itself wants the lock.
    if (command) {
        g_port.stop(command);
        g_port.close(command);
    }
    return 0;
}

void CBaseDlg::OnReplyPacket(const CommandContext*) {}
void CBaseDlg::OnDeviceAnswer(const CommandContext*) {}

// The two zero-width columns R and S are at indexes 5 and 6, the numbers passed last. AddResultRow
// fills its cells by these positions, so change both together.
void CBaseDlg::InitResultColumns() {
    if (!m_pResultList) return;
    m_pResultList->SetColumns({{L"#", 45},
                               {Text(13421), 90},
                               {Text(13431), 115},
                               {Text(12957), 80},
                               {Text(13008), 250},
                               {L"R", 0},
                               {L"S", 0}},
                              5, 6);
}

void CBaseDlg::AddResultRow(const CommandContext* ctx) {
    if (!m_pResultList || !ctx) return;
    std::vector<std::wstring> row(7);
    // New rows go in at the top, so the newest row carries the highest number.
    row[0] = std::to_wstring(m_pResultList->RowCount() + 1);
    row[1] = VehicleNameByDev(ctx->devIdno);
    row[2] = FormatSystemTime(platform::GetLocalTime());
    if (ctx->result == 0) {
        row[3] = Text(m_bExpectAnswer ? 11011 : 11008);
    } else {
        row[3] = L"[" + Text(m_bExpectAnswer ? 13312 : 11004) + L"]" + IDIRErrorString(ctx->result);
    }
    // Set only around DescribeParam, so that an override can tell a failed reply from a good one;
    // elsewhere the member reads 0.
    m_nRowResult = ctx->result;
    std::wstring describe = DescribeParam();
    m_nRowResult = 0;
    if (CMgrAppInfo::GetInstance()->IsTestIP()) {
        wchar_t prefix[32];
        std::swprintf(prefix, 32, L"0x%X;\r\n", unsigned(m_nMsgId));
        describe = prefix + describe;
    }
    row[4] = describe;
    row[6] = ctx->result == 0 ? L"Online" : L"Warning";
    m_pResultList->InsertTopRow(row);
}

// Blocks the caller and serves only the first target. The target list is copied under the lock,
// and the host is called after its release so workers are not held up meanwhile.
int CBaseDlg::SendTransparent(const TransparentRecord* request, TransparentRecord* reply, int arg) {
    if (!request || !reply) return kTransparentBadTarget;
    std::vector<std::string> targets;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        targets = m_vecTargets;
    }
    if (targets.empty()) {
        if (m_pTree) targets = m_pTree->GetCheckedDevices();
        else CollectTargets(&targets);
    }
    if (targets.empty()) return kTransparentBadTarget;
    // The nearest ancestor that implements CTransparentHost does the work; intermediate parents
    // are passed over.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* host = dynamic_cast<CTransparentHost*>(w))
            return host->TransparentConfig(targets.front().c_str(), arg, *request, *reply);
    return kTransparentBadTarget;
}

// Posted, not called directly, so the parent acts only after this dialog's current handler has
// returned.
void CBaseDlg::RequestClose() {
    if (QWidget* parent = parentWidget()) platform::ui::PostWindowMessage(parent, WM_CLOSE_COMMAND_WINDOW, 0, 0);
}

void CBaseDlg::OnTimer(int id) {
    if (id == TIMER_DISPATCH) {
        // The timer would repeat by itself; killing it first makes each pass a single shot that is
        // armed again only if targets remain. Clearing the waiting flag lets the next request
        // start a new first wait.
        platform::ui::KillTimer(this, TIMER_DISPATCH);
        m_bFirstPassWaiting = false;
        auto room = [this] {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            return int(m_setOutstanding.size()) < kMaxOutstanding;
        };
        auto targetsLeft = [this] {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            return !m_vecTargets.empty();
        };
        if (room()) {
            while (targetsLeft() && room()) {
                // A failed start ends this pass; the remaining targets get their turn 500 ms
                // later.
                if (!SendInfoToDev()) break;
            }
            if (m_bPerPacket) UpdateSendProgress();
        }
        if (targetsLeft()) platform::ui::SetTimer(this, TIMER_DISPATCH, kPassMs);
        else platform::ui::SetTimer(this, TIMER_FINISH, kPassMs);
    } else if (id == TIMER_FINISH) {
        platform::ui::KillTimer(this, TIMER_FINISH);
        bool done;
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            done = m_vecTargets.empty() && m_setOutstanding.empty();
        }
        // Both containers must be empty: no targets alone would enable the controls while replies
        // are still on their way.
        if (done) {
            m_bRunning = false;
            EnableControls(true);
        } else {
            platform::ui::SetTimer(this, TIMER_FINISH, kPassMs);
        }
    }
}

intptr_t CBaseDlg::OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) {
    switch (msg) {
    case platform::ui::WM_TIMER_MSG:
        OnTimer(int(wParam));
        // Leaves handled as it was and goes on to the base class, unlike the cases below, which
        // end the message here.
        break;  // the default handling sees timers too
    case WM_COMMAND_RESULT:
        *handled = true;
        return OnCommandResult(wParam);
    case WM_CLOSE_COMMAND_WINDOW:
        *handled = true;
        RequestClose();
        return 0;
    case WM_TREE_ITEM_PICKED:
        *handled = true;
        OnTreeItemPicked(wParam, lParam);
        return 0;
    default:
        break;
    }
    return CDlgChildBase::OnWindowMessage(msg, wParam, lParam, handled);
}

// DoModal keeps processing messages, so this dialog can be called again while the picker is open;
// m_pPicker refuses a second one and gives ClosePicker its target. It is cleared before the local
// picker goes out of scope.
bool CBaseDlg::SelectMultiDevices(std::vector<std::string>* out) {
    if (m_pPicker) return false;  // one picker at a time
    CDlgMulti picker;
    m_pPicker = &picker;
    const int code = picker.DoModal();
    m_pPicker = nullptr;
    if (code != IDOK) return false;
    if (out) *out = picker.ChosenDevices();
    return true;
}

void CBaseDlg::ClosePicker() {
    if (m_pPicker) m_pPicker->EndDialog(IDCANCEL);
}

// Stores the pointer without copying. A null pointer or a negative count yields count 0, so loops
// over the records need only check the count.
void CBaseDlg::SetHostData(const void* records, int count) {
    m_pHostData = records;
    m_nHostDataCount = records && count > 0 ? count : 0;
}
