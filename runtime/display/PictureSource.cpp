/*
 * Turns one picture-source text into a bitmap. Inline printer image texts are decoded directly,
 * "#" sources load a numbered resource, and anything else is split into a file name and frame
 * fields. For a .BLC name with a frame number, the frame's printer image text is first looked up
 * in a data file through the interpreter's logical-file table; otherwise the file is loaded, and a
 * frame may be cut from it.
 */
#include "display/PictureSource.h"

#include "display/TVekFctDisplayV3.h"

#include "foundation/OpenDataFile.h"
#include "foundation/TException.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TVekFileKey.h"
#include "platform/CriticalSection.h"
#include "interpreter/TVekInterpreter.h"
#include "screen/ColorText.h"
#include "screen/FieldText.h"

#include "platform/ui/gfx/PrinterImageText.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Added to every resource number, so "#5" loads resource 105.
constexpr uint32_t kResourceBase = 100;

bool IsDigitRun(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A frame field: absent or empty is 0; digits saturate (a frame that large
// lies beyond any picture); anything else is refused.
int32_t FrameField(std::string_view text)
{
    if (text.empty())
        return 0;
    if (!IsDigitRun(text))
        throw TException();
    // Accumulated in 64 bits and capped at each step, so "99999999999" gives 2147483647 instead of
    // overflowing.
    int64_t value = 0;
    for (char c : text)
        value = std::min<int64_t>(value * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(value);
}

std::unique_ptr<CVekBitmap> LoadResourceSource(std::string_view source)
{
    // The digits run from after "#" to the first ";" or the end: "#12;x" gives "12", and with no
    // ";" the length npos - 1 simply reaches the end.
    const std::string_view digits = source.substr(1, source.find(';') - 1);
    constexpr size_t kMaxDigits = 5; // identifiers are 16 bits
    // Five digits bound the number before the 16-bit check; "#65436" and above are refused once
    // 100 is added.
    if (!IsDigitRun(digits) || digits.size() > kMaxDigits)
        return nullptr;
    uint32_t number = 0;
    for (char c : digits)
        number = number * 10 + static_cast<uint32_t>(c - '0');
    if (number + kResourceBase > 0xFFFF)
        return nullptr;
    auto picture = std::make_unique<CVekBitmap>();
    return picture->LoadResource(number + kResourceBase) ? std::move(picture) : nullptr;
}

bool HasBlcExtension(std::string_view name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.size() - dot != 4)
        return false;
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return extension == "BLC";
}

} // namespace

std::unique_ptr<CVekBitmap> LoadPictureSource(FrameCut cut, std::string_view source, PictureFrame* found)
{
    if (Gfx::IsPrinterImageText({reinterpret_cast<const uint8_t*>(source.data()), source.size()})) {
        auto picture = std::make_unique<CVekBitmap>();
        return picture->DecodePrinterImage(source) ? std::move(picture) : nullptr;
    }
    if (!source.empty() && source[0] == '#')
        return LoadResourceSource(source);

    // Field 0 is the name; absent fields read as empty, so "pic.bmp" alone gives a frame of all
    // zeros.
    const std::vector<std::string_view> fields = SplitSemicolonFields(source);
    auto field = [&](size_t n) { return n < fields.size() ? fields[n] : std::string_view(); };
    PictureFrame frame;
    // Frame fields are checked before any file is touched, so a malformed field throws even for a
    // file that does not exist.
    frame.Width = FrameField(field(1));
    frame.Height = FrameField(field(2));
    frame.Number = FrameField(field(3));
    if (const std::string_view direction = field(4); !direction.empty()) {
        switch (direction[0]) {
        case 'h': case 'H': frame.Orientation = 0; break;
        case 'v': case 'V': frame.Orientation = 1; break;
        default: throw TException();
        }
    }
    std::optional<uint32_t> colour;
    // The colour is read only when a sixth field exists; a refused one falls back to the
    // interpreter's default below.
    if (fields.size() > 5) {
        try {
            colour = ParseColorSpec(field(5));
        } catch (const TException&) {
            colour.reset(); // a bad colour leaves the picture without one of its own
        }
    }
    // Written before loading, so the caller gets the frame fields even when no picture results.
    if (found != nullptr)
        *found = frame;

    const std::string_view name = field(0);
    const std::wstring wideName = TVekFctDisplayV3::MultiByteToCString(name, -1);
    auto picture = std::make_unique<CVekBitmap>();
    // When the data-file lookup fails, the name is loaded as an ordinary picture file; a picture
    // found in the data file returns here without a transparent colour being set.
    if (frame.Number != 0 && HasBlcExtension(name) && LoadBlcDataFile(*picture, wideName, frame.Number))
        return picture;
    if (!TVekFctDisplayV3::LoadPictureFile(wideName, *picture))
        return nullptr;
    // Only a frame smaller on both sides is cut: a strip of a single row or
    // column stays whole.
    if (cut == FrameCut::CutFrame && frame.Width != 0 && frame.Height != 0 && frame.Number != 0 &&
        frame.Width != picture->GetWidth() && frame.Height != picture->GetHeight()) {
        try {
            *picture = CVekBitmap::CreateFrame(*picture, frame.Width, frame.Height, frame.Number, frame.Orientation);
        } catch (const TException&) {
            // A frame beyond the picture keeps the whole picture.
        }
    }
    if (!colour) {
        if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
            colour = interpreter->GetTransparentColour();
    }
    picture->SetTransparentColor(colour);
    return picture;
}

bool LoadBlcDataFile(CVekBitmap& bitmap, std::wstring_view name, int32_t key)
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (interpreter == nullptr)
        return false;
    TFileDescription* description = interpreter->GetLogicalFiles().Find(name, true);
    if (description == nullptr)
        return false;
    try {
        // The description's layout is reset and set under its lock, so the whole open-and-read
        // sequence sees the one layout set here.
        Platform::CriticalSectionGuard guard(description->GetLock());
        description->Reset();
        description->SetFixedLayout(false);
        description->SetSeparator('|');
        description->SetTerminator("\r\n");
        description->SetKeyFieldCount(1);
        std::unique_ptr<TVekDatabase> file = OpenDataFile(*description);
        if (!file || file->GetRecordCount() == 0)
            return false;
        char keyText[16];
        // Keys have at least three digits: 7 becomes "007", while 1234 stays "1234"; 16 bytes hold
        // any int32_t.
        std::snprintf(keyText, sizeof keyText, "%03d", key);
        const TVekFileKey fileKey(0, keyText);
        uint32_t index = 0;
        if (!file->Find(0, TVekDatabase::kForward, &fileKey, 1, index))
            return false;
        // The whole field, however long the text (the record's own size bounds it).
        const uint32_t width = file->GetFieldWidth(1);
        std::vector<char> text(size_t{width} + 1);
        const uint32_t read = file->ReadField(1, text.data(), static_cast<uint32_t>(text.size()));
        return bitmap.DecodePrinterImage(std::string_view(text.data(), std::min<size_t>(read, width)));
    } catch (const TException&) {
        return false;
    }
}
