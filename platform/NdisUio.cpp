/*
 * Loads the driver library once per process and gives each opened device its own copies of the
 * driver's control and close functions, so a device never goes back through the loader. Open
 * accepts only the one device name, loads the library and asks the driver for a handle, treating a
 * zero handle as invalid. Close, the move operations and the destructor all keep the rule that
 * handle 0 means closed, so a moved-from or closed device never calls the driver.
 */
#include "platform/NdisUio.h"

#include "platform/Library.h"
#include "platform/Text.h"

#include <mutex>
#include <utility>

namespace Platform {

namespace {

struct DriverLibrary {
    NdisUioOpenFunction Open = nullptr;
    NdisUioControlFunction Control = nullptr;
    NdisUioCloseFunction Close = nullptr;
};

// Loaded at the first open and kept: a device's function pointers must stay
// valid while any device is held.
const DriverLibrary* LoadDriver()
{
    // The lock makes the first load happen once across threads. A failed load sets nothing, so the
    // next Open tries the library again.
    static std::mutex lock;
    static DriverLibrary driver;
    static bool loaded = false;
    std::lock_guard guard(lock);
    if (loaded)
        return &driver;
    auto library = Library::Load(L"ndisuio.dll");
    if (!library.Ok())
        return nullptr;
    auto open = library->GetFunction("UioOpen");
    auto control = library->GetFunction("UioControl");
    auto close = library->GetFunction("UioClose");
    if (!open.Ok() || !control.Ok() || !close.Ok())
        return nullptr;
    driver.Open = reinterpret_cast<NdisUioOpenFunction>(*open);
    driver.Control = reinterpret_cast<NdisUioControlFunction>(*control);
    driver.Close = reinterpret_cast<NdisUioCloseFunction>(*close);
    // The library is kept for the process because every device holds raw pointers into it.
    library->KeepLoaded();
    loaded = true;
    return &driver;
}

} // namespace

NdisUioDevice::~NdisUioDevice()
{
    Close();
}

// The source is left with handle 0, so its destructor and Close do nothing.
NdisUioDevice::NdisUioDevice(NdisUioDevice&& other) noexcept
    : m_handle(std::exchange(other.m_handle, 0))
    , m_control(other.m_control)
    , m_close(other.m_close)
{
}

NdisUioDevice& NdisUioDevice::operator=(NdisUioDevice&& other) noexcept
{
    if (this != &other) {
        // The device's own handle is closed before it takes the other's, so no handle is left open
        // behind it.
        Close();
        m_handle = std::exchange(other.m_handle, 0);
        m_control = other.m_control;
        m_close = other.m_close;
    }
    return *this;
}

Result<NdisUioDevice> NdisUioDevice::Open(std::wstring_view deviceName)
{
    if (!EqualsNoCase(deviceName, L"UIO1:"))
        return Error::FileNotFound;
    const DriverLibrary* driver = LoadDriver();
    if (driver == nullptr)
        return Error::FileNotFound;
    uint32_t handle = 0;
    // A nonzero answer is the terminal's error number, passed on unchanged as an Error.
    if (const uint32_t error = driver->Open(&handle); error != 0)
        return static_cast<Error>(error);
    if (handle == 0)
        return Error::InvalidHandle;
    NdisUioDevice device;
    device.m_handle = handle;
    device.m_control = driver->Control;
    device.m_close = driver->Close;
    return device;
}

Status NdisUioDevice::Control(uint32_t code, void* record, uint32_t size)
{
    if (m_handle == 0)
        return Error::InvalidHandle;
    if (const uint32_t error = m_control(m_handle, code, record, size); error != 0)
        return static_cast<Error>(error);
    return {};
}

bool NdisUioDevice::Close()
{
    if (m_handle == 0)
        return false;
    // The handle is cleared before the driver's close runs, so even a failed close leaves the
    // device closed; true only when the driver answers 0.
    return m_close(std::exchange(m_handle, 0)) == 0;
}

} // namespace Platform
