/*
 * Maps face names to font files and keeps created fonts in one process-wide registry guarded by a
 * single mutex. CreateFont looks in the cache, picks the file for the asked style, opens the font
 * outside the lock, then stores it while the cache is under its cap. SetFaceFiles and ResetFaceMap
 * clear the cache because cached fonts may come from the old files.
 */
#include "platform/ui/gfx/FontLibrary.h"

#include "platform/ui/gfx/FreeTypeFont.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace Gfx {

namespace {

constexpr size_t kMaxCachedFonts = 256; // past this, fonts are made fresh and not kept

const char* const kWineFonts = "/usr/share/wine/fonts/";
const char* const kLiberation = "/usr/share/fonts/truetype/liberation/";

std::wstring LowerFace(std::wstring_view face)
{
    std::wstring lower(face);
    for (wchar_t& character : lower)
        if (character >= L'A' && character <= L'Z')
            character = static_cast<wchar_t>(character - L'A' + L'a');
    return lower;
}

FaceFiles Liberation(const std::string& family)
{
    // The family goes between the fixed folder prefix and a style suffix, giving four files,
    // followed by the package named when one is missing.
    const std::string base = std::string(kLiberation) + "Liberation" + family + "-";
    return {base + "Regular.ttf", base + "Bold.ttf", base + "Italic.ttf", base + "BoldItalic.ttf",
            "fonts-liberation"};
}

std::map<std::wstring, FaceFiles> BuiltInFaceMap()
{
    // Tahoma's bold file draws its small sizes from the same bitmaps as the
    // regular one, with the same advances, so bold is synthesised instead.
    const FaceFiles tahoma{std::string(kWineFonts) + "tahoma.ttf", "", "", "", "fonts-wine"};
    return {
        {L"", tahoma},
        {L"tahoma", tahoma},
        {L"courier new", Liberation("Mono")},
        {L"courier", Liberation("Mono")},
        {L"arial", Liberation("Sans")},
        {L"helvetica", Liberation("Sans")},
        {L"times new roman", Liberation("Serif")},
        {L"times", Liberation("Serif")},
    };
}

using FontKey = std::tuple<std::wstring, int32_t, int32_t, bool, bool, bool>;

struct Registry {
    std::mutex Lock;
    std::map<std::wstring, FaceFiles> Faces = BuiltInFaceMap(); // guarded by Lock
    std::map<FontKey, std::shared_ptr<const Font>> Cache;       // guarded by Lock

    // Never destroyed: at the end of the process its fonts need not be
    // closed one by one (each close unmaps its file), and a window
    // destroyed from an exit handler may still draw.
    static Registry& Get()
    {
        // The function-local static is set up once, even when several threads call first.
        static Registry* const instance = new Registry;
        return *instance;
    }
    const FaceFiles& Lookup(const std::wstring& lowerFace) const
    {
        const auto found = Faces.find(lowerFace);
        return found != Faces.end() ? found->second : Faces.at(L"");
    }
};

} // namespace

FaceFiles FontLibrary::GetFaceFiles(std::wstring_view face)
{
    Registry& registry = Registry::Get();
    std::lock_guard guard(registry.Lock);
    // A copy is returned so the caller holds nothing from the map after the lock is released.
    return registry.Lookup(LowerFace(face));
}

void FontLibrary::SetFaceFiles(std::wstring_view face, const FaceFiles& files)
{
    Registry& registry = Registry::Get();
    std::lock_guard guard(registry.Lock);
    registry.Faces[LowerFace(face)] = files;
    registry.Cache.clear();
}

void FontLibrary::ResetFaceMap()
{
    Registry& registry = Registry::Get();
    std::lock_guard guard(registry.Lock);
    registry.Faces = BuiltInFaceMap();
    registry.Cache.clear();
}

Outcome<std::shared_ptr<const Font>> FontLibrary::CreateFont(const FontDescription& description)
{
    Registry& registry = Registry::Get();
    const std::wstring face = LowerFace(description.Face);
    const bool bold = description.Weight >= 600;
    // The key holds Height and Weight as given, so weights 700 and 800 are separate entries though
    // both bold; faces differing only in case share one entry.
    const FontKey key{face, description.Height, description.Weight, description.Italic, description.Underline,
                      description.StrikeOut};
    FaceFiles files;
    {
        std::lock_guard guard(registry.Lock);
        const auto cached = registry.Cache.find(key);
        if (cached != registry.Cache.end())
            return cached->second;
        // The files are copied under the lock; opening happens unlocked, so two threads may open
        // the same font, and the second emplace leaves the first entry in place and returns its
        // own font.
        files = registry.Lookup(face);
    }

    // The file for the style, or the regular file with the style synthesised.
    std::string path = files.Regular;
    bool syntheticBold = bold;
    bool syntheticItalic = description.Italic;
    const auto take = [&](const std::string& file, bool hasBold, bool hasItalic) {
        // Only the first non-empty style file wins, tried bold-italic, bold, italic. Bold italic
        // with only an italic file: the italic file is taken, bold is synthesised and italic is
        // not.
        if (file.empty() || (!path.empty() && path != files.Regular))
            return;
        path = file;
        syntheticBold = bold && !hasBold;
        syntheticItalic = description.Italic && !hasItalic;
    };
    if (bold && description.Italic)
        take(files.BoldItalic, true, true);
    if (bold)
        take(files.Bold, true, false);
    if (description.Italic)
        take(files.Italic, false, true);

    std::error_code error;
    // The error_code form does not throw; a query that fails counts as a missing file.
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return Failure{"font: the pinned font file " + (path.empty() ? std::string("(none)") : path) +
                       " is missing; install the Debian package " +
                       (files.Package.empty() ? std::string("that provides it") : files.Package) +
                       " (scripts/setup.sh)"};
    auto opened = OpenFreeTypeFont(description, path, syntheticBold, syntheticItalic);
    if (!opened)
        return opened;
    std::lock_guard guard(registry.Lock);
    // Past the cap the font is still returned, only not shared.
    if (registry.Cache.size() < kMaxCachedFonts)
        registry.Cache.emplace(key, opened.Value());
    return opened;
}

std::shared_ptr<const Font> FontLibrary::GetDefaultFont()
{
    auto font = CreateFont({});
    // The default description asks for a -13 height on the default face; failure gives a null
    // pointer.
    return font ? font.Value() : nullptr;
}

} // namespace Gfx
