/*
 * Declares the stream and XML classes to a script and serves their members, dispatching like the
 * list classes on the declaring class and then on the upper-case member name. CallMethod builds
 * TFileStream, TfsXMLItem and TfsXMLDocument itself. It routes every other call, after
 * MemberTarget has checked the object, to one function per class. TMemoryStream gets no
 * constructor of its own and is built through the object factory registered while declaring it.
 * StreamArgument, which turns a script value into a stream reference, is also used by the
 * string-list methods.
 */
#include "script/classes/fs_streamclasses.h"

#include <cstdint>
#include <limits>
#include <string>

#include "common/Streams.h"
#include "script/classes/fs_classesrtti.h"
#include "script/front/fs_xml.h"
#include "script/runtime/fs_iclasses.h"
#include "script/runtime/fs_iinterpreter.h"
#include "value/fs_errors.h"

namespace pt {

namespace {

// Positions and sizes as Longint; past its range (a file over 2 GB) as Int64.
Variant Count(int64_t n) {
    // For example, a size of 3,000,000,000 is above 2,147,483,647 and goes out as Int64, while
    // 1,000 goes out as a 32-bit value.
    if (n <= std::numeric_limits<int32_t>::max()) return Variant(static_cast<int32_t>(n));
    return Variant(n);
}

TfsXMLItem* ItemArgument(const Variant& v) {
    // The argument is checked against TfsXMLItem and passed to the item method without a nil test
    // here.
    return static_cast<TfsXMLItem*>(VariantToObject(v, &TfsXMLItem::ClassInfo));
}

TSeekOrigin OriginArgument(const Variant& v) {
    // Origins 0 to 2 match the soFromBeginning, soFromCurrent and soFromEnd constants. For
    // example, 3 raises EStreamError "Invalid seek origin (3)" before Seek is called.
    const int32_t origin = v.ToInt();
    if (origin < 0 || origin > 2)
        RaiseError("EStreamError", "Invalid seek origin (" + std::to_string(origin) + ")");
    return static_cast<TSeekOrigin>(origin);
}

// ---- methods ---------------------------------------------------------------------------------

Variant StreamMethod(TStream& s, std::string_view name, TfsCallFrame& c) {
    // Buffer is a var parameter: the bytes read replace parameter 0. The result is the length of
    // what ReadString gave back, not the Count asked for.
    if (name == "READ") {
        std::string bytes = s.ReadString(c.Param(1).ToInt());
        const auto n = static_cast<int64_t>(bytes.size());
        c.SetParam(0, Variant(std::move(bytes)));
        return Count(n);
    }
    if (name == "WRITE") {
        const std::string bytes = c.Param(0).ToStr();
        // For example, Write('abc', 5) raises EWriteError and Write('abc', 2) writes "ab". A count
        // of zero or below passes the check and goes to WriteBuffer as it is.
        const int32_t count = c.Param(1).ToInt();
        // Only bytes of the buffer are written: a count beyond it would write memory that is
        // not the script's.
        if (count > 0 && static_cast<size_t>(count) > bytes.size())
            RaiseError("EWriteError", "Write count " + std::to_string(count) +
                                          " exceeds the buffer's length " +
                                          std::to_string(bytes.size()));
        s.WriteBuffer(bytes.data(), count);
        // The result is the count asked for, not the buffer's length.
        return Count(count);
    }
    // The offset is read as a 32-bit value, and the new position comes back through Count.
    if (name == "SEEK") return Count(s.Seek(c.Param(0).ToInt(), OriginArgument(c.Param(1))));
    if (name == "COPYFROM")
        return Count(s.CopyFrom(StreamArgument(c.Param(0)), c.Param(1).ToInt()));
    return Variant::Byte(0);
}

Variant MemoryStreamMethod(TMemoryStream& s, std::string_view name, TfsCallFrame& c) {
    // Every served name returns Null after its action, and an unknown name gives Byte(0).
    if (name == "CLEAR")
        s.Clear();
    else if (name == "LOADFROMSTREAM")
        s.LoadFromStream(StreamArgument(c.Param(0)));
    else if (name == "LOADFROMFILE")
        s.LoadFromFile(c.Param(0).ToStr());
    else if (name == "SAVETOSTREAM")
        s.SaveToStream(StreamArgument(c.Param(0)));
    else if (name == "SAVETOFILE")
        s.SaveToFile(c.Param(0).ToStr());
    else
        return Variant::Byte(0);
    return Variant::Null();
}

Variant XMLItemMethod(TfsXMLItem& item, std::string_view name, TfsCallFrame& c) {
    // AddItem and InsertItem attach an item the script already holds, while Add returns, as an
    // object, the item that item.Add gives back.
    if (name == "ADDITEM") {
        item.AddItem(ItemArgument(c.Param(0)));
        return Variant::Null();
    }
    if (name == "INSERTITEM") {
        item.InsertItem(c.Param(0).ToInt(), ItemArgument(c.Param(1)));
        return Variant::Null();
    }
    if (name == "CLEAR") {
        item.Clear();
        return Variant::Null();
    }
    if (name == "ADD") return ObjectToVariant(item.Add());
    // Find gives an Integer index, and FindItem gives the matching item itself.
    if (name == "FIND") return Variant(static_cast<int32_t>(item.Find(c.Param(0).ToStr())));
    if (name == "FINDITEM") return ObjectToVariant(item.FindItem(c.Param(0).ToStr()));
    if (name == "ROOT") return ObjectToVariant(item.Root());
    if (name == "ITEMS.GET") return ObjectToVariant(item.Items(c.Param(0).ToInt()));
    if (name == "PROP.GET") return Variant(item.Prop(c.Param(0).ToStr()));
    // The Prop write takes the property name from parameter 0 and the value from parameter 1.
    if (name == "PROP.SET") {
        item.SetProp(c.Param(0).ToStr(), c.Param(1).ToStr());
        return Variant::Null();
    }
    return Variant::Byte(0);
}

Variant XMLDocumentMethod(TfsXMLDocument& doc, std::string_view name, TfsCallFrame& c) {
    if (name == "SAVETOSTREAM")
        doc.SaveToStream(StreamArgument(c.Param(0)));
    else if (name == "LOADFROMSTREAM")
        doc.LoadFromStream(StreamArgument(c.Param(0)));
    else if (name == "SAVETOFILE")
        doc.SaveToFile(c.Param(0).ToStr());
    else if (name == "LOADFROMFILE")
        doc.LoadFromFile(c.Param(0).ToStr());
    else
        return Variant::Byte(0);
    return Variant::Null();
}

Variant CallMethod(TObject* instance, TfsClassRef cls, std::string_view name, TfsCallFrame& c) {
    // CREATE is tested first for every class, before MemberTarget, because a constructor runs with
    // no object.
    if (name == "CREATE") {
        // Called on an object, a constructor gives that object back.
        if (instance) return ObjectToVariant(instance);
        // Mode is cut to 16 bits to match its declared Word type, and the TFileStream constructor
        // opens the file.
        if (cls == &TFileStream::ClassInfo)
            return ObjectToVariant(
                new TFileStream(c.Param(0).ToStr(), static_cast<uint16_t>(c.Param(1).ToInt())));
        if (cls == &TfsXMLItem::ClassInfo) return ObjectToVariant(new TfsXMLItem);
        if (cls == &TfsXMLDocument::ClassInfo) return ObjectToVariant(new TfsXMLDocument);
        // A class with no branch here gives Byte(0) and no object.
        return Variant::Byte(0);
    }
    // Members of every class go through MemberTarget, so a call on nil raises EAccessViolation
    // naming the member and the class.
    if (cls == &TStream::ClassInfo)
        return StreamMethod(MemberTarget<TStream>(instance, cls, c), name, c);
    if (cls == &TMemoryStream::ClassInfo)
        return MemoryStreamMethod(MemberTarget<TMemoryStream>(instance, cls, c), name, c);
    if (cls == &TfsXMLItem::ClassInfo)
        return XMLItemMethod(MemberTarget<TfsXMLItem>(instance, cls, c), name, c);
    if (cls == &TfsXMLDocument::ClassInfo)
        return XMLDocumentMethod(MemberTarget<TfsXMLDocument>(instance, cls, c), name, c);
    return Variant::Byte(0);
}

// ---- properties ------------------------------------------------------------------------------

Variant GetProp(TObject* instance, TfsClassRef cls, std::string_view name) {
    if (cls == &TStream::ClassInfo) {
        auto& s = *static_cast<TStream*>(instance);
        // Position and Size go out through Count, so values past the Longint range arrive as
        // Int64.
        if (name == "POSITION") return Count(s.Position());
        if (name == "SIZE") return Count(s.Size());
    } else if (cls == &TfsXMLItem::ClassInfo) {
        auto& item = *static_cast<TfsXMLItem*>(instance);
        // Data round-trips as an Integer: the read casts the pointer through intptr_t to int32,
        // and SetProp casts the integer back the same way.
        if (name == "DATA")
            return Variant(static_cast<int32_t>(reinterpret_cast<intptr_t>(item.Data)));
        if (name == "COUNT") return Variant(static_cast<int32_t>(item.Count()));
        if (name == "NAME") return Variant(item.Name);
        if (name == "PARENT") return ObjectToVariant(item.Parent());
        if (name == "TEXT") return Variant(item.Text);
    } else if (cls == &TfsXMLDocument::ClassInfo) {
        if (name == "ROOT") return ObjectToVariant(static_cast<TfsXMLDocument*>(instance)->Root());
    }
    return Variant::Byte(0);
}

void SetProp(TObject* instance, TfsClassRef cls, std::string_view name, const Variant& v) {
    if (cls == &TStream::ClassInfo) {
        // The position is read from the value as 64 bits before it is set. Size has no write
        // branch.
        if (name == "POSITION") static_cast<TStream*>(instance)->SetPosition(v.ToInt64());
    } else if (cls == &TfsXMLItem::ClassInfo) {
        auto& item = *static_cast<TfsXMLItem*>(instance);
        if (name == "DATA")
            item.Data = reinterpret_cast<void*>(static_cast<intptr_t>(v.ToInt()));
        else if (name == "NAME")
            item.Name = v.ToStr();
        else if (name == "TEXT")
            item.Text = v.ToStr();
    }
}

} // namespace

TStream& StreamArgument(const Variant& value) {
    // A nil stream is refused here with EStreamError, so every caller receives a reference.
    auto* s = static_cast<TStream*>(VariantToObject(value, &TStream::ClassInfo));
    if (!s) RaiseError("EStreamError", "The stream is nil");
    return *s;
}

void DeclareStreamClasses(TfsScript& scope) {
    // TStream names TObject as its parent, and TFunctions declares TObject before calling this
    // function.
    if (TfsClassVariable* c = scope.DeclareClass(&TStream::ClassInfo, "TObject")) {
        c->DeclareMethod("function Read(var Buffer: string; Count: Longint): Longint", CallMethod);
        c->DeclareMethod("function Write(Buffer: string; Count: Longint): Longint", CallMethod);
        c->DeclareMethod("function Seek(Offset: Longint; Origin: Word): Longint", CallMethod);
        c->DeclareMethod("function CopyFrom(Source: TStream; Count: Longint): Longint", CallMethod);
        c->DeclareProperty("Position", "Longint", GetProp, SetProp);
        c->DeclareProperty("Size", "Longint", GetProp);
    }
    // TFileStream adds only its constructor. Read, Write, Seek and the properties stay TStream's
    // and arrive with cls TStream.
    if (TfsClassVariable* c = scope.DeclareClass(&TFileStream::ClassInfo, "TStream"))
        c->DeclareConstructor("constructor Create(Filename: String; Mode: Word)", CallMethod);
    if (TfsClassVariable* c = scope.DeclareClass(&TMemoryStream::ClassInfo, "TStream")) {
        // TMemoryStream.Create is TObject's constructor.
        RegisterObjectFactory(TMemoryStream::ClassInfo,
                              []() -> TObject* { return new TMemoryStream; });
        c->DeclareMethod("procedure Clear", CallMethod);
        c->DeclareMethod("procedure LoadFromStream(Stream: TStream)", CallMethod);
        c->DeclareMethod("procedure LoadFromFile(Filename: String)", CallMethod);
        c->DeclareMethod("procedure SaveToStream(Stream: TStream)", CallMethod);
        c->DeclareMethod("procedure SaveToFile(Filename: String)", CallMethod);
    }
}

void DeclareXMLClasses(TfsScript& scope) {
    // Items is a read-only default property, served only by ITEMS.GET, while Prop is indexed by a
    // name string.
    if (TfsClassVariable* c = scope.DeclareClass(&TfsXMLItem::ClassInfo, "TObject")) {
        c->DeclareConstructor("constructor Create", CallMethod);
        c->DeclareMethod("procedure AddItem(Item: TfsXMLItem)", CallMethod);
        c->DeclareMethod("procedure Clear", CallMethod);
        c->DeclareMethod("procedure InsertItem(Index: Integer; Item: TfsXMLItem)", CallMethod);
        c->DeclareMethod("function Add: TfsXMLItem", CallMethod);
        c->DeclareMethod("function Find(const Name: String): Integer", CallMethod);
        c->DeclareMethod("function FindItem(const Name: String): TfsXMLItem", CallMethod);
        c->DeclareMethod("function Root: TfsXMLItem", CallMethod);
        c->DeclareProperty("Data", "Integer", GetProp, SetProp);
        c->DeclareProperty("Count", "Integer", GetProp);
        c->DeclareDefaultProperty("Items", "Integer", "TfsXMLItem", CallMethod, true);
        c->DeclareIndexProperty("Prop", "String", "String", CallMethod);
        c->DeclareProperty("Name", "String", GetProp, SetProp);
        c->DeclareProperty("Parent", "TfsXMLItem", GetProp);
        c->DeclareProperty("Text", "String", GetProp, SetProp);
    }
    // A document offers load, save and its Root item, and the tree under the root is reached
    // through TfsXMLItem members.
    if (TfsClassVariable* c = scope.DeclareClass(&TfsXMLDocument::ClassInfo, "TObject")) {
        c->DeclareConstructor("constructor Create", CallMethod);
        c->DeclareMethod("procedure SaveToStream(Stream: TStream)", CallMethod);
        c->DeclareMethod("procedure LoadFromStream(Stream: TStream)", CallMethod);
        c->DeclareMethod("procedure SaveToFile(const FileName: String)", CallMethod);
        c->DeclareMethod("procedure LoadFromFile(const FileName: String)", CallMethod);
        c->DeclareProperty("Root", "TfsXMLItem", GetProp);
    }
}

} // namespace pt
