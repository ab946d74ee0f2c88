// The framework's object base and its run-time class information: what a class is called, what it
// derives from, and, for classes declared creatable, how to make one by name.
#pragma once

#include "platform/win/WinTypes.h"

class CArchive;
class CObject;

// One per class that declares itself dynamic. An aggregate, so that every instance is constant-initialised
// and usable from any other file's static initialisers.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;  // kNotSerializable unless the class was declared serial
    CObject* (*m_pfnCreateObject)();
    CRuntimeClass* m_pBaseClass;

    static constexpr UINT kNotSerializable = 0xFFFF;

    // A new object of this class, or null when the class cannot be created dynamically.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* baseClass) const;

    // The creatable (dynamic-create or serial) class of that name, or null.
    static CRuntimeClass* FromName(const char* className);
};

// Adds a class to the by-name registry; one static instance per creatable class.
class AfxClassRegistration {
  public:
    explicit AfxClassRegistration(CRuntimeClass* runtimeClass);
};

class CObject {
  public:
    static CRuntimeClass classCObject;

    virtual ~CObject() = default;
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(CArchive& archive);

    BOOL IsKindOf(const CRuntimeClass* runtimeClass) const;
    BOOL IsSerializable() const;

  protected:
    CObject() = default;
    // Objects have identity (lists hold them by pointer); copying the base would only slice.
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)         \
  public:                                   \
    static CRuntimeClass class##class_name; \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, create)                       \
    constinit CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class_name), schema, \
                                                             create, RUNTIME_CLASS(base_class_name)}; \
    CRuntimeClass* class_name::GetRuntimeClass() const {                                              \
        return RUNTIME_CLASS(class_name);                                                             \
    }

#define AFX_IMPLEMENT_CREATABLE(class_name, base_class_name, schema)                          \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, class_name::CreateObject) \
    CObject* class_name::CreateObject() {                                                     \
        return new class_name;                                                                \
    }                                                                                         \
    static const AfxClassRegistration afxRegistration##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, CRuntimeClass::kNotSerializable, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name) \
    AFX_IMPLEMENT_CREATABLE(class_name, base_class_name, CRuntimeClass::kNotSerializable)

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema) \
    AFX_IMPLEMENT_CREATABLE(class_name, base_class_name, schema)
