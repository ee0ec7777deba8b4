// The one factory of devices, vehicles and groups, and their release rule.
#pragma once

#include <atomic>

#include "basekit/model/ModelExport.h"
#include "basekit/foundation/core/StaticObject.h"

class CDevBase;
class CVehicleBase;
class CDevGroup;

// Stateless; its one instance is CStaticObject<CFactory>::m_Instance.
class BASEKIT_API CFactory : public CStaticObject<CFactory> {
    friend class CStaticObject<CFactory>;

public:
    virtual ~CFactory();
    using CStaticObject<CFactory>::GetInstance;

    // Device type 3 makes a DVS, any other value a recorder; count 1; null when
    // the object cannot be allocated.
    CDevBase* CreateDeviceObject(int devType);
    CVehicleBase* CreateVehicleObject();
    CDevGroup* CreateGroupObject();

    // Drop one reference of the object the variable names. The release that
    // brings the count to 0 (or finds it 0) destroys the object and nulls the
    // variable; any other release leaves the variable as it was. The decrement
    // and the zero test are one atomic step. Static, since the rule needs no
    // factory state: the registry, destroyed after the factory at unload, still
    // releases what it holds through them.
    static void DeleteDeviceObject(CDevBase*& dev);
    static void DeleteVehicleObject(CVehicleBase*& vehicle);
    static void DeleteGroupObject(CDevGroup*& group);

    // Live objects of each kind (constructed and not yet destroyed).
    enum Kind { kDevice = 0, kVehicle = 1, kGroup = 2 };
    static long LiveObjects(Kind kind);
    // Called with each object's address and kind as it is destroyed (tests).
    static void SetDestroyObserver(void (*observer)(const void* object, int kind));

    // Used by the objects' constructors and destructors.
    static void NoteCreated(Kind kind);
    static void NoteDestroyed(const void* object, Kind kind);

private:
    CFactory() = default;
};

template <>
BASEKIT_API CFactory CStaticObject<CFactory>::m_Instance;
// The accessor is the library's own (never inlined into callers), so every
// library and program reaches the one instance.
template <>
BASEKIT_API CFactory* CStaticObject<CFactory>::GetInstance();
