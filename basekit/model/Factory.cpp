/*
 * Creates devices, vehicles and groups with a first reference already taken, and deletes them
 * through one shared release rule. The live counts and the destroy observer are atomics at file
 * level, so the static calls that use them need no factory instance.
 */
#include "basekit/model/Factory.h"

#include <new>

#include "basekit/model/DevBase.h"
#include "basekit/model/DevGroup.h"
#include "basekit/model/VehicleBase.h"

namespace {

std::atomic<long> g_live[3];
std::atomic<void (*)(const void*, int)> g_observer{nullptr};

// The release rule shared by the three delete calls.
template <class T>
void ReleaseObject(T*& object) {
    if (object == nullptr) return;
    T* const obj = object;
    // Testing for 0 first keeps the count of an unreferenced object from being decremented below
    // 0. From a count of 2, DecRef gives 1 and both object and variable stay.
    if (obj->GetRefCount() == 0 || obj->DecRef() == 0) {
        delete obj;
        object = nullptr;
    }
}

template <class T>
T* TakeFirstReference(T* object) {
    // A failed allocation arrives as null and is returned as null.
    if (object) object->AddRef();
    return object;
}

}  // namespace

// The one instance is defined in the load-order table (foundation/LoadOrder.cpp).
template <>
CFactory* CStaticObject<CFactory>::GetInstance() {
    return &m_Instance;
}

CFactory::~CFactory() = default;

CDevBase* CFactory::CreateDeviceObject(int devType) {
    CDevBase* dev = devType == 3 ? static_cast<CDevBase*>(new (std::nothrow) CDevDvs())
                                 : static_cast<CDevBase*>(new (std::nothrow) CDevMDVR());
    return TakeFirstReference(dev);
}
CVehicleBase* CFactory::CreateVehicleObject() { return TakeFirstReference(new (std::nothrow) CVehicleBase()); }
CDevGroup* CFactory::CreateGroupObject() { return TakeFirstReference(new (std::nothrow) CDevGroup()); }

void CFactory::DeleteDeviceObject(CDevBase*& dev) { ReleaseObject(dev); }
void CFactory::DeleteVehicleObject(CVehicleBase*& vehicle) { ReleaseObject(vehicle); }
void CFactory::DeleteGroupObject(CDevGroup*& group) { ReleaseObject(group); }

long CFactory::LiveObjects(Kind kind) { return g_live[kind].load(); }
void CFactory::SetDestroyObserver(void (*observer)(const void*, int)) { g_observer = observer; }
void CFactory::NoteCreated(Kind kind) { g_live[kind].fetch_add(1); }
void CFactory::NoteDestroyed(const void* object, Kind kind) {
    g_live[kind].fetch_sub(1);
    // The pointer is loaded once, so the observer tested is the one called even if it is replaced
    // meanwhile.
    if (auto obs = g_observer.load()) obs(object, kind);
}
