// CMgrDevImg: which picture stands for a vehicle, a device, a video channel or a
// push-to-talk group or member in the trees and on the map, and the image lists
// those pictures come from (bitmaps of the common theme folder, in a fixed order).
//
// Image lists belong to the caller (the window that shows them); the Init methods
// append to them, on the caller's UI thread. A bitmap that is missing or does not
// load is appended as an empty placeholder, so every later picture keeps the index
// the rules below give it (AddBmp itself reports the failure and adds nothing).
//
// The device-type count N (item 1043, CommImg.ini [DEV_TYPE] COUNT, 13..99, default
// 19) is read once, on first need, safely against concurrent first use; a 0 is read
// again next time. State values: 0 alarm, 1 offline, 2 online, 3 online without a
// valid position, 4 parked ACC off, 5 parked ACC on, 6 IO input active.
//
// The state queries run on any thread; they read the vehicle's running state
// through its locked copy. GetVehiCurState keeps the state in the vehicle.
#pragma once

#include <atomic>
#include <string>

#include "basekit/model/ModelExport.h"
#include "basekit/foundation/core/StaticObject.h"

namespace platform::ui {
class ImageList;
}

class CDevBase;
class CVehicleBase;

class BASEKIT_API CMgrDevImg : public CStaticObject<CMgrDevImg> {
    friend class CStaticObject<CMgrDevImg>;

public:
    using ImageList = platform::ui::ImageList;
    using CStaticObject<CMgrDevImg>::GetInstance;

    // Mode 1 on a people-only server with the dispatch flag: the push-to-talk list.
    void InitDevStateImgList(ImageList& list, long mode);
    void InitDispatchImgList(ImageList& list);
    void InitChuanTreeImgList(ImageList& list);
    // 1 when the file loaded (one picture added), 0 otherwise (nothing added).
    int AddBmp(const std::wstring& path, unsigned int maskColor, ImageList& list);

    int GetVehiCurState(CVehicleBase* vehicle);
    int GetDevCurState(CDevBase* dev);
    // Every state that applies, from states[0] on; the array holds at least four.
    void GetVehiCurState(CVehicleBase* vehicle, int* states);
    void GetDevCurState(CDevBase* dev, int* states);
    int GetVehiIcon(CVehicleBase* vehicle);
    int GetDevIcon(CDevBase* dev);
    int GetVehiMapImg(CVehicleBase* vehicle);
    int GetDevMapImg(CDevBase* dev);
    int GetChnIcon(int recordingWanted, int recording, int videoOpen) const;
    int GetChuanUserImg(int online) const { return online ? 3 : 2; }
    int GetDispatchImg(int kind, int state, int devType);
    int IsDispatchGroupImg(int index) const { return index >= 1 && index <= 4 ? 1 : 0; }
    int IsDispatchMemberImg(int index);

    // The count as it stands (0 until first loaded).
    int GetDeviceTypeCount() const { return m_deviceTypeCount.load(); }
    // Forgets the count, so the next need reads item 1043 again.
    void ResetDeviceTypeCount() { m_deviceTypeCount.store(0); }

    static int ConvertState2MapImg(int state);
    static int GetDispatchImg2(int base, int state);

private:
    CMgrDevImg() = default;
    int UpdateDeviceTypeCount();
    // Appends the theme bitmap, or a placeholder when it does not load.
    void AddThemeBmp(const std::wstring& folder, const std::wstring& name, ImageList& list);
    int IconType(CVehicleBase* vehicle, int n);

    std::atomic<int> m_deviceTypeCount{0};
};

namespace model {
// Where the Init methods read their bitmaps; empty (the default) is the common
// theme folder (CPathManager::GetCommonPath).
BASEKIT_API void SetDevImageFolder(const std::wstring& folder);
}  // namespace model

template <>
BASEKIT_API CMgrDevImg CStaticObject<CMgrDevImg>::m_Instance;
template <>
BASEKIT_API CMgrDevImg* CStaticObject<CMgrDevImg>::GetInstance();
