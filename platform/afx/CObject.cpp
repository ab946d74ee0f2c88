/*
 * Answers questions about an object's class at run time from linked CRuntimeClass records.
 * Registration objects put records into one registry, which FromName searches by name; kinship is
 * decided by following the base-class pointers upward.
 */
#include "platform/afx/CObject.h"

#include <cstring>
#include <vector>

namespace {

// A function-local static, so that a registration running in another file's static initialisation
// finds the registry constructed whatever the order in which the files are initialised.
std::vector<CRuntimeClass*>& CreatableClasses() {
    static std::vector<CRuntimeClass*> classes;
    return classes;
}

}  // namespace

// Constant initialisation makes this record usable by other static initialisers, whichever file
// runs first.
constinit CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), CRuntimeClass::kNotSerializable,
                                                 nullptr, nullptr};

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* baseClass) const {
    if (baseClass == nullptr) {
        return FALSE;
    }
    // Records are compared by address, not by name, and the walk starts at the class itself, so a
    // class counts as derived from itself.
    for (const CRuntimeClass* cls = this; cls != nullptr; cls = cls->m_pBaseClass) {
        if (cls == baseClass) {
            return TRUE;
        }
    }
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(const char* className) {
    if (className == nullptr) {
        return nullptr;
    }
    // Only registered classes are found, and the earliest registration wins if two share a name.
    for (CRuntimeClass* cls : CreatableClasses()) {
        if (std::strcmp(cls->m_lpszClassName, className) == 0) {
            return cls;
        }
    }
    return nullptr;
}

AfxClassRegistration::AfxClassRegistration(CRuntimeClass* runtimeClass) {
    // Only the pointer is kept, so the record must outlive every lookup.
    CreatableClasses().push_back(runtimeClass);
}

CRuntimeClass* CObject::GetRuntimeClass() const {
    return RUNTIME_CLASS(CObject);
}

void CObject::Serialize(CArchive&) {}

BOOL CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

BOOL CObject::IsSerializable() const {
    return GetRuntimeClass()->m_wSchema != CRuntimeClass::kNotSerializable ? TRUE : FALSE;
}
