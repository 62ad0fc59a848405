// Fonts rendered by FreeType: sizing from the logical height, metrics from
// the font's own tables, one-bit glyphs cached per character; the fonts of
// one file share one open face, each with a size of its own.
#include "platform/ui/gfx/FreeTypeFont.h"

#include "platform/ui/gfx/PictureLibraries.h" // FreeType's entries, bound at the first font

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace Gfx {

namespace {

// One FreeType library for the process, loaded and started at the first
// font; opening and closing faces takes its lock.
struct FreeTypeLibrary {
    std::mutex Lock;
    const FreeTypeEntries* Ft = nullptr; // null when the library cannot be loaded (the reason in LoadError)
    std::string LoadError;
    FT_Library Library = nullptr;
    FT_Error InitError = 0;

    FreeTypeLibrary()
    {
        Ft = GetFreeType(&LoadError);
        if (Ft != nullptr)
            InitError = Ft->Init_FreeType(&Library);
    }
    // Never destroyed: cached fonts close their faces during exit, after
    // function-local statics would have gone.
    static FreeTypeLibrary& Get()
    {
        static FreeTypeLibrary* const instance = new FreeTypeLibrary;
        return *instance;
    }
};

// One open face of a font file, shared by every font made from the file: a
// face is the file's tables read once, each font is a size of it. A face has
// one active size and one glyph slot, so a font activates its size and loads
// and copies a glyph under the face's lock.
struct SharedFace {
    std::mutex Lock;
    FT_Face Face = nullptr; // sized and loaded under Lock; its tables are read-only

    SharedFace() = default;
    SharedFace(const SharedFace&) = delete;
    SharedFace& operator=(const SharedFace&) = delete;
    ~SharedFace()
    {
        FreeTypeLibrary& library = FreeTypeLibrary::Get();
        std::lock_guard guard(library.Lock);
        library.Ft->Done_Face(Face);
    }
};

// The open face of a file, opened when no font of it lives. A file replaced
// under the same path (another identity) gets a face of its own. Null when
// FreeType cannot open the file.
std::shared_ptr<SharedFace> OpenSharedFace(const std::string& filePath)
{
    using Identity = std::tuple<std::string, dev_t, ino_t, off_t, int64_t, int64_t>;
    struct stat status {};
    if (::stat(filePath.c_str(), &status) != 0)
        return nullptr;
    const Identity identity{filePath, status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
                            status.st_mtim.tv_nsec};
    FreeTypeLibrary& library = FreeTypeLibrary::Get();
    std::lock_guard guard(library.Lock);
    // Guarded by the library's lock; entries of closed faces are replaced
    // when their file is opened again (a few files in all).
    static auto* const open = new std::map<Identity, std::weak_ptr<SharedFace>>;
    if (auto face = (*open)[identity].lock())
        return face;
    FT_Face face = nullptr;
    if (library.Ft->New_Face(library.Library, filePath.c_str(), 0, &face) != 0)
        return nullptr;
    auto shared = std::make_shared<SharedFace>();
    shared->Face = face;
    (*open)[identity] = shared;
    return shared;
}

// Scales font units to pixels, rounding half away from zero.
int32_t Scale(int32_t units, int32_t pixelsPerEm, int32_t unitsPerEm)
{
    return static_cast<int32_t>(std::lround(double(units) * pixelsPerEm / unitsPerEm));
}

class FreeTypeFont final : public Font {
public:
    FreeTypeFont(FontDescription description, std::string filePath, std::shared_ptr<SharedFace> shared, bool bold,
                 bool italic)
        : m_description(std::move(description)), m_filePath(std::move(filePath)), m_shared(std::move(shared)),
          m_face(m_shared->Face), m_ft(*FreeTypeLibrary::Get().Ft), m_syntheticBold(bold), m_syntheticItalic(italic)
    {
    }
    ~FreeTypeFont() override
    {
        if (m_size == nullptr)
            return;
        std::lock_guard guard(m_shared->Lock);
        m_ft.Done_Size(m_size);
    }

    // Gives the font its own size of the face, sizes it and fills the
    // metrics; false when the face cannot take the size.
    bool Prepare()
    {
        const int32_t unitsPerEm = m_face->units_per_EM > 0 ? m_face->units_per_EM : 2048;
        const TT_OS2* os2 = static_cast<const TT_OS2*>(m_ft.Get_Sfnt_Table(m_face, FT_SFNT_OS2));
        const int32_t ascentUnits = os2 && os2->usWinAscent ? os2->usWinAscent : m_face->ascender;
        const int32_t descentUnits = os2 && os2->usWinDescent ? os2->usWinDescent : -m_face->descender;
        int32_t height = m_description.Height == 0 ? -13 : m_description.Height;
        int32_t pixelsPerEm = 0;
        if (height < 0)
            pixelsPerEm = -height;
        else
            pixelsPerEm = static_cast<int32_t>(
                std::lround(double(height) * unitsPerEm / std::max(1, ascentUnits + descentUnits)));
        pixelsPerEm = std::clamp(pixelsPerEm, 1, 2048);
        {
            std::lock_guard guard(m_shared->Lock);
            if (m_ft.New_Size(m_face, &m_size) != 0) {
                m_size = nullptr;
                return false;
            }
            if (m_ft.Activate_Size(m_size) != 0 || m_ft.Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(pixelsPerEm)) != 0)
                return false;
        }
        TextMetrics& metrics = m_metrics;
        metrics.Ascent = Scale(ascentUnits, pixelsPerEm, unitsPerEm);
        metrics.Descent = Scale(descentUnits, pixelsPerEm, unitsPerEm);
        metrics.Height = metrics.Ascent + metrics.Descent;
        metrics.InternalLeading = std::max(0, metrics.Height - pixelsPerEm);
        const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(m_ft.Get_Sfnt_Table(m_face, FT_SFNT_HHEA));
        if (hhea) {
            const int32_t gap = hhea->Line_Gap - ((ascentUnits + descentUnits) - (hhea->Ascender - hhea->Descender));
            metrics.ExternalLeading = std::max(0, Scale(gap, pixelsPerEm, unitsPerEm));
        }
        metrics.AveCharWidth = WeightedLowerCaseWidth();
        metrics.MaxCharWidth = Scale(m_face->max_advance_width, pixelsPerEm, unitsPerEm) + (m_syntheticBold ? 1 : 0);
        metrics.Weight = m_description.Weight;
        metrics.Italic = m_description.Italic;
        metrics.Underlined = m_description.Underline;
        metrics.StruckOut = m_description.StrikeOut;

        m_lineThickness = std::max(1, Scale(m_face->underline_thickness, pixelsPerEm, unitsPerEm));
        m_underlineOffset = std::max(1, Scale(-m_face->underline_position, pixelsPerEm, unitsPerEm));
        const int32_t strikeUnits = os2 && os2->yStrikeoutPosition ? os2->yStrikeoutPosition : ascentUnits / 3;
        m_strikeOutOffset = -Scale(strikeUnits, pixelsPerEm, unitsPerEm);
        return true;
    }

    const FontDescription& GetDescription() const override { return m_description; }
    const TextMetrics& GetMetrics() const override { return m_metrics; }
    const std::string& GetFilePath() const override { return m_filePath; }
    int32_t GetUnderlineOffset() const override { return m_underlineOffset; }
    int32_t GetStrikeOutOffset() const override { return m_strikeOutOffset; }
    int32_t GetLineThickness() const override { return m_lineThickness; }

    const Glyph& GetGlyph(char32_t character) const override
    {
        std::lock_guard guard(m_lock);
        const auto found = m_glyphs.find(character);
        if (found != m_glyphs.end())
            return found->second;
        return m_glyphs.emplace(character, Render(character)).first->second;
    }

private:
    // The average advance of the lower-case letters and the blank, weighted by
    // how often each occurs in English text (the classic definition of a
    // font's average character width; some font files store a figure over all
    // their glyphs instead, which would widen every layout built on it).
    int32_t WeightedLowerCaseWidth() const
    {
        static constexpr int32_t kWeights[26] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3,  6,  35, 20,
                                                 56, 56, 17, 4,  49, 56,  71, 31, 10, 18, 3,  18, 2};
        int64_t sum = int64_t(GetGlyph(U' ').Advance) * 166;
        for (int32_t i = 0; i < 26; ++i)
            sum += int64_t(GetGlyph(static_cast<char32_t>(U'a' + i)).Advance) * kWeights[i];
        return static_cast<int32_t>((sum + 500) / 1000);
    }

    // Renders one glyph as a one-bit mask; a glyph FreeType cannot load is an
    // empty mask with no advance rather than an error.
    Glyph Render(char32_t character) const
    {
        Glyph glyph;
        std::unique_lock faceGuard(m_shared->Lock); // the face's size and slot, up to the copy of the mask
        if (m_ft.Activate_Size(m_size) != 0)
            return glyph;
        const FT_UInt index = m_ft.Get_Char_Index(m_face, character);
        if (m_ft.Load_Glyph(m_face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0)
            return glyph;
        FT_GlyphSlot slot = m_face->glyph;
        if (m_ft.Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
            return glyph;
        glyph.Advance = static_cast<int32_t>((slot->advance.x + 32) >> 6) + (m_syntheticBold ? 1 : 0);
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.width == 0 || bitmap.rows == 0)
            return glyph;
        glyph.OffsetX = slot->bitmap_left;
        glyph.OffsetY = -slot->bitmap_top;
        glyph.Width = static_cast<int32_t>(bitmap.width);
        glyph.Height = static_cast<int32_t>(bitmap.rows);
        const int32_t sourcePitch = (glyph.Width + 7) / 8;
        // Synthetic bold: every set pixel also sets its right neighbour, one
        // pixel more of width and advance (works on outlines and bitmap strikes alike).
        if (m_syntheticBold)
            ++glyph.Width;
        glyph.PitchBytes = (glyph.Width + 7) / 8;
        glyph.Mask.assign(size_t(glyph.PitchBytes) * size_t(glyph.Height), 0);
        for (int32_t y = 0; y < glyph.Height; ++y) {
            const uint8_t* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
            uint8_t* target = glyph.Mask.data() + ptrdiff_t(y) * glyph.PitchBytes;
            std::copy_n(row, sourcePitch, target);
            if (!m_syntheticBold)
                continue;
            uint8_t carry = 0;
            for (int32_t i = 0; i < glyph.PitchBytes; ++i) {
                const uint8_t original = i < sourcePitch ? row[i] : 0;
                target[i] = static_cast<uint8_t>(original | (original >> 1) | carry);
                carry = static_cast<uint8_t>(original << 7);
            }
        }
        faceGuard.unlock();
        if (m_syntheticItalic)
            Slant(glyph);
        return glyph;
    }

    // Synthetic italic: each mask row moves right by a fifth of its height
    // above the baseline (left below it), rounded, which slants the glyph by
    // about 11 degrees. Done on the mask so bitmap strikes slant too.
    static void Slant(Glyph& glyph)
    {
        const auto shiftOf = [&](int32_t row) {
            const int32_t aboveBaseline = -(glyph.OffsetY + row);
            return static_cast<int32_t>(std::floor(aboveBaseline / 5.0 + 0.5));
        };
        const int32_t lowest = std::min(shiftOf(0), shiftOf(glyph.Height - 1));
        const int32_t highest = std::max(shiftOf(0), shiftOf(glyph.Height - 1));
        Glyph slanted = glyph;
        slanted.Width = glyph.Width + (highest - lowest);
        slanted.OffsetX = glyph.OffsetX + lowest;
        slanted.PitchBytes = (slanted.Width + 7) / 8;
        slanted.Mask.assign(size_t(slanted.PitchBytes) * size_t(slanted.Height), 0);
        for (int32_t y = 0; y < glyph.Height; ++y) {
            const int32_t shift = shiftOf(y) - lowest;
            uint8_t* row = slanted.Mask.data() + ptrdiff_t(y) * slanted.PitchBytes;
            for (int32_t x = 0; x < glyph.Width; ++x)
                if (glyph.IsSet(x, y))
                    row[(x + shift) >> 3] |= static_cast<uint8_t>(0x80u >> ((x + shift) & 7));
        }
        glyph = std::move(slanted);
    }

    const FontDescription m_description;
    const std::string m_filePath;
    const std::shared_ptr<SharedFace> m_shared;
    FT_Face const m_face;     // m_shared's face: sized and loaded under m_shared->Lock
    FT_Size m_size = nullptr; // this font's size of the face; activated under m_shared->Lock
    const FreeTypeEntries& m_ft;
    const bool m_syntheticBold;
    const bool m_syntheticItalic;
    TextMetrics m_metrics;
    int32_t m_underlineOffset = 1;
    int32_t m_strikeOutOffset = -3;
    int32_t m_lineThickness = 1;
    mutable std::mutex m_lock;
    mutable std::unordered_map<char32_t, Glyph> m_glyphs; // guarded by m_lock; entries never move or go
};

} // namespace

Outcome<std::shared_ptr<const Font>> OpenFreeTypeFont(const FontDescription& description, const std::string& filePath,
                                                       bool syntheticBold, bool syntheticItalic)
{
    FreeTypeLibrary& library = FreeTypeLibrary::Get();
    if (library.Ft == nullptr)
        return Failure{"font: FreeType could not start (" + library.LoadError + ")"};
    if (library.InitError != 0)
        return Failure{"font: FreeType could not start (error " + std::to_string(library.InitError) + ")"};
    std::shared_ptr<SharedFace> face = OpenSharedFace(filePath);
    if (!face)
        return Failure{"font: cannot open the font file " + filePath};
    auto font = std::make_shared<FreeTypeFont>(description, filePath, std::move(face), syntheticBold, syntheticItalic);
    if (!font->Prepare())
        return Failure{"font: " + filePath + " cannot be sized for height " + std::to_string(description.Height)};
    return std::shared_ptr<const Font>(std::move(font));
}

} // namespace Gfx
