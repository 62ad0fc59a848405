// A numbered or local variable: a view over a value block that belongs to the
// interpreter's variable table or to a procedure context, which outlives it.
//
// Block layout: a 4-byte unsigned length (host order), then the value bytes.
// A new block is kVekValueBlockSize bytes holding length 0; a block that must
// grow is resized to the new length + 132, so short changes never reallocate.
//
// Failures are TXCeptMemory: code 1 when the block has no memory, code 0 when
// it cannot grow (the old value stays).
//
// A variable of the interpreter's table carries what the table shares with
// other threads (TVekSharedValues), so that another thread reading the value
// through the table's shared access never sees it half written: a short value
// that fits its block is written without a lock, moving the number's version
// before and after, and the reader copies again when the version moved;
// every other change is made holding the table's lock, which the reader holds
// too. Reading on the owner's side takes no lock (see TVekVariableTable.h for
// why that is safe).
#pragma once

#include "foundation/IVekDynamicVariables.h"
#include "foundation/TMemStatic.h"
#include "foundation/TValueLock.h"
#include "foundation/TVekVariable.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

// Size of a value block's length word.
inline constexpr uint32_t kVekValueLengthBytes = 4;
// Size of a fresh value block: the length word and 128 spare bytes.
inline constexpr uint32_t kVekValueBlockSize = 132;

// Makes block a fresh value block (kVekValueBlockSize bytes, length 0).
void InitialiseValueBlock(TMemStatic& block);

// The value in a value block, as a view of its bytes; false for a block
// without memory. A length word past the block reads as what the block can
// hold.
[[nodiscard]] inline bool ViewValueBlock(const TMemStatic& block, std::span<const uint8_t>& bytes)
{
    const uint8_t* data = block.GetData();
    if (data == nullptr || block.GetSize() < kVekValueLengthBytes)
        return false;
    uint32_t length = 0;
    std::memcpy(&length, data, kVekValueLengthBytes);
    length = std::min(length, block.GetSize() - kVekValueLengthBytes);
    bytes = std::span<const uint8_t>(data + kVekValueLengthBytes, length);
    return true;
}

// The first 8 bytes of the value of a slot's block (a block of the C heap,
// so aligned for words, and of at least 8 value bytes), whatever its length,
// read as the two words a lock-free change stores (TVekSharedValues). A load
// of both at once cannot be served by two stores still on their way to
// memory and waits until both have landed: a value read just after it was
// written, as a counter or a loop's result is, would pay for that each time.
[[nodiscard]] inline uint64_t LoadValueWords(const uint8_t* value)
{
    // Atomic loads, which the compiler never merges into one.
    const auto* words = reinterpret_cast<const uint32_t*>(value);
    const uint64_t first = __atomic_load_n(words, __ATOMIC_RELAXED);
    const uint64_t second = __atomic_load_n(words + 1, __ATOMIC_RELAXED);
    return std::endian::native == std::endian::little ? first | second << 32 : second | first << 32;
}

// What the interpreter's variable table shares with the threads that read its
// values: the lock and, per number, a version that a change made without the
// lock moves to odd before it writes and to even after.
//
// Only the table's owner (or the thread it hands an instruction to, while it
// waits) changes a value in place; another thread replaces a whole block under
// the lock. Lock-free changes are kept to the numbers no dynamic class may
// claim, whose values no other thread writes in place, and to short values
// that fit their block (no reallocation): a reader holding the lock then sees
// the block stay put and only its bytes change.
struct TVekSharedValues {
    static constexpr uint32_t kCount = 360;
    // The longest value written without the lock: the copy is made word by
    // word, so a longer one costs more than the lock.
    static constexpr uint32_t kLockFreeBytes = 64;

    [[nodiscard]] static bool AllowsLockFree(uint32_t number)
    {
        return number < kCount && (number == 0 || number > IVekDynamicVariables::kLastDynamicNumber);
    }

