// The binding of the picture libraries and FreeType (PictureLibraries.h).
#include "platform/ui/gfx/PictureLibraries.h"

#include "platform/Library.h"

#include <dlfcn.h>

namespace Gfx {
namespace {

// Looks up name in library; the first name not found is kept in missing.
void* Find(void* library, const char* name, std::string& missing)
{
    void* address = ::dlsym(library, name);
    if (address == nullptr && missing.empty())
        missing = name;
    return address;
}

// Opens fileName and binds its entries with bindAll(library, entries,
// missing). Nothing, with the reason in error, when the library cannot be
// opened or a function is missing. Never closed: the entries are used for
// the life of the process.
template <typename Entries, typename BindAll>
std::optional<Entries> Bind(const char* fileName, std::string& error, BindAll bindAll)
{
    void* library = Platform::OpenHostLibrary(fileName, error);
    if (library == nullptr)
        return std::nullopt;
    Entries entries;
    std::string missing;
    bindAll(library, entries, missing);
    if (!missing.empty()) {
        error = std::string(fileName) + " has no function " + missing;
        return std::nullopt;
    }
    return entries;
}

// The answer of the first ask of a library (one for each kind of entries),
// kept for the process.
template <typename Entries>
const Entries* First(std::optional<Entries> (*bind)(const char*, std::string&), const char* soname, std::string* error)
{
    static std::string failure;
    static const std::optional<Entries> entries = bind(soname, failure);
    if (!entries && error != nullptr)
        *error = failure;
    return entries ? &*entries : nullptr;
}

} // namespace

#define VEK_BIND_ENTRY(name, symbol)                                                                         \
    entries.name = reinterpret_cast<decltype(entries.name)>(Find(library, symbol, missing));

std::optional<JpegEntries> BindJpeg(const char* fileName, std::string& error)
{
    return Bind<JpegEntries>(fileName, error, [](void* library, JpegEntries& entries, std::string& missing) {
#define VEK_JPEG_BIND(name) VEK_BIND_ENTRY(name, "jpeg_" #name)
        VEK_JPEG_FUNCTIONS(VEK_JPEG_BIND)
#undef VEK_JPEG_BIND
    });
}

std::optional<GifEntries> BindGif(const char* fileName, std::string& error)
{
    return Bind<GifEntries>(fileName, error, [](void* library, GifEntries& entries, std::string& missing) {
#define VEK_GIF_BIND(name) VEK_BIND_ENTRY(name, #name)
        VEK_GIF_FUNCTIONS(VEK_GIF_BIND)
#undef VEK_GIF_BIND
    });
}

std::optional<TiffEntries> BindTiff(const char* fileName, std::string& error)
{
    return Bind<TiffEntries>(fileName, error, [](void* library, TiffEntries& entries, std::string& missing) {
#define VEK_TIFF_BIND(name) VEK_BIND_ENTRY(name, "TIFF" #name)
        VEK_TIFF_FUNCTIONS(VEK_TIFF_BIND)
#undef VEK_TIFF_BIND
    });
}

std::optional<FreeTypeEntries> BindFreeType(const char* fileName, std::string& error)
{
    return Bind<FreeTypeEntries>(fileName, error, [](void* library, FreeTypeEntries& entries, std::string& missing) {
#define VEK_FREETYPE_BIND(name) VEK_BIND_ENTRY(name, "FT_" #name)
        VEK_FREETYPE_FUNCTIONS(VEK_FREETYPE_BIND)
#undef VEK_FREETYPE_BIND
    });
}

#undef VEK_BIND_ENTRY

const JpegEntries* GetJpeg(std::string* error)
{
    return First(&BindJpeg, kJpegSoname, error);
}

const GifEntries* GetGif(std::string* error)
{
    return First(&BindGif, kGifSoname, error);
}

const TiffEntries* GetTiff(std::string* error)
{
    return First(&BindTiff, kTiffSoname, error);
}

const FreeTypeEntries* GetFreeType(std::string* error)
{
    return First(&BindFreeType, kFreeTypeSoname, error);
}

} // namespace Gfx
