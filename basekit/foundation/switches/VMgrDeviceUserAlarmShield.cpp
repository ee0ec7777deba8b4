/*
 * Keeps two separate filters for alarms. FindAlarmType looks a key up in the server and local
 * shield lists, while IsShowAlarm judges a type by the black and white lists that InitLocalShield
 * loads. The local list mirrors a configuration item: AddAlarmType writes the whole list out
 * through WriteAlarmShield, which then reloads it from the store.
 */
#include "basekit/foundation/switches/VMgrDeviceUserAlarmShield.h"

#include <set>
#include <vector>

#include "basekit/foundation/core/AutoLock.h"
#include "basekit/foundation/core/MutexLock.h"
#include "basekit/foundation/text/StringSTL.h"
#include "basekit/foundation/switches/SwitchConfig.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"

struct CVMgrDeviceUserAlarmShield::Store {
    std::set<int> server;  // from the server
    std::set<int> local;   // shielded on this computer (item 417)
    // Must be recursive: AddAlarmType holds it while calling WriteAlarmShield, which holds it
    // while calling LoadLocalAlarmShield.
    CMutexLock lock;
    std::set<int> black;  // types not shown (item 419)
    std::set<int> white;  // types shown even when black-listed (item 418)
};

namespace {

// Comma-separated pieces of a list item. A piece is a number when, after blanks,
// it holds an optional sign and at least one digit; others are reported as absent.
std::vector<std::pair<bool, int>> Pieces(const std::wstring& text) {
    std::vector<std::pair<bool, int>> out;
    size_t start = 0;
    // The <= lets an empty tail be visited; after the last piece, start becomes size + 1 and the
    // loop ends. "5, x,-1" gives (true, 5), (false, 0), (true, -1), and empty pieces are dropped.
    while (start <= text.size()) {
        size_t end = text.find(L',', start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring piece = platform::Trim(std::wstring_view(text).substr(start, end - start));
        if (!piece.empty()) {
            size_t i = (piece[0] == L'-' || piece[0] == L'+') ? 1 : 0;
            const bool number = i < piece.size() && piece[i] >= L'0' && piece[i] <= L'9';
            out.emplace_back(number, number ? platform::ParseInt(std::wstring_view(piece)) : 0);
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

CVMgrDeviceUserAlarmShield::CVMgrDeviceUserAlarmShield() : m_pStore(std::make_unique<Store>()) {}
CVMgrDeviceUserAlarmShield::~CVMgrDeviceUserAlarmShield() = default;

int CVMgrDeviceUserAlarmShield::FindAlarmType(int key) {
    CAutoLock lock(&m_pStore->lock);
    return m_pStore->server.count(key) || m_pStore->local.count(key) ? 1 : 0;
}

void CVMgrDeviceUserAlarmShield::SetListAlarmShield(const int* keys, int count) {
    CAutoLock lock(&m_pStore->lock);
    m_pStore->server.clear();
    if (!keys) return;
    for (int i = 0; i < count; ++i) m_pStore->server.insert(keys[i]);
}

void CVMgrDeviceUserAlarmShield::SetPluginAlarmType(const int* types, int count) {
    (void)types;
    (void)count;
}

void CVMgrDeviceUserAlarmShield::LoadLocalAlarmShield() {
    const std::wstring text = switchcfg::ReadStr(switchcfg::kAlarmShield);
    CAutoLock lock(&m_pStore->lock);
    m_pStore->local.clear();
    for (const auto& [number, value] : Pieces(text)) {
        // Keys of sub-typed alarms may be negative as int; only 0 and -1 are no key.
        if (number && value != 0 && value != -1) m_pStore->local.insert(value);
    }
}

// The lock spans the write and the reload, so no reader sees the list between them. Reloading
// after a failed write too makes the list follow what the store returns.
int CVMgrDeviceUserAlarmShield::WriteAlarmShield(const std::wstring& text) {
    CAutoLock lock(&m_pStore->lock);
    const int result = switchcfg::WriteStr(switchcfg::kAlarmShield, text);
    LoadLocalAlarmShield();
    return result;
}

// With {5} held, AddAlarmType(9, -1) stores "5,9". A key of 0 is written as well, but the reload
// leaves it out of the list.
void CVMgrDeviceUserAlarmShield::AddAlarmType(int key, int key2) {
    CAutoLock lock(&m_pStore->lock);
    if (key != -1) m_pStore->local.insert(key);
    if (key2 != -1) m_pStore->local.insert(key2);
    CStringSTL joined;
    // The text must be complete before WriteAlarmShield runs, because the reload clears the set
    // being walked here.
    for (int k : m_pStore->local) joined.AppendItem(platform::Format("%d", k).c_str(), ",");
    WriteAlarmShield(platform::AnsiToWide(joined.str()));
}

// Black "3,4" with white "4" leaves black {3} and white {4}: 3 is hidden, 4 and all others are
// shown. Black "-1" with white "4" shows 4 alone. Entries are added to whatever the lists already
// hold; Clear empties them.
void CVMgrDeviceUserAlarmShield::InitLocalShield() {
    const auto black = Pieces(switchcfg::ReadStr(switchcfg::kAlarmBlacklist));
    CAutoLock lock(&m_pStore->lock);
    for (const auto& piece : black) {
        if (piece.second == -1) {
            m_pStore->black.clear();
            m_pStore->black.insert(-1);
            break;
        }
        m_pStore->black.insert(piece.second);  // a piece that is no number counts as 0
    }
    // With nothing black-listed every type is shown already, so the white list need not be read.
    if (m_pStore->black.empty()) return;
    for (const auto& piece : Pieces(switchcfg::ReadStr(switchcfg::kAlarmWhitelist))) {
        if (piece.second == -1) {
            // -1 in the white list cancels the whole black list, and an empty black list hides
            // nothing.
            m_pStore->black.clear();
            break;
        }
        m_pStore->black.erase(piece.second);
        m_pStore->white.insert(piece.second);
    }
}

int CVMgrDeviceUserAlarmShield::IsShowAlarm(int type) {
    CAutoLock lock(&m_pStore->lock);
    const Store& s = *m_pStore;
    // The white list is tested first so that its types show even when black holds -1 for
    // everything.
    if (s.white.count(type) || (s.white.size() == 1 && s.white.count(-1))) return 1;
    if (s.black.size() == 1 && s.black.count(-1)) return 0;
    return s.black.count(type) ? 0 : 1;
}

// Only memory is emptied; the stored item is untouched, so LoadLocalAlarmShield brings the local
// list back.
void CVMgrDeviceUserAlarmShield::Clear() {
    CAutoLock lock(&m_pStore->lock);
    m_pStore->server.clear();
    m_pStore->local.clear();
    m_pStore->black.clear();
    m_pStore->white.clear();
}
