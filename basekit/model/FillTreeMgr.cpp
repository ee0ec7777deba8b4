/*
 * Rebuilds a tree control from the model, either as groups with vehicles and channels or as talk
 * groups with members, and re-sorts the children of one item on request. A fill empties the
 * control, creates a fresh index for it and records there the items it inserts for groups,
 * vehicles and members. SortDevTreeCtrl later uses that index to turn items back into ids. Each
 * use of an index found with FindTreeRootData is closed with FindUseFinish after the last access.
 * A stop flag in the parameter block, which may be set while a fill runs, can end a normal fill
 * between items and leave a partial tree.
 */
#include "basekit/model/FillTreeMgr.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/model/DevGroup.h"
#include "basekit/model/DispatchBaseMgr.h"
#include "basekit/model/MgrDevImg.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/TreeRootMgr.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/core/Text.h"
#include "platform/ui/TreeCtrl.h"

using platform::ui::TreeCtrl;
using platform::ui::TreeItem;

namespace {

// How the children of one parent are ordered. Groups come first (by name), then
// items that are neither (in their order), then vehicles (online first, then the
// smaller layout kind, then the name). Talk groups order by type, then name;
// members online first, then by name.
struct SortKey {
    int rank = 1;  // 0 group, 1 neither, 2 vehicle
    int online = 0;
    // Layout kind for vehicles, nType for talk groups; it stays 0 for members.
    int kind = 0;
    std::wstring name;
    std::string name8;  // talk groups and members: the 8-bit names, compared bytewise
};

// An online vehicle of kind 5 comes before an offline one of kind 0, since the online state is
// compared first; the name decides only when state and kind are equal. Two items of rank 1 compare
// as equal.
bool DefaultLess(const SortKey& a, const SortKey& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.rank == 0) return a.name < b.name;
    if (a.rank == 2) {
        if (a.online != b.online) return a.online > b.online;
        if (a.kind != b.kind) return a.kind < b.kind;
        return a.name < b.name;
    }
    return false;
}

// Serves both levels of the talk tree. Groups leave online at 0, so type and name decide; members
// leave kind at 0, so online state and name decide.
bool PttLess(const SortKey& a, const SortKey& b) {
    if (a.rank != b.rank) return a.rank < b.rank;  // 0 found, 1 not found
    if (a.rank != 0) return false;
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.online != b.online) return a.online > b.online;
    // strcmp compares unsigned bytes, so "Z" (0x5A) sorts before "a" (0x61) whatever the locale.
    return std::strcmp(a.name8.c_str(), b.name8.c_str()) < 0;
}

using KeyMap = std::unordered_map<TreeItem, SortKey>;

void SortByKeys(TreeCtrl* tree, TreeItem parent, const KeyMap& keys, bool ptt) {
    // Children without a key share this one of rank 1: between groups and vehicles in the normal
    // tree, after the keyed items in the talk tree. It is static because keyOf returns a reference
    // to it.
    static const SortKey kNone;
    auto keyOf = [&](TreeItem item) -> const SortKey& {
        auto it = keys.find(item);
        return it == keys.end() ? kNone : it->second;
    };
    tree->SortChildren(parent, [&](TreeItem a, TreeItem b) {
        return ptt ? PttLess(keyOf(a), keyOf(b)) : DefaultLess(keyOf(a), keyOf(b));
    });
}

// The key is a snapshot. The online state is read once, so a vehicle that changes state during a
// sort cannot make the comparisons contradict each other.
SortKey VehicleKey(CVehicleBase* v, std::wstring name) {
    SortKey k;
    k.rank = 2;
    k.online = v->IsOnline() ? 1 : 0;
    k.kind = v->GetLayoutKind();
    k.name = std::move(name);
    return k;
}

SortKey GroupKey(std::wstring name) {
    SortKey k;
    k.rank = 0;
    k.name = std::move(name);
    return k;
}

bool Stopped(_tagFillTreeParamEx_S* p) { return GetFillTreeStop(p) != 0; }

