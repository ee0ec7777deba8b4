// CStaticObject<T>: the singleton base of basekit's managers. A manager derives
// from CStaticObject<itself>, keeps its default constructor private and befriends
// CStaticObject<itself>. Its one instance, m_Instance, is defined in LoadOrder.cpp
// in the fixed load order (built when the library loads, destroyed in reverse at
// unload) and exported as data, so every library built against basekit shares it.
// GetInstance() takes no lock, creates nothing and never returns null.
// basekit links with -Bsymbolic-functions (not -Bsymbolic): an executable that
// reads m_Instance gets a copy relocation, and basekit must then use that copy too
// for there to be one object.
//
// A manager header declares the specialisation after its class:
//     template <> CSvrVer CStaticObject<CSvrVer>::m_Instance;
#pragma once

#include "basekit/foundation/core/BasekitExport.h"

template <class T>
class BASEKIT_API CStaticObject {
public:
    static T* GetInstance() { return &m_Instance; }

protected:
    CStaticObject() = default;
    ~CStaticObject() = default;
    CStaticObject(const CStaticObject&) = delete;
    CStaticObject& operator=(const CStaticObject&) = delete;

    static T m_Instance;
};
