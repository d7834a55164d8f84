// TfsXMLItem and TfsXMLDocument: a small XML tree with its own reader and writer.
//
// Only the subset the front end needs: elements with attributes, nesting, comments and a
// header. Character data between tags is dropped; all information lives in element names and
// attribute values. An element keeps its attributes as the raw attribute text of its tag
// (`Text`); values inside it are escaped, and Prop/SetProp read and write them in place.
//
// Invariants:
//  - An element owns its children; deleting an element detaches it from its parent and
//    deletes its children.
//  - No element is its own ancestor (AddItem refuses to create a cycle).
//  - Reading, writing, copying and freeing are iterative: a document nested a million levels
//    deep neither overflows the stack on load nor on destruction.
//  - Elements and documents are objects scripts may hold (TObject): a script's reference to
//    an element freed with its document or its parent is refused, never followed.
//  - A document always has a root. Freeing it from outside (a script's Free) gives the
//    document a new empty root.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "common/Classes.h"

namespace pt {

class TfsXMLDocument;

class TfsXMLItem : public TObject {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const noexcept override { return ClassInfo; }

    TfsXMLItem() = default;
    // Detaches from the parent and frees all children.
    ~TfsXMLItem() override;
    TfsXMLItem(const TfsXMLItem&) = delete;
    TfsXMLItem& operator=(const TfsXMLItem&) = delete;
    // A compile makes and frees thousands of elements: freed storage is kept per thread (up
    // to a bound) for the next elements made there.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    std::string Name;     // element name as read (case kept)
    std::string Text;     // raw attribute text: name="value" pairs, values escaped
    void* Data = nullptr; // free for the owner; copied by CopyFrom, never written

    TfsXMLItem* Parent() const { return parent_; }
    int Count() const { return static_cast<int>(items_.size()); }
    // The child at an index; raises EListError "List index out of bounds (%d)" outside.
    TfsXMLItem* Items(int index) const;
    TfsXMLItem* operator[](int index) const { return Items(index); }

    // A new empty child at the end.
    TfsXMLItem* Add();
    // Room for count children in all; the children do not change.
    void ReserveItems(int count);
    // Appends an existing element (moving it from its previous parent). Adding an element
    // to itself or to one of its descendants raises an error instead of making a cycle; so
    // does moving the root of a document (the document frees it).
    void AddItem(TfsXMLItem* item);
    // AddItem, then moves the element to the index (0..Count after adding - 1).
    void InsertItem(int index, TfsXMLItem* item);
    // Frees all children.
    void Clear();

    // Index of the first child named name (case-insensitive); -1 if none.
    int Find(std::string_view name) const;
    // The first child named name; appended as a new empty child when missing.
    TfsXMLItem* FindItem(std::string_view name);
    TfsXMLItem* Root();

    // Unescaped value of an attribute, or empty.
    std::string Prop(std::string_view name) const;
    // Sets or replaces an attribute (the value is escaped). Prop(name, value) is the same.
    void SetProp(std::string_view name, std::string_view value);
    void Prop(std::string_view name, std::string_view value) { SetProp(name, value); }

    // Clear, then copy name, Text, Data and all descendants of source (nullptr: only Clear).
    // The source may be an ancestor or a descendant of this element.
    void CopyFrom(const TfsXMLItem* source);

private:
    friend class TfsXMLDocument;
    void Detach();

    // Child lists come from storage kept per thread like the elements' own (lists of up to
    // eight children; longer ones from the heap).
    static void* TakeList(std::size_t length);
    static void GiveList(void* p, std::size_t length) noexcept;
    template <class T> struct ListAllocator {
        using value_type = T;
        ListAllocator() noexcept = default;
        template <class U> ListAllocator(const ListAllocator<U>&) noexcept {}
        T* allocate(std::size_t n) { return static_cast<T*>(TakeList(n)); }
        void deallocate(T* p, std::size_t n) noexcept { GiveList(p, n); }
        friend bool operator==(const ListAllocator&, const ListAllocator&) noexcept { return true; }
    };
    using ItemList = std::vector<TfsXMLItem*, ListAllocator<TfsXMLItem*>>;

    TfsXMLItem* parent_ = nullptr;
    TfsXMLDocument* document_ = nullptr; // the document whose root this is: never moved
    ItemList items_;                     // owned
};

// Escapes LF, CR, double quote, "<" and ">" as "&#<code>;", and rewrites "&quot;" as "&#34;";
// every other byte is kept.
std::string EscapeValue(std::string_view s);
// EscapeValue appended to out.
void AppendEscapedValue(std::string& out, std::string_view s);
// "&#<decimal>;" becomes that byte (low 8 bits), "&quot;" a double quote; any other "&"
// sequence is kept, as is "&#" without a closing ";". Digits that are not a valid 32-bit
// integer raise EConvertError "'%s' is not a valid integer value".
std::string UnescapeValue(std::string_view s);

class TStream;

class TfsXMLDocument : public TObject {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const noexcept override { return ClassInfo; }

    TfsXMLDocument();
    ~TfsXMLDocument() override;
    TfsXMLDocument(const TfsXMLDocument&) = delete;
    TfsXMLDocument& operator=(const TfsXMLDocument&) = delete;

    TfsXMLItem* Root() const;
    bool Indented = false; // two blanks per level and CR LF after every line

    // Loading clears the root and fills it in place (pointers to the root stay valid).
    // A malformed document raises "Invalid file format"; the root keeps what was read.
    void LoadFromString(std::string_view text);
    // Reads from the stream's current position through 4096-byte blocks and leaves the stream
    // positioned after the last byte consumed.
    void LoadFromStream(std::istream& stream);
    void LoadFromStream(TStream& stream);
    // Opens the file for reading, denying writes to others (common/Streams.h).
    void LoadFromFile(const std::string& fileName);

    std::string SaveToString() const;
    void SaveToStream(std::ostream& stream) const;
    // Writes at the stream's position; errors of the stream propagate.
    void SaveToStream(TStream& stream) const;
    // Creates or truncates the file.
    void SaveToFile(const std::string& fileName) const;

private:
    friend class TfsXMLItem;
    mutable TfsXMLItem* root_; // null once freed from outside, until the next use
};

} // namespace pt
