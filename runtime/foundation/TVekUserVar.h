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
    // The longest value written without the lock: the copy is made byte by
    // byte, so a longer one costs more than the lock.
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
    // caller changes it under the lock then). The bytes may be part of the
    // value (a value set to its own tail): copied forwards, each byte is read
    // before it is overwritten.
    bool WriteShort(uint32_t number, TMemStatic& block, const void* bytes, uint32_t length)
    {
        uint8_t* data = block.GetData();
        if (length > kLockFreeBytes || !AllowsLockFree(number) || data == nullptr
            || block.GetSize() < kVekValueLengthBytes + length || !LengthIsAligned(data))
            return false;
        const auto* source = static_cast<const uint8_t*>(bytes);
        std::atomic<uint32_t>& version = Versions[number];
        const uint32_t before = version.load(std::memory_order_relaxed);
        version.store(before + 1, std::memory_order_relaxed);
        AtomicLength(data).store(length, std::memory_order_release);
        uint8_t* value = data + kVekValueLengthBytes;
        for (uint32_t i = 0; i < length; ++i)
            std::atomic_ref<uint8_t>(value[i]).store(source[i], std::memory_order_release);
        version.store(before + 2, std::memory_order_release);
        return true;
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
