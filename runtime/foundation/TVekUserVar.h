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
// A variable of the interpreter's table carries the table's lock: every change
// of its value is made holding it, so that another thread reading the value
// through the table's shared access never sees it half written. Reading takes
// no lock (see TVekVariableTable.h for why that is safe).
#pragma once

#include "foundation/TMemStatic.h"
#include "foundation/TVekVariable.h"

#include <algorithm>
#include <cstring>
#include <span>

class TValueLock;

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

class TVekUserVar : public TVekVariable {
public:
    // lock: the lock changes are made under, none for a block no other thread
    // reaches (a procedure's locals).
    TVekUserVar(uint32_t number, TMemStatic* storage, TValueLock* lock = nullptr);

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

    TMemStatic* m_storage; // not owned
    TValueLock* m_lock;    // not owned; may be none
};
