// The component layer shared by the script enabler library and its callers:
// result codes, interface identifiers, reference-counted interfaces, the
// variant value and its one-dimensional array, late-bound calls by name, the
// thread's error information, and the creation of an object that an
// in-process server library exports.
//
// It keeps the numbers and rules callers test (result codes, the reversed
// order of a call's arguments, "one reference per pointer handed out") and is
// plain C++ elsewhere: texts are std::wstring, arrays are vectors. Both sides
// of an interface are built from this header by the same compiler, so a
// pointer to an interface crosses a library boundary as a C++ object.
//
// A server library exports
//   HResult DllGetClassObject(const Guid* classId, const Guid* interfaceId, void** object)
// and CreateServerObject asks it for the class's factory. There is no
// registration: the caller names the library, which the platform's loader
// finds in the program folder.
//
// Objects count their references themselves; an object is used by one thread
// at a time unless its class says otherwise. The error information is kept
// per thread.
#pragma once

#include "platform/Library.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform::Com {

using HResult = int32_t;

[[nodiscard]] constexpr HResult MakeResult(uint32_t value) { return static_cast<HResult>(value); }
[[nodiscard]] constexpr bool Failed(HResult result) { return result < 0; }

inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;
inline constexpr HResult kNotImplemented = MakeResult(0x80004001);
inline constexpr HResult kNoInterface = MakeResult(0x80004002);
inline constexpr HResult kPointer = MakeResult(0x80004003);
inline constexpr HResult kFail = MakeResult(0x80004005);
inline constexpr HResult kUnexpected = MakeResult(0x8000FFFF);
inline constexpr HResult kOutOfMemory = MakeResult(0x8007000E);
inline constexpr HResult kInvalidArgument = MakeResult(0x80070057);
inline constexpr HResult kClassNotAvailable = MakeResult(0x80040111);
inline constexpr HResult kClassNotRegistered = MakeResult(0x80040154);
inline constexpr HResult kMemberNotFound = MakeResult(0x80020003);
inline constexpr HResult kTypeMismatch = MakeResult(0x80020005);
inline constexpr HResult kUnknownName = MakeResult(0x80020006);
inline constexpr HResult kException = MakeResult(0x80020009);
inline constexpr HResult kBadIndex = MakeResult(0x8002000B);
inline constexpr HResult kScriptErrorReported = MakeResult(0x80020101);
inline constexpr HResult kElementNotFound = MakeResult(0x8002802B);

struct Guid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
    friend bool operator==(const Guid&, const Guid&) = default;
};

