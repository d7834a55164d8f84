// TFunctions: the class module that declares the non-visual classes scripts create and use
// (lists, string lists, streams, collections, components and the XML tree), their constants and
// enumerations. Installed after the library modules.
//
// Members are served by three handlers (methods and indexed properties, property reads,
// property writes) that look at the class that declared the member, then at its upper-case
// name. A class without a constructor of its own is made by TObject.Create through the factory
// registered for it (RegisterObjectFactory); a class without one cannot be created.
#pragma once

#include "script/runtime/fs_iinterpreter.h"
#include "value/fs_errors.h"

namespace pt {

class TFunctions : public TfsRTTIModule {
public:
    explicit TFunctions(TfsScript* script);
};

// The object a member of the module runs on. The runtime has checked the object against the
// class that declared the member; a member called on nil raises EAccessViolation "Cannot call
// Add of a nil TStrings" instead of touching memory.
template <class T> T& MemberTarget(TObject* instance, TfsClassRef cls, const TfsCallFrame& c) {
    if (!instance)
        RaiseError("EAccessViolation", "Cannot call " + (c.Item ? c.Item->Name() : "a method") +
                                           " of a nil " + std::string(cls ? cls->Name : "TObject"));
    return *static_cast<T*>(instance);
}

// Makes `cls` constructible by TObject.Create (TMemoryStream.Create in a script). Registering
// a class again replaces its factory.
using TfsObjectFactory = TObject* (*)();
void RegisterObjectFactory(const TClassInfo& cls, TfsObjectFactory make);
// A new object of `cls` from its factory; null when the class has none.
TObject* MakeRegisteredObject(TfsClassRef cls);

} // namespace pt