// A filter of -1 sets no condition, and with all three at -1 the vehicle is not asked. The normal
// tree hands its filters to the registry instead, so this serves the talk tree.
bool PassFilters(CVehicleBase* v, const _tagFillTreeParamEx_S* p) {
    const bool noFilter = p->nFilterOnline == -1 && p->nFilterKind == -1 && p->nFilterStatus == -1;
    return noFilter || v->IsMatchFilter(p->nFilterOnline, p->nFilterKind, p->nFilterStatus) != 0;
}

bool PassProperties(CVehicleBase* v, const _tagFillTreeParamEx_S* p) {
    // A result of 0 lets the vehicle through.
    return CVehicleFunc(v).CheckMutliParamExistZero(p->nPropertyIDs, 4) == 0;
}

std::wstring RootText(const _tagFillTreeParamEx_S* p, bool ptt) {
    // The length is capped at 64 characters, so a name that fills the array without a terminator
    // is still read within bounds.
    std::wstring text(p->szRootName, wcsnlen(p->szRootName, 64));
    if (!text.empty()) return text;
    return ptt ? model::LangText(10201) : model::LanguageTerm(15);
}

// The vehicle's text followed by "(city)" when its city is known.
std::wstring WithCity(CVehicleBase* v, const std::wstring& name) {
    const std::wstring city = v->GetGPSCity();
    // A city equal to language text 20085 counts as not known, like an empty one. Name "Bus 7"
    // with city "Leeds" gives "Bus 7(Leeds)".
    if (city.empty() || city == model::LangText(20085)) return name;
    return name + L"(" + city + L")";
}

// The index goes first because it refers to items that DeleteAllItems is about to destroy.
void Empty(TreeCtrl* tree) {
    CTreeRootMgr::GetInstance()->DeleteTreeRootData(tree);
    tree->DeleteAllItems();
}

// ---- normal tree -------------------------------------------------------------------

class NormalFill {
public:
    NormalFill(_tagFillTreeParamEx_S* p, TreeCtrl* tree, CTreeRootData* data) : m_p(p), m_tree(tree), m_data(data) {
        // One pass over the registry's groups, indexed by parent; each parent's
        // groups in the order they are shown (by name, equal names by id).
        CDevGroup** groups = nullptr;
        int count = 0;
        CVehicleBaseMgr::GetInstance()->GetGroup(&groups, count);
        for (int i = 0; i < count; ++i)
            if (groups[i]) m_children[groups[i]->GetParentGroupID()].push_back({groups[i], groups[i]->GetGroupName()});
        BASEKIT_Release(groups);
        // The stable sort keeps groups of equal name in the order GetGroup returned them, which is
        // what their order by id rests on.
        for (auto& [parent, list] : m_children)
            std::stable_sort(list.begin(), list.end(),
                             [](const GroupEntry& a, const GroupEntry& b) { return a.name < b.name; });
        // Top groups are left out only when IsSvrVerV7 holds and the user is not an administrator.
        m_showTopGroups = !model::IsSvrVerV7() || CMgrAppInfo::GetInstance()->IsAdmin() != 0;
        m_data->Reserve(count, CVehicleBaseMgr::GetInstance()->GetVehicleNum());
    }

    void Run(TreeItem root) {
        // Children are inserted in their sorted order. Only where the content of
        // several groups meets under one item (top groups not shown) is the item
        // sorted afterwards.
        KeyMap keys;
        FillGroups(root, 0, m_showTopGroups ? nullptr : &keys);
        // A stopped fill is left as it stands, without a final sort or selection.
        if (!Stopped(m_p)) {
            if (!m_showTopGroups) SortByKeys(m_tree, root, keys, false);
            m_tree->SelectItem(root);
        }
    }

private:
    struct GroupEntry {
        CDevGroup* group;
        std::wstring name;
    };