    // Copies the value of block, under the lock, while the owner may change
    // it without the lock: copies again until no change ran meanwhile.
    void CopyValue(uint32_t number, const TMemStatic& block, std::string& value);

    // The owner's lock-free change of the value of number in its block: true
    // when written; false, nothing written, when the value is too long, the
    // number does not allow it or the block cannot hold it in place (the
    // caller changes it under the lock then).
    bool WriteShort(uint32_t number, TMemStatic& block, const void* bytes, uint32_t length)
    {
        uint8_t* data = block.GetData();
        if (length > kLockFreeBytes || !AllowsLockFree(number) || data == nullptr
            || block.GetSize() < kVekValueLengthBytes + WordBytes(length) || !LengthIsAligned(data))
            return false;
        StoreShort(number, data, bytes, length);
        return true;
    }
    // WriteShort's change once its checks hold: the block's bytes (data) have
    // room for the value's words and are aligned for them, the value is at
    // most kLockFreeBytes long and number allows it. The value is stored in
    // whole words of 4 bytes (readers copy the same words, see CopyValue);
    // the bytes of the last word past the value's end are left unspecified.
    // The bytes may be part of the value (a value set to its own tail):
    // copied forwards word by word, each word is read before it is
    // overwritten.
    void StoreShort(uint32_t number, uint8_t* data, const void* bytes, uint32_t length)
    {
        if constexpr (std::endian::native == std::endian::little) {
            // Up to 8 bytes (counters, flags, short words), the usual case:
            // read whole before the first word is stored, then one or two
            // words; longer ones out of the way.
            if (length <= 2 * kWordBytes) {
                const auto* source = static_cast<const uint8_t*>(bytes);
                uint32_t first = 0;
                uint32_t second = 0;
                if (length > kWordBytes) {
                    first = Load<uint32_t>(source);
                    second = Load<uint32_t>(source + length - kWordBytes) >> (8 * (2 * kWordBytes - length));
                } else if (length != 0) {
                    first = ShortWord(source, length);
                }
                std::atomic<uint32_t>& version = Versions[number];
                const uint32_t before = version.load(std::memory_order_relaxed);
                version.store(before + 1, std::memory_order_relaxed);
                AtomicLength(data).store(length, std::memory_order_release);
                uint8_t* value = data + kVekValueLengthBytes;
                if (length != 0)
                    AtomicWord(value).store(first, std::memory_order_release);
                if (length > kWordBytes)
                    AtomicWord(value + kWordBytes).store(second, std::memory_order_release);
                version.store(before + 2, std::memory_order_release);
                return;
            }
        }
        StoreWords(number, data, bytes, length);
    }
    // StoreShort's change word by word.
    [[gnu::noinline]] void StoreWords(uint32_t number, uint8_t* data, const void* bytes, uint32_t length)
    {
        const auto* source = static_cast<const uint8_t*>(bytes);
        std::atomic<uint32_t>& version = Versions[number];
        const uint32_t before = version.load(std::memory_order_relaxed);
        version.store(before + 1, std::memory_order_relaxed);
        AtomicLength(data).store(length, std::memory_order_release);
        uint8_t* value = data + kVekValueLengthBytes;
        // Whole words but the last, then the last one of 1 to 4 bytes.
        uint32_t at = 0;
        for (; length - at > kWordBytes; at += kWordBytes) {
            uint32_t word = 0;
            std::memcpy(&word, source + at, kWordBytes);
            AtomicWord(value + at).store(word, std::memory_order_release);
        }
        if (length != 0)
            AtomicWord(value + at).store(LastWord(source, at, length), std::memory_order_release);
        version.store(before + 2, std::memory_order_release);
    }
    // The 1 to 4 bytes of source as the first bytes of a little-endian word
    // (its other bytes unspecified), read without touching a byte past
    // length: 1 to 3 bytes are the first, middle and last one.
    [[nodiscard]] static uint32_t ShortWord(const uint8_t* source, uint32_t length)
    {
        if (length == kWordBytes)
            return Load<uint32_t>(source);
        return uint32_t {source[0]} | uint32_t {source[length / 2]} << 8 | uint32_t {source[length - 1]} << 16;
    }
    // The bytes at..length - 1 of source (1 to 4) as the first bytes of a
    // word in memory; its other bytes are unspecified. Reads only bytes of
    // source before length, and of those before at only bytes it drops
    // (which StoreShort may have overwritten already).
    [[nodiscard]] static uint32_t LastWord(const uint8_t* source, uint32_t at, uint32_t length)
    {
        const uint32_t rest = length - at;
        if constexpr (std::endian::native == std::endian::little) {
            // Loads that end at the value's end, the bytes before at shifted out.
            if (length >= kWordBytes)
                return Load<uint32_t>(source + length - kWordBytes) >> (8 * (kWordBytes - rest));
            if (length >= 2)
                return Load<uint16_t>(source) | static_cast<uint32_t>(Load<uint16_t>(source + length - 2)) << (8 * (length - 2));
            return source[0];
        } else {
            const uint8_t last[kWordBytes] = {source[at], rest > 1 ? source[at + 1] : uint8_t {0},
                rest > 2 ? source[at + 2] : uint8_t {0}, rest > 3 ? source[at + 3] : uint8_t {0}};
            return Load<uint32_t>(last);
        }
    }
    template <typename T>
    [[nodiscard]] static T Load(const uint8_t* at)
    {
        T value;
        std::memcpy(&value, at, sizeof(T));
        return value;
    }

