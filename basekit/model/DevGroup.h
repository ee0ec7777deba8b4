// A group of the server's group list, kept whole, with its naming rule.
#pragma once

#include <string>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/RefCount.h"

class BASEKIT_API CDevGroup : public CModelObject, public CRefCount {
public:
    explicit CDevGroup(const CDevGroup* source = nullptr);
    ~CDevGroup() override;
    const CModelRuntimeClass* GetRuntimeClass() const override;

    void SetGroupInfo(const _tagGPSDEVGroup* info);
    const _tagGPSDEVGroup* GetGroupInfo() const { return &m_group; }
    // The group name: ANSI up to the first NUL within the name field on old servers
    // or with variant bit 15; otherwise UTF-8 from offset 4 up to the first NUL, at
    // most to offset 40 (a full name runs on into the parent id).
    std::wstring GetGroupName() const;
    // The name as 8-bit text; the buffer must hold at least 37 bytes.
    void GetUTFGroupName(char* buffer) const;
    int IsGroupName(const wchar_t* text) const;
    int IsCompanyGroup() const;
    int IsLevel2() const;
    int GetGroupImage() const;
    int GetGroupID() const { return m_group.GroupID; }
    int GetParentGroupID() const { return m_group.ParentID; }
    int GetGroupLevel() const { return m_group.Level; }

private:
    _tagGPSDEVGroup m_group;
};

// Exported wrappers; a null group gives nothing, 0, an empty name or image 1.

BASEKIT_API void COMMONGROUP_SetGroupInfo(CDevGroup* group, const _tagGPSDEVGroup* info);
BASEKIT_API const _tagGPSDEVGroup* COMMONGROUP_GetGroupInfo(CDevGroup* group);
BASEKIT_API std::wstring COMMONGROUP_GetGroupName(CDevGroup* group);
BASEKIT_API void COMMONGROUP_GetUTFGroupName(CDevGroup* group, char* buffer);
BASEKIT_API int COMMONGROUP_GetGroupID(CDevGroup* group);
BASEKIT_API int COMMONGROUP_GetParentGroupID(CDevGroup* group);
BASEKIT_API int COMMONGROUP_GetGroupLevel(CDevGroup* group);
BASEKIT_API int COMMONGROUP_GetGroupImage(CDevGroup* group);