    // Fills the groups with parent id parentId under parent, then that group's
    // vehicles; keys, when given, collects the sort keys of parent's children.
    void FillGroups(TreeItem parent, int parentId, KeyMap* keys) {
        // The insert fails for an id seen before, so parent ids that lead back to an id already
        // being filled cannot cause endless recursion.
        if (!m_visited.insert(parentId).second) return;  // a group is filled once
        auto it = m_children.find(parentId);
        bool first = true;
        if (it != m_children.end()) {
            for (const GroupEntry& entry : it->second) {
                if (Stopped(m_p)) break;
                CDevGroup* g = entry.group;
                if (parentId != 0 || m_showTopGroups) {
                    const int image = g->GetGroupImage();
                    TreeItem item = m_tree->InsertItem(entry.name, image, image, parent);
                    if (m_p->nNoCheckBox) m_tree->SetItemStateImage(item, 0);
                    // The cast through uint32_t prevents sign extension: an id of -1 is stored as
                    // 0xFFFFFFFF, not as a 64-bit value of all ones.
                    m_tree->SetItemData(item, static_cast<uintptr_t>(static_cast<uint32_t>(g->GetGroupID())));
                    // Under parent id 0 the parent is expanded even when nNoExpand is set. Deeper
                    // down it is expanded once, at its first child group, and only if nNoExpand is
                    // 0.
                    if ((first && !m_p->nNoExpand) || parentId == 0) m_tree->Expand(parent, platform::ui::kTreeExpand);
                    first = false;
                    m_data->SetGroupItem(g->GetGroupID(), item);
                    if (keys) keys->emplace(item, GroupKey(entry.name));
                    // No keys are needed below a group's own item: its child groups arrive sorted
                    // by name and its vehicles follow them, which is already the final order.
                    FillGroups(item, g->GetGroupID(), nullptr);
                } else {
                    // The group's content goes directly under parent.
                    FillGroups(parent, g->GetGroupID(), keys);
                }
            }
        }
        // Vehicles come after the child groups to match the rank order. The stop flag is tested
        // again because a break out of the loop above also ends here.
        if (!Stopped(m_p) && m_p->nShowVehicle) ListVehicles(parent, parentId, keys);
    }

    void ListVehicles(TreeItem parent, int groupId, KeyMap* keys) {
        CVehicleBase** array = nullptr;
        int count = 0;
        // The online, kind and status filters go to the registry with this call, which leaves only
        // the property ids to test below.
        CVehicleBaseMgr::GetInstance()->GetGroupDevID(groupId, &array, count, m_p->nFilterOnline, m_p->nFilterKind,
                                                      m_p->nFilterStatus);
        struct Listed {
            CVehicleFunc handle;
            SortKey key;
            int icon;
        };
        // Everything the items need is read in one pass over the vehicles, while
        // each vehicle's record is at hand; the second pass only inserts.
        CMgrDevImg* images = CMgrDevImg::GetInstance();
        std::vector<Listed> vehicles;
        vehicles.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            if (PassProperties(array[i], m_p))
                vehicles.push_back({CVehicleFunc(array[i]), VehicleKey(array[i], array[i]->GetNameWithColor()),
                                    images->GetVehiIcon(array[i])});
        BASEKIT_Release(array);
        // Sorting before the items are built lets them be appended in their final order.
        std::stable_sort(vehicles.begin(), vehicles.end(),
                         [](const Listed& a, const Listed& b) { return DefaultLess(a.key, b.key); });
        // The group's vehicles (with their channels) are built apart and placed under
        // parent in one insertion; the tree ends up the same as with one insertion
        // per vehicle, at a fraction of the model's work.
        std::vector<TreeItem> items;
        items.reserve(vehicles.size());
        for (Listed& listed : vehicles) {
            // Items built before a stop are still appended after the loop; they were created
            // without a parent and would otherwise belong to no tree.
            if (Stopped(m_p)) break;
            CVehicleBase* v = listed.handle.GetData();
            const int icon = listed.icon;
            // This refers into the key, which is moved away below when keys is given, so name must
            // not be used after that point.
            const std::wstring& name = listed.key.name;
            // The city changes the shown text but not the sort key, so vehicles stay ordered by
            // plain name.
            TreeItem item = m_tree->CreateItem(m_p->nShowCity ? WithCity(v, name) : name, icon, icon);
            items.push_back(item);
            m_tree->SetItemData(item, static_cast<uintptr_t>(static_cast<uint32_t>(v->GetID())));
            m_data->SetVehicleItem(v->GetID(), item);
            if (keys) keys->emplace(item, std::move(listed.key));
            if (m_p->nShowChannel) AddChannels(item, v);
        }
        m_tree->AppendItems(parent, items);
        if (!items.empty() && !m_p->nNoExpand) m_tree->Expand(parent, platform::ui::kTreeExpand);
    }