inline constexpr Guid kIidUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidProvideClassInfo{0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr Guid kIidSupportErrorInfo{0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// Every interface starts with these three. QueryInterface hands out a new
// reference (kNoInterface and null when the object lacks the interface);
// Release frees the object with its last reference.
class IUnknown {
public:
    virtual HResult QueryInterface(const Guid& interfaceId, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// One reference to an interface, released when the holder goes.
template <typename T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& other) : m_object(other.m_object) { AddRefHeld(); }
    ComPtr(ComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~ComPtr() { Reset(); }

    // Takes over a reference the caller owns.
    [[nodiscard]] static ComPtr Adopt(T* object)
    {
        ComPtr held;
        held.m_object = object;
        return held;
    }
    // Adds a reference of its own.
    [[nodiscard]] static ComPtr Share(T* object)
    {
        ComPtr held = Adopt(object);
        held.AddRefHeld();
        return held;
    }

    [[nodiscard]] T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Where a call writes an interface it hands out (the old one is released).
    [[nodiscard]] void** PutVoid()
    {
        Reset();
        return reinterpret_cast<void**>(&m_object);
    }
    [[nodiscard]] T** Put()
    {
        Reset();
        return &m_object;
    }
    void Reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            object->Release();
    }
    // Hands the reference to the caller.
    [[nodiscard]] T* Detach() { return std::exchange(m_object, nullptr); }

private:
    void AddRefHeld()
    {
        if (m_object != nullptr)
            m_object->AddRef();
    }
    T* m_object = nullptr;
};

class IClassFactory : public IUnknown {
public:
    // outer must be null (no aggregation).
    virtual HResult CreateInstance(IUnknown* outer, const Guid& interfaceId, void** object) = 0;
    virtual HResult LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

class IDispatch;

// The value of a late-bound call: empty, null, a 32-bit integer, a double, a
// truth value, a text or an object.
enum class VariantType : uint16_t { Empty = 0, Null = 1, Int32 = 3, Double = 5, Text = 8, Dispatch = 9, Bool = 11 };

class Variant {
public:
    Variant() = default;
    explicit Variant(int32_t value) : m_type(VariantType::Int32), m_integer(value) {}
    explicit Variant(double value) : m_type(VariantType::Double), m_number(value) {}
    explicit Variant(bool value) : m_type(VariantType::Bool), m_integer(value ? 1 : 0) {}
    explicit Variant(std::wstring text) : m_type(VariantType::Text), m_text(std::move(text)) {}
    // A literal text (never taken for a truth value).
    explicit Variant(const wchar_t* text) : Variant(std::wstring(text)) {}
    // Holds a reference of its own.
    explicit Variant(IDispatch* object);
    [[nodiscard]] static Variant MakeNull();

    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant other) noexcept;
    ~Variant();

    [[nodiscard]] VariantType GetType() const { return m_type; }
    [[nodiscard]] int32_t GetInt32() const { return m_integer; }
    [[nodiscard]] double GetDouble() const { return m_number; }
    [[nodiscard]] bool GetBool() const { return m_integer != 0; }
    [[nodiscard]] const std::wstring& GetText() const { return m_text; }
    // Not a new reference; null unless the type is Dispatch.
    [[nodiscard]] IDispatch* GetDispatch() const { return m_object; }

    // The value as text, as a change of type to text makes it: empty for
    // empty, the decimal integer, the shortest double that reads back the
    // same ("2.5", "1E+20" as "1e+20"), "-1" / "0" for true / false, the text;
    // kTypeMismatch for null and objects.
    [[nodiscard]] HResult ToText(std::wstring& text) const;

private:
    void Swap(Variant& other) noexcept;

    VariantType m_type = VariantType::Empty;
    int32_t m_integer = 0;
    double m_number = 0;
    std::wstring m_text;
    IDispatch* m_object = nullptr; // one reference while the type is Dispatch
};

// A one-dimensional array of variants with its lower bound; Dimensions says
// how many dimensions a caller claims (only one is supported by readers).
struct SafeArray {
    uint32_t Dimensions = 1;
    int32_t LowerBound = 0;
    std::vector<Variant> Elements;

    [[nodiscard]] int32_t GetUpperBound() const
    {
        return LowerBound + static_cast<int32_t>(Elements.size()) - 1;
    }
    // kBadIndex outside the bounds.
    [[nodiscard]] HResult GetElement(int32_t index, Variant& element) const;
};

// How a late-bound member is used.
inline constexpr uint16_t kDispatchMethod = 1;
inline constexpr uint16_t kDispatchPropertyGet = 2;
inline constexpr uint16_t kDispatchPropertyPut = 4;

// An object whose members are called by name.
class IDispatch : public IUnknown {
public:
    // kUnknownName for a name the object does not have.
    virtual HResult GetIdOfName(std::wstring_view name, int32_t& dispatchId) = 0;
    // arguments: the call's arguments, the last one first. result may be null.
    // kMemberNotFound when the member cannot be used the way flags say.
    virtual HResult Invoke(int32_t dispatchId, uint16_t flags, std::vector<Variant>& arguments, Variant* result) = 0;

protected:
    ~IDispatch() = default;
};

// Class information of an object (its type description); null here.
class IProvideClassInfo : public IUnknown {
public:
    virtual HResult GetClassInfo(IUnknown** typeInfo) = 0;

protected:
    ~IProvideClassInfo() = default;
};

// The interfaces of an object that set the thread's error information.
class ISupportErrorInfo : public IUnknown {
public:
    // kOk when failures of that interface set the error information, kFalse if not.
    virtual HResult InterfaceSupportsErrorInfo(const Guid& interfaceId) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

// The error information a failing call leaves on its thread.
struct ErrorInfo {
    std::wstring Description;
    std::wstring Source;  // the program identifier of the class that failed
    Guid Interface;       // the interface whose call failed
};
void SetErrorInfo(ErrorInfo info);
// The thread's error information, which is then cleared; none when no call
// left any.
[[nodiscard]] std::optional<ErrorInfo> TakeErrorInfo();

// The server's entry point by which objects are made.
using GetClassObjectFunction = HResult (*)(const Guid* classId, const Guid* interfaceId, void** object);

// An object of classId from a loaded server library, asked for interfaceId:
// kClassNotRegistered when the library lacks DllGetClassObject, else what its
// factory answers. The library must stay loaded while the object lives.
[[nodiscard]] HResult CreateServerObject(const Library& server, const Guid& classId, const Guid& interfaceId,
    void** object);

// "{2668AC04-4AC7-11D6-BFFC-000102A30FDA}".
[[nodiscard]] std::wstring GuidToText(const Guid& guid);

} // namespace Platform::Com
