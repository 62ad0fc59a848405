// Whole-file replacement through the platform's one atomic replace, which goes
// through the replaceable file calls: tests can make a write, a flush or the
// rename fail and check that the old file stays whole.
#include "platform/ui/gfx/FileWrite.h"

#include "platform/ReplaceFile.h"

#include <string>
#include <string_view>

namespace Gfx {

Status WriteFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const Platform::Status replaced = Platform::ReplaceFile(path, content);
    if (!replaced.Ok())
        return Failure{"cannot write " + path.string() + ": error " +
                       std::to_string(static_cast<uint32_t>(replaced.GetError()))};
    return Done{};
}

} // namespace Gfx