    // A channel item holds its zero-based channel index, not an id; the vehicle is known from the
    // parent item. Without an image callback the channel gets image 5.
    void AddChannels(TreeItem item, CVehicleBase* v) {
        const int channels = v->GetChnCount();
        for (int i = 0; i < channels; ++i) {
            if (Stopped(m_p)) break;
            const int image = m_p->pfnChannelImage ? m_p->pfnChannelImage(v->GetID(), i) : 5;
            TreeItem chn = m_tree->InsertItem(v->GetChnName(static_cast<unsigned>(i)), image, image, item);
            m_tree->SetItemData(chn, static_cast<uintptr_t>(i));
            // State image 0 is also what nNoCheckBox sets on other items; channels get it whatever
            // that option says.
            m_tree->SetItemStateImage(chn, 0);
        }
    }

    _tagFillTreeParamEx_S* m_p;
    TreeCtrl* m_tree;
    CTreeRootData* m_data;
    bool m_showTopGroups = true;
    // Child groups by parent id; key 0 holds the top groups.
    std::map<int, std::vector<GroupEntry>> m_children;
    std::set<int> m_visited;
};

// The control is emptied before the stop flag is first read, so a fill stopped at the start leaves
// an empty tree. If the index cannot be created, the root stays as the sole item.
void FillNormal(_tagFillTreeParamEx_S* p, TreeCtrl* tree) {
    Empty(tree);
    const std::wstring rootText = RootText(p, false);
    if (Stopped(p)) return;
    TreeItem root = tree->InsertItem(rootText, 0, 0);
    if (p->nNoCheckBox) tree->SetItemStateImage(root, 0);
    CTreeRootMgr* index = CTreeRootMgr::GetInstance();
    if (!index->CreateTreeRootData(tree)) return;
    CTreeRootData* data = index->FindTreeRootData(tree);
    if (!data) return;
    data->SetRootItem(root);
    NormalFill(p, tree, data).Run(root);
    // This must follow Run, which writes to the index through data.
    index->FindUseFinish(data);
}

// ---- push-to-talk tree --------------------------------------------------------------

class PttFill {
public:
    PttFill(_tagFillTreeParamEx_S* p, TreeCtrl* tree, CTreeRootData* data) : m_p(p), m_tree(tree), m_data(data) {}

