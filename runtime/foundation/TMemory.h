// Memory blocks: the raw bytes of variable values, statement argument copies,
// procedure parameters and source text. Every misuse throws TXCeptMemory:
// code 0 the heap refused, 1 no block is allocated, 2 outside the block.
// After a failure the object keeps its previous block and size.
//
// The concrete blocks are TMemStatic (an exact-size block) and TMemChunck (a
// growable chunk whose fill level its users keep). A block belongs to one
// owner on one thread; its destructor frees the bytes.
#pragma once

#include <cstdint>

class TMemory {
public:
    TMemory() = default;
    TMemory(const TMemory&) = delete;
    TMemory& operator=(const TMemory&) = delete;
    virtual ~TMemory() = default;

    // Reallocates the block to exactly size bytes, keeping the old bytes up to
    // the smaller size.
    virtual void Resize(uint32_t size) = 0;
};

// Throws TXCeptMemory code 1, for callers that find a block missing.
[[noreturn]] void ThrowUnallocatedBlock();