    // The words of a lock-free change: a value of length bytes takes
    // WordBytes(length) bytes of its block.
    static constexpr uint32_t kWordBytes = 4;
    [[nodiscard]] static constexpr uint32_t WordBytes(uint32_t length)
    {
        return (length + kWordBytes - 1) / kWordBytes * kWordBytes;
    }
    [[nodiscard]] static std::atomic_ref<uint32_t> AtomicWord(uint8_t* at)
    {
        return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(at));
    }

    // Whether the length word can be an atomic object: every block of the C
    // heap is aligned for one; the value of another is only ever changed
    // under the lock.
    [[nodiscard]] static bool LengthIsAligned(const uint8_t* data)
    {
        return reinterpret_cast<uintptr_t>(data) % std::atomic_ref<uint32_t>::required_alignment == 0;
    }
    [[nodiscard]] static std::atomic_ref<uint32_t> AtomicLength(uint8_t* data)
    {
        return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(data));
    }

    TValueLock Lock;
    std::array<std::atomic<uint32_t>, kCount> Versions {};
};

class TVekUserVar : public TVekVariable {
public:
    // shared: what changes are made under, none for a block no other thread
    // reaches (a procedure's locals, a block not yet in the table).
    TVekUserVar(uint32_t number, TMemStatic* storage, TVekSharedValues* shared = nullptr);

    void Set(const void* bytes, uint32_t length) override;
    [[nodiscard]] const uint8_t* GetData() override;
    [[nodiscard]] uint32_t GetLength() override;
    int32_t Reverse() override;

    // Makes the value length bytes long; new bytes are not cleared.
    void Reserve(uint32_t length);
    // Copies bytes to offset of the value, lengthening it when they pass its end.
    void WriteAt(uint32_t offset, const void* bytes, uint32_t length);

private:
    // The block; code 1 without memory.
    uint8_t* Block()
    {
        if (m_storage == nullptr || m_storage->GetData() == nullptr || m_storage->GetSize() < kVekValueLengthBytes)
            ThrowUnallocated();
        return m_storage->GetData();
    }
    [[noreturn]] static void ThrowUnallocated();
    void ReserveUnlocked(uint32_t length);

    TMemStatic* m_storage;      // not owned
    TVekSharedValues* m_shared; // not owned; may be none
};