    void FillGroup(const _tagKVOPttGroupInfo& g, TreeItem parent) {
        CDispatchBaseMgr* ptt = CDispatchBaseMgr::GetInstance();
        CMgrDevImg* images = CMgrDevImg::GetInstance();
        // A group already in the index keeps its item, and just the members it lacks are added.
        TreeItem item = m_data->FindPttGroupItem(g.nGroupID);
        if (!item) {
            const int image = images->GetDispatchImg(1, 0, 3);
            item = m_tree->InsertItem(ptt->GetPttGroupName(&g), image, image, parent);
            m_tree->SetItemData(item, static_cast<uintptr_t>(static_cast<uint32_t>(g.nGroupID)));
            m_data->SetPttGroupItem(g.nGroupID, item);
            // The item is read back from the index, so a group the index did not take is not
            // filled.
            item = m_data->FindPttGroupItem(g.nGroupID);
            if (!item) return;
        }
        _tagKVOPttGroupMember* members = nullptr;
        int count = 0;
        ptt->GetAllGroupMember(g.nGroupID, &members, count);
        KeyMap keys;
        for (int i = 0; i < count; ++i) {
            const _tagKVOPttGroupMember& m = members[i];
            // With nShowVehicle at 0 the group item is still shown, but without members.
            if (!m_p->nShowVehicle || m_data->FindPttMemberItem(g.nGroupID, m.nMemberID)) continue;
            std::wstring text = ptt->GetPttMemberName(&m);
            // A non-zero status means this is the member's default group, which the bracketed text
            // 10212 marks.
            if (m.nStatus) text = platform::Format(L"%s[%s]", text.c_str(), model::LangText(10212).c_str());
            const int image = ptt->GetPttMemberImg(m);
            TreeItem mi = m_tree->InsertItem(text, image, image, item);
            m_tree->SetItemData(mi, static_cast<uintptr_t>(static_cast<uint32_t>(m.nMemberID)));
            m_data->SetPttMemberItem(g.nGroupID, m.nMemberID, mi);
            CVehicleFunc v = ptt->GetVehicle(&m);
            SortKey key;
            key.rank = 0;
            // A member without a valid vehicle sorts as offline.
            key.online = v.IsValid() && v.GetDevInt(VI_ONLINE) ? 1 : 0;
            // The key takes the record's own name, so the default group mark does not affect the
            // order.
            key.name8 = std::string(m.szName, strnlen(m.szName, sizeof(m.szName)));
            keys.emplace(mi, key);
            // The filters decide here whether channels are listed; the member itself is shown
            // either way.
            if (v.IsValid() && PassFilters(v.GetData(), m_p) && PassProperties(v.GetData(), m_p)) {
                m_tree->DeleteChildren(mi);
                if (m_p->nShowChannel) {
                    const int chnImage = images->GetDispatchImg(200, 0, 3);
                    for (int c = 0; c < v.GetData()->GetChnCount(); ++c) {
                        TreeItem chn =
                            m_tree->InsertItem(v.GetData()->GetChnName(static_cast<unsigned>(c)), chnImage, chnImage, mi);
                        m_tree->SetItemData(chn, static_cast<uintptr_t>(c));
                        m_tree->SetItemStateImage(chn, 0);
                    }
                }
            }
        }
        BASEKIT_Release(members);
        // Members were inserted in the order GetAllGroupMember gave, so their display order is
        // made here.
        SortByKeys(m_tree, item, keys, true);
        m_tree->Expand(item, platform::ui::kTreeExpand);
    }

private:
    _tagFillTreeParamEx_S* m_p;
    TreeCtrl* m_tree;
    CTreeRootData* m_data;
};

// Unlike the normal fill, this creates the index before the root, so a failure leaves the tree
// empty. The stop flag is tested once, before anything is inserted.
void FillPtt(_tagFillTreeParamEx_S* p, TreeCtrl* tree) {
    Empty(tree);
    const std::wstring rootText = RootText(p, true);
    if (Stopped(p)) return;
    CTreeRootMgr* index = CTreeRootMgr::GetInstance();
    if (!index->CreateTreeRootData(tree)) return;
    CTreeRootData* data = index->FindTreeRootData(tree);
    if (!data) return;
    TreeItem root = tree->InsertItem(rootText, 0, 0);
    if (p->nNoCheckBox) tree->SetItemStateImage(root, 0);
    data->SetPttRootItem(root);

    _tagKVOPttGroupInfo* groups = nullptr;
    int count = 0;
    CDispatchBaseMgr::GetInstance()->GetAllGroupInfo(&groups, count);
    PttFill fill(p, tree, data);
    KeyMap keys;
    // Groups of type 1 go under the root.
    for (int i = 0; i < count; ++i)
        if (groups[i].nType == 1) fill.FillGroup(groups[i], root);
    for (int i = 0; i < count; ++i)
        if (groups[i].nType == 2) {
            // The first temporary group is inserted with a null parent instead of the root, and
            // the break leaves out any further ones.
            fill.FillGroup(groups[i], nullptr);
            break;
        }
    for (int i = 0; i < count; ++i) {
        TreeItem item = data->FindPttGroupItem(groups[i].nGroupID);
        // Groups that were not filled above have no item and need no key.
        if (!item) continue;
        SortKey key;
        key.rank = 0;
        key.kind = groups[i].nType;
        key.name8 = std::string(groups[i].szName, strnlen(groups[i].szName, sizeof(groups[i].szName)));
        keys.emplace(item, key);
    }
    BASEKIT_Release(groups);
    SortByKeys(tree, root, keys, true);
    tree->Expand(root, platform::ui::kTreeExpand);
    tree->SelectItem(root);
    index->FindUseFinish(data);
}

