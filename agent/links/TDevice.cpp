/*
 * Default behaviour shared by every device: reads are unsupported, both kinds of sending fall
 * through to Send, and WriteFrame puts one whole frame on the line at a time.
 */
#include "links/TDevice.h"

namespace VekAgent {

TDevice::TDevice(std::wstring_view name)
    : m_name(name)
{
}

TDevice::~TDevice() = default;

std::shared_ptr<TDevice> TDevice::Share(TDevice* device)
{
    // The deleter calls Destroy instead of delete, so the device's own Destroy decides how it is
    // freed; the null check covers a shared null device, whose deleter still runs.
    return std::shared_ptr<TDevice>(device, [](TDevice* owned) {
        if (owned)
            owned->Destroy();
    });
}

int32_t TDevice::Read(uint8_t*, size_t)
{
    return -1;
}

int32_t TDevice::SendTo(TTarget* target, const uint8_t* data, size_t length)
{
    return Send(target, data, length);
}

int32_t TDevice::SendReply(TTarget* target, const uint8_t* data, size_t length)
{
    return Send(target, data, length);
}

void TDevice::Flush()
{
    uint8_t block[1024];
    // Read answers -1 in this class, so on a device that does not override it the loop stops at
    // once; it only goes on while bytes keep coming.
    while (Read(block, sizeof block) > 0) {
    }
}

void TDevice::OnError(int32_t) { }

int32_t TDevice::GetLineStatus()
{
    return 0;
}

bool TDevice::Conflicts(const TDevice&, const wchar_t*) const
{
    return false;
}

int32_t TDevice::WriteFrame(TFrameKind kind, TTarget* target, const uint8_t* data, size_t length)
{
    std::lock_guard lock(m_writeLock);
    return kind == TFrameKind::Request ? SendTo(target, data, length) : SendReply(target, data, length);
}

} // namespace VekAgent
