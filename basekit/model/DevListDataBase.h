// A device-picker request: a plug-in that needs the user to pick vehicles or a
// channel fills one of these (tree-fill parameters, multi-select, the choice) and
// calls Start, which hands it to the host's picker callback; the picker writes the
// user's choice back into the same object. The library only carries the request.
//
// Objects are made and freed only by CreateDevListObject / DeleteDevListObject.
// The picker callback is registered once, by the host during start-up: the first
// registration stands, later ones are refused and logged. A request is used on its
// requester's thread; Start runs the picker synchronously there.
#pragma once

#include <vector>

#include "basekit/model/FillTreeMgr.h"
#include "basekit/model/ModelExport.h"

class CDevListDataBase;
typedef int (*PFN_SelectDevList)(CDevListDataBase* request);

class BASEKIT_API CDevListDataBase {
public:
    CDevListDataBase(const CDevListDataBase& other) = default;
    CDevListDataBase& operator=(const CDevListDataBase& other) = default;

    void SetParam(const _tagFillTreeParamEx_S* param);
    void GetParam(_tagFillTreeParamEx_S* param) const;
    void SetMultiSelect(int multi) { m_multiSelect = multi; }
    int GetMultiSelect() const { return m_multiSelect; }
    void SetSelectVehiID(int id) { m_selectVehiID = id; }
    int GetSelectVehiID() const { return m_selectVehiID; }
    void SetSelectChannel(int channel) { m_selectChannel = channel; }
    int GetSelectChannel() const { return m_selectChannel; }
    // Replaces the picked ids with the first count of ids (none for count <= 0).
    void SetMultiVehiID(const int* ids, int count);
    // count = the number of picked ids; with ids and out not null, *out = a copy
    // (freed with BASEKIT_Release). Nothing is allocated for none.
    void GetMultiVehiID(int** out, int& count) const;

    // 1 when this callback became the picker; 0 when one was registered already.
    static int SetFUNCSelectDevList(PFN_SelectDevList picker);
    // The picker's answer, or 2 when no picker is registered.
    int Start();

    friend BASEKIT_API CDevListDataBase* CreateDevListObject();
    friend BASEKIT_API void DeleteDevListObject(CDevListDataBase*& object);

private:
    CDevListDataBase();
    ~CDevListDataBase() = default;

    _tagFillTreeParamEx_S m_param;
    int m_multiSelect = 0;
    int m_selectVehiID = 0;
    int m_selectChannel = 0;
    std::vector<int> m_multiVehiID;
};

BASEKIT_API CDevListDataBase* CreateDevListObject();
BASEKIT_API void DeleteDevListObject(CDevListDataBase*& object);

namespace model {
// Tests only: forgets the registered picker.
BASEKIT_API void ResetDevListPicker();
}  // namespace model
