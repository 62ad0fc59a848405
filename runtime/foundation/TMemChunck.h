// A growable memory chunk (see TMemory.h for the error codes): 32 bytes at
// first; its users keep the count of bytes in use and resize it as they fill it.
#pragma once

#include "foundation/TMemory.h"

class TMemChunck : public TMemory {
public:
    static constexpr uint32_t kInitialCapacity = 32;

    // Allocates the first 32 bytes; code 0 when the heap refuses.
    TMemChunck();
    ~TMemChunck() override;

    [[nodiscard]] uint8_t* GetData() { return m_data; }
    [[nodiscard]] const uint8_t* GetData() const { return m_data; }
    [[nodiscard]] uint32_t GetCapacity() const { return m_capacity; }
    [[nodiscard]] uint32_t GetUsed() const { return m_used; }
    // Code 2 when used exceeds the capacity.
    void SetUsed(uint32_t used);

    // New capacity of exactly size bytes; used is cut to it when larger.
    void Resize(uint32_t size) override;

private:
    uint8_t* m_data = nullptr; // C heap
    uint32_t m_used = 0; // bytes in use, kept by the users
    uint32_t m_capacity = 0; // bytes
};
