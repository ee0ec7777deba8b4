/*
 * Holds a private copy of a group record and derives the group's name, level tests and image
 * number from it. The name is decoded on each request, by the legacy or the UTF-8 rule, so the
 * record stays as it was delivered. The COMMONGROUP functions offer the same operations on a
 * pointer that may be null.
 */
#include "basekit/model/DevGroup.h"

#include <cstring>
#include <cwctype>

#include "basekit/model/Factory.h"
#include "basekit/model/ModelEnv.h"
#include "platform/core/Text.h"

namespace {
const CModelRuntimeClass kGroupClass{"CDevGroup"};

bool LegacyNaming() { return model::IsVersionOld() || model::IsVersions(15); }

// The UTF-8 byte run of the name: from offset 4 to the first NUL, at most to 40.
std::string Utf8NameBytes(const _tagGPSDEVGroup& g) { return gpsrec::FieldText(g, 4, 36); }
// The legacy (ANSI) name: from offset 4 to the first NUL, at most to the end of
// the record, so a full name field runs on into the bytes after it.
std::string LegacyNameBytes(const _tagGPSDEVGroup& g) { return gpsrec::FieldText(g, 4, sizeof(g) - 4); }
}  // namespace

// A null source leaves the record zeroed. The factory is told of each creation here and of the
// matching destruction in the destructor.
CDevGroup::CDevGroup(const CDevGroup* source) {
    std::memset(&m_group, 0, sizeof(m_group));
    if (source) m_group = source->m_group;
    CFactory::NoteCreated(CFactory::kGroup);
}
CDevGroup::~CDevGroup() { CFactory::NoteDestroyed(this, CFactory::kGroup); }
const CModelRuntimeClass* CDevGroup::GetRuntimeClass() const { return &kGroupClass; }

// Replaces the whole record; null keeps the old one.
void CDevGroup::SetGroupInfo(const _tagGPSDEVGroup* info) {
    if (info) std::memcpy(&m_group, info, sizeof(m_group));
}

std::wstring CDevGroup::GetGroupName() const {
    if (LegacyNaming()) return model::AnsiToWide(LegacyNameBytes(m_group));
    return model::Utf8ToWide(Utf8NameBytes(m_group));
}

// The caller's buffer must hold 37 bytes: up to 36 of UTF-8 name plus the NUL. Legacy naming needs
// at most 32.
void CDevGroup::GetUTFGroupName(char* buffer) const {
    if (buffer == nullptr) return;
    if (LegacyNaming()) {
        // Only 31 bytes are copied into 32 zeroed ones, so strlen finds an end even when the name
        // field has no NUL.
        char scratch[32] = {};
        std::memcpy(scratch, m_group.GroupName, 31);
        std::memcpy(buffer, scratch, std::strlen(scratch) + 1);
        return;
    }
    const std::string bytes = Utf8NameBytes(m_group);
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
}

int CDevGroup::IsGroupName(const wchar_t* text) const {
    if (text == nullptr) return 0;
    const std::wstring name = GetGroupName();
    const std::wstring other(text);
    // Equal lengths let one index serve both strings in the case-insensitive loop below.
    if (name.size() != other.size()) return 0;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::towlower(name[i]) != std::towlower(other[i])) return 0;
    return 1;
}
// Any level but 2 and 3 counts, including the 0 of a zeroed record.
int CDevGroup::IsCompanyGroup() const { return m_group.Level == 2 || m_group.Level == 3 ? 0 : 1; }
int CDevGroup::IsLevel2() const { return m_group.Level == 2 ? 1 : 0; }
int CDevGroup::GetGroupImage() const { return m_group.Level == 2 ? 2 : 1; }

void COMMONGROUP_SetGroupInfo(CDevGroup* group, const _tagGPSDEVGroup* info) {
    if (group) group->SetGroupInfo(info);
}
const _tagGPSDEVGroup* COMMONGROUP_GetGroupInfo(CDevGroup* group) { return group ? group->GetGroupInfo() : nullptr; }
std::wstring COMMONGROUP_GetGroupName(CDevGroup* group) { return group ? group->GetGroupName() : std::wstring(); }
void COMMONGROUP_GetUTFGroupName(CDevGroup* group, char* buffer) {
    if (group) group->GetUTFGroupName(buffer);
}
int COMMONGROUP_GetGroupID(CDevGroup* group) { return group ? group->GetGroupID() : 0; }
int COMMONGROUP_GetParentGroupID(CDevGroup* group) { return group ? group->GetParentGroupID() : 0; }
int COMMONGROUP_GetGroupLevel(CDevGroup* group) { return group ? group->GetGroupLevel() : 0; }
// A null group gets image 1, the same as any group not at level 2.
int COMMONGROUP_GetGroupImage(CDevGroup* group) { return group ? group->GetGroupImage() : 1; }