// Mode 2 forces the talk tree, mode 0 lets the server and login state decide, and any other mode
// gives the normal tree.
bool IsPttMode(const _tagFillTreeParamEx_S* p) {
    if (p->nMode == 2) return true;
    if (p->nMode != 0) return false;
    return model::IsOnlySupportSvrPeople() && model::IsDispatchLogin();
}

}  // namespace

void SetFillTreeStop(_tagFillTreeParamEx_S* param, int stop) {
    // The field is a plain integer, so both accessors go through atomic_ref; a direct write from
    // another thread during a fill would be a data race.
    if (param) std::atomic_ref<int32_t>(param->nStop).store(stop);
}

int GetFillTreeStop(const _tagFillTreeParamEx_S* param) {
    // The const_cast is needed because atomic_ref<int32_t> binds to a non-const object; the value
    // is only loaded. A null block reads as not stopped.
    return param ? std::atomic_ref<int32_t>(const_cast<int32_t&>(param->nStop)).load() : 0;
}

CFillTreeMgr::CFillTreeMgr() = default;

// The exports (declared in HostCallbacks.h).
void FillCtrlVehicleInfo(_tagFillTreeParamEx_S* param) { CFillTreeMgr::FillCtrlVehicleInfo(param); }
int SortDevTreeCtrl(TreeCtrl* tree, QTreeWidgetItem* parent) { return CFillTreeMgr::SortDevTreeCtrl(tree, parent); }

void CFillTreeMgr::FillCtrlVehicleInfo(_tagFillTreeParamEx_S* param) {
    if (!param || !param->pTreeCtrl) return;
    TreeCtrl* tree = param->pTreeCtrl;
    // Updates are off during the fill to avoid repainting as items arrive. The earlier setting is
    // restored rather than forced on, so a caller that had switched updates off keeps them off.
    const bool updates = tree->updatesEnabled();
    tree->setUpdatesEnabled(false);
    if (IsPttMode(param))
        FillPtt(param, tree);
    else
        FillNormal(param, tree);
    tree->setUpdatesEnabled(updates);
}

// Builds fresh keys from the current state of the model, so vehicles that went online since the
// fill move up. Returns 0 for a null tree, otherwise 1.
int CFillTreeMgr::SortDevTreeCtrl(TreeCtrl* tree, TreeItem parent) {
    if (!tree) return 0;
    CTreeRootData* data = CTreeRootMgr::GetInstance()->FindTreeRootData(tree);
    KeyMap keys;
    for (TreeItem child = tree->GetChildItem(parent); child; child = tree->GetNextSiblingItem(child)) {
        int id = 0;
        if (data && data->VehicleOfItem(child, id)) {
            CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleByID(id);
            // A vehicle no longer in the registry gets no key and so sorts between the groups and
            // the other vehicles.
            if (v.IsValid()) keys.emplace(child, VehicleKey(v.GetData(), v.GetData()->GetNameWithColor()));
        } else if (data && data->GroupOfItem(child, id)) {
            CDevGroup* g = CVehicleBaseMgr::GetInstance()->FindDvsGroupByID(id);
            // A group no longer in the registry keeps its place among the groups by the text its
            // item shows.
            keys.emplace(child, GroupKey(g ? g->GetGroupName() : tree->GetItemText(child)));
        }
    }
    // The index can be given up before sorting, since the sort works from the collected keys
    // alone.
    CTreeRootMgr::GetInstance()->FindUseFinish(data);
    SortByKeys(tree, parent, keys, false);
    return 1;
}
