// A memory block of an exact size from the C heap (see TMemory.h for the
// error codes). Writes and fills are bounds-checked in 64 bits, so no
// offset + length sum can wrap past the check.
#pragma once

#include "foundation/TMemory.h"

class TMemStatic : public TMemory {
public:
    // No block: Write and Fill throw code 1 until Resize allocates one.
    TMemStatic() = default;
    // Allocates size bytes (uninitialised); code 0 when the heap refuses.
    explicit TMemStatic(uint32_t size);
    TMemStatic(TMemStatic&& other) noexcept;
    TMemStatic& operator=(TMemStatic&& other) noexcept;
    ~TMemStatic() override;

    // A block of size bytes holding a copy of source; code 0 when the heap refuses.
    [[nodiscard]] static TMemStatic TMemStaticCopy(const void* source, uint32_t size);

    [[nodiscard]] uint8_t* GetData() { return m_data; }
    [[nodiscard]] const uint8_t* GetData() const { return m_data; }
    [[nodiscard]] uint32_t GetSize() const { return m_size; }

    // Copies length bytes to offset (the source may overlap the block).
    // Code 2 when offset + length exceeds the size (checked first), code 1
    // when there is no block.
    void Write(uint32_t offset, const void* source, uint32_t length);
    // Sets count bytes at offset to value. Code 1 when there is no block,
    // code 2 when offset + count exceeds the size.
    void Fill(uint32_t offset, uint8_t value, uint32_t count);

    void Resize(uint32_t size) override;

private:
    uint8_t* m_data = nullptr; // C heap, or null
    uint32_t m_size = 0; // bytes
};
