#include "foundation/TVekUserVar.h"

#include "foundation/TException.h"
#include "foundation/TMemStatic.h"
#include "foundation/TValueLock.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

namespace {

constexpr uint32_t kLengthBytes = kVekValueLengthBytes;

// Holds the variable's lock, when it has one, for one change.
class ChangeGuard {
public:
    explicit ChangeGuard(TVekSharedValues* shared)
        : m_lock(shared != nullptr ? &shared->Lock : nullptr)
    {
        if (m_lock != nullptr)
            m_lock->lock();
    }
    ~ChangeGuard()
    {
        if (m_lock != nullptr)
            m_lock->unlock();
    }
    ChangeGuard(const ChangeGuard&) = delete;
    ChangeGuard& operator=(const ChangeGuard&) = delete;

private:
    TValueLock* m_lock;
};

std::atomic_ref<uint8_t> AtomicByte(uint8_t& byte)
{
    return std::atomic_ref<uint8_t>(byte);
}

} // namespace

// Each word is stored and loaded as an atomic object, so the copy of a value
// changed meanwhile is a race of atomics that the version check throws away,
// never a torn read the language leaves undefined. The writer's stores are
// releases and the reader's loads acquisitions (plain moves on the usual
// processors): a reader that sees any word of a change also sees the version
// the change began with. The reader loads the same 4-byte words the writer
// stores (StoreShort), so no byte is ever reached by atomics of two sizes;
// the bytes past the block's last whole word, which the writer never stores
// without the lock, are loaded one by one.
void TVekSharedValues::CopyValue(uint32_t number, const TMemStatic& block, std::string& value)
{
    auto* data = const_cast<uint8_t*>(block.GetData());
    const uint32_t room = block.GetSize() - kVekValueLengthBytes;
    if (number >= kCount || !LengthIsAligned(data)) {
        uint32_t length = 0;
        std::memcpy(&length, data, kVekValueLengthBytes);
        value.assign(reinterpret_cast<const char*>(data) + kVekValueLengthBytes, std::min(length, room));
        return;
    }
    std::atomic<uint32_t>& version = Versions[number];
    for (;;) {
        const uint32_t before = version.load(std::memory_order_acquire);
        if (before % 2 == 0) {
            const uint32_t length = std::min(AtomicLength(data).load(std::memory_order_acquire), room);
            value.resize(length);
            uint8_t* bytes = data + kVekValueLengthBytes;
            uint32_t at = 0;
            for (; at < length && at + kWordBytes <= room; at += kWordBytes) {
                const uint32_t word = AtomicWord(bytes + at).load(std::memory_order_acquire);
                std::memcpy(value.data() + at, &word, std::min(kWordBytes, length - at));
            }
            for (; at < length; ++at)
                value[at] = static_cast<char>(AtomicByte(bytes[at]).load(std::memory_order_acquire));
            if (version.load(std::memory_order_relaxed) == before)
                return;
        }
        std::this_thread::yield();
    }
}

void InitialiseValueBlock(TMemStatic& block)
{
    block.Resize(kVekValueBlockSize);
    block.Fill(0, 0, kLengthBytes);
}

TVekUserVar::TVekUserVar(uint32_t number, TMemStatic* storage, TVekSharedValues* shared)
    : TVekVariable(number)
    , m_storage(storage)
    , m_shared(shared)
{
}

void TVekUserVar::ThrowUnallocated()
{
    throw TXCeptMemory(TXCeptMemory::kUnallocatedBlock);
}

uint32_t TVekUserVar::GetLength()
{
    uint32_t length = 0;
    std::memcpy(&length, Block(), kLengthBytes);
    // A length word past the block (never written by this class) reads as
    // what the block can hold.
    return std::min(length, m_storage->GetSize() - kLengthBytes);
}

const uint8_t* TVekUserVar::GetData()
{
    return Block() + kLengthBytes;
}

void TVekUserVar::Reserve(uint32_t length)
{
    ChangeGuard guard(m_shared);
    ReserveUnlocked(length);
}

void TVekUserVar::ReserveUnlocked(uint32_t length)
{
    uint8_t* block = Block();
    if (length == GetLength())
        return;
    if (m_storage->GetSize() - kLengthBytes < length) {
        if (length > std::numeric_limits<uint32_t>::max() - kVekValueBlockSize)
            throw TXCeptMemory(TXCeptMemory::kAllocationFailed);
        m_storage->Resize(length + kVekValueBlockSize);
        block = m_storage->GetData();
    }
    std::memcpy(block, &length, kLengthBytes);
}

void TVekUserVar::Set(const void* bytes, uint32_t length)
{
    if (m_shared != nullptr && m_storage != nullptr && m_shared->WriteShort(GetNumber(), *m_storage, bytes, length))
        return;
    ChangeGuard guard(m_shared);
    // The usual case, a value that fits the block, in one pass.
    if (m_storage != nullptr) {
        uint8_t* block = m_storage->GetData();
        const uint32_t size = m_storage->GetSize();
        if (block != nullptr && size >= kLengthBytes && length <= size - kLengthBytes) {
            std::memcpy(block, &length, kLengthBytes);
            if (length > 0)
                std::memmove(block + kLengthBytes, bytes, length);
            return;
        }
    }
    ReserveUnlocked(length);
    if (length > 0)
        std::memmove(Block() + kLengthBytes, bytes, length);
}

void TVekUserVar::WriteAt(uint32_t offset, const void* bytes, uint32_t length)
{
    ChangeGuard guard(m_shared);
    uint64_t end = static_cast<uint64_t>(offset) + length;
    if (end > std::numeric_limits<uint32_t>::max())
        throw TXCeptMemory(TXCeptMemory::kAllocationFailed);
    if (end > GetLength())
        ReserveUnlocked(static_cast<uint32_t>(end));
    if (length > 0)
        std::memmove(Block() + kLengthBytes + offset, bytes, length);
}

int32_t TVekUserVar::Reverse()
{
    if (m_storage == nullptr)
        return 0;
    ChangeGuard guard(m_shared);
    uint8_t* data = Block() + kLengthBytes;
    std::reverse(data, data + GetLength());
    return 1;
}
