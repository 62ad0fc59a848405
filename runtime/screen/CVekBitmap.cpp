/*
 * Turns files, resources and printer image texts into the picture's DIB, and writes it back as
 * encoded text or a bitmap file. Makes scaled, cut and framed copies, and draws whole pictures or
 * single frames of a strip. Every successful load drops the transparent colour, while copies made
 * from another picture carry it over. Frame positions in a strip come from one shared helper,
 * FrameOrigin, for both cutting and drawing.
 */
#include "screen/CVekBitmap.h"

#include "foundation/TException.h"
#include "shell/ModuleResources.h"

#include "platform/TerminalPath.h"
#include "platform/ui/gfx/BmpCodec.h"
#include "platform/ui/gfx/FileWrite.h"
#include "platform/ui/gfx/ImageDecoders.h"
#include "platform/ui/gfx/Surface.h"

#include <algorithm>
#include <cstring>

// The source is drawn into a surface first filled with background, and that surface is then copied
// into a DIB of the requested depth.
CVekBitmap CVekBitmap::CreateScaled(const CVekBitmap& source, int32_t width, int32_t height, ScaleMode mode,
    uint32_t background, uint16_t bitsPerPixel)
{
    if (source.IsEmpty() || width <= 0 || height <= 0)
        return {};
    auto target = Gfx::Dib::Create(width, height, bitsPerPixel == 0 ? source.m_dib.GetBitCount() : bitsPerPixel);
    if (!target.Ok())
        return {};
    Gfx::Surface surface = Gfx::Surface::Create(width, height, background);
    Gfx::Painter painter(surface);
    const int32_t w = source.GetWidth();
    const int32_t h = source.GetHeight();
    const Gfx::Rect whole{0, 0, w, h};
    switch (mode) {
    case ScaleMode::Tile:
        // Tiles step by the source's own size from (0, 0); a 30-wide source in a 100-wide target
        // starts tiles at 0, 30, 60 and 90.
        for (int32_t y = 0; y < height; y += h)
            for (int32_t x = 0; x < width; x += w)
                painter.DrawDib({x, y, x + w, y + h}, source.m_dib, whole);
        break;
    case ScaleMode::Stretch:
        painter.DrawDib({0, 0, width, height}, source.m_dib, whole);
        break;
    case ScaleMode::Fit: {
        // Example: a 200 x 100 target (0.5) and a 50 x 50 picture (1.0) take the first branch. The
        // drawn width is 50 x 100 / 50 = 100, placed at x = 50.
        const double target = static_cast<double>(height) / static_cast<double>(width);
        const double picture = static_cast<double>(h) / static_cast<double>(w);
        if (target < picture) {
            const auto drawn = static_cast<int32_t>(w * (static_cast<double>(height) / h));
            const int32_t x = (width - drawn) / 2;
            painter.DrawDib({x, 0, x + drawn, height}, source.m_dib, whole);
        } else if (target > picture) {
            const auto drawn = static_cast<int32_t>(h * (static_cast<double>(width) / w));
            const int32_t y = (height - drawn) / 2;
            painter.DrawDib({0, y, width, y + drawn}, source.m_dib, whole);
        } else {
            painter.DrawDib({0, 0, width, height}, source.m_dib, whole);
        }
        break;
    }
    case ScaleMode::Center: {
        // A source larger than the target gets negative offsets, so it is cut equally on both
        // sides.
        const int32_t x = (width - w) / 2;
        const int32_t y = (height - h) / 2;
        painter.DrawDib({x, y, x + w, y + h}, source.m_dib, whole);
        break;
    }
    }
    Gfx::Dib dib = std::move(target.Value());
    dib.CopyFromSurface(surface);
    CVekBitmap result(std::move(dib));
    result.m_transparent = source.m_transparent;
    return result;
}

bool CVekBitmap::LoadFile(std::wstring_view terminalPath)
{
    // A path that does not map to a host path fails before anything is read, and the content is
    // kept.
    auto host = Platform::ToHostPath(terminalPath);
    if (!host.Ok())
        return false;
    auto loaded = Gfx::LoadImageFile(host.Value());
    if (!loaded.Ok())
        return false;
    m_dib = std::move(loaded.Value());
    m_transparent.reset();
    return true;
}

bool CVekBitmap::LoadResource(uint32_t id)
{
    constexpr uint32_t kFirstHalResource = 5000;
    // Ids below 5000 come from the resource library and the rest from the hardware abstraction
    // library.
    const ResourceModule module = id < kFirstHalResource ? ResourceModule::ResourceLibrary : ResourceModule::HalLibrary;
    const std::vector<uint8_t> text = FindModuleResource(module, "STRING", id);
    // A STRING resource that is missing or does not decode falls through to the JPEG kind and then
    // the BITMAP kind, both handed to the same decoder.
    if (!text.empty()) {
        // A string resource may carry its terminator: the text ends at the first NUL.
        const auto end = std::find(text.begin(), text.end(), uint8_t{0});
        if (DecodePrinterImage(std::string_view(reinterpret_cast<const char*>(text.data()),
                static_cast<size_t>(end - text.begin()))))
            return true;
    }
    for (const char* kind : {"JPEG", "BITMAP"}) {
        const std::vector<uint8_t> bytes = FindModuleResource(module, kind, id);
        if (bytes.empty())
            continue;
        auto decoded = Gfx::DecodeImage(bytes);
        if (decoded.Ok()) {
            m_dib = std::move(decoded.Value());
            m_transparent.reset();
            return true;
        }
    }
    return false;
}

bool CVekBitmap::DecodePrinterImage(std::string_view text)
{
    auto decoded = Gfx::DecodePrinterImage(text);
    if (!decoded.Ok())
        return false;
    m_dib = std::move(decoded.Value());
    m_transparent.reset();
    return true;
}

std::optional<std::string> CVekBitmap::EncodeBlc() const
{
    auto text = Gfx::EncodeBlcText(m_dib);
    if (!text.Ok())
        return std::nullopt;
    return std::move(text.Value());
}

bool CVekBitmap::SaveToFile(std::wstring_view terminalPath, Gfx::PrinterImageKind kind) const
{
    constexpr uint32_t kBitmapFileGapBytes = 4;
    auto host = Platform::ToHostPath(terminalPath);
    if (!host.Ok())
        return false;
    std::string text;
    std::vector<uint8_t> bytes;
    // Nothing is encoded for an empty picture, but the file below is still written, empty.
    bool written = !IsEmpty();
    if (written) {
        switch (kind) {
        case Gfx::PrinterImageKind::Bitmap: bytes = Gfx::EncodeBmp(m_dib, kBitmapFileGapBytes); break;
        case Gfx::PrinterImageKind::Hex: text = EncodeHex(); break;
        case Gfx::PrinterImageKind::Zpl: text = EncodeZpl(); break;
        case Gfx::PrinterImageKind::Blc: {
            auto blc = EncodeBlc();
            written = blc.has_value();
            text = blc.value_or(std::string());
            break;
        }
        default: written = false; break;
        }
    }
    // The text encodings are written as their bytes; the bitmap encoding already fills bytes.
    if (!text.empty())
        bytes.assign(text.begin(), text.end());
    // The file is made (or emptied) even when there is nothing to write in it.
    const Gfx::Status status = Gfx::WriteFileReplacing(host.Value(), bytes);
    // A Hex or ZPL encoding that comes out empty still counts as written when the file write
    // succeeds.
    return written && status.Ok();
}

bool CVekBitmap::Draw(Gfx::Painter& painter, int32_t x, int32_t y, const Gfx::Rect& source, float scaleX,
    float scaleY) const
{
    if (IsEmpty())
        return false;
    // Only a source rectangle with all four sides zero means the whole picture.
    const bool whole = source.Left == 0 && source.Top == 0 && source.Right == 0 && source.Bottom == 0;
    const Gfx::Rect from = whole ? Gfx::Rect{0, 0, GetWidth(), GetHeight()} : source;
    // Sizes are truncated: a 7-pixel side scaled by 1.5 gives 10, not 11.
    const auto width = static_cast<int32_t>(static_cast<float>(from.Width()) * scaleX);
    const auto height = static_cast<int32_t>(static_cast<float>(from.Height()) * scaleY);
    painter.DrawDib({x, y, x + width, y + height}, m_dib, from, m_transparent);
    return true;
}

namespace {

// Where frame n (from 1) of a strip starts: across rows (orientation other
// than 1) or down columns (1), at least one frame a row or column.
Gfx::Point FrameOrigin(const Gfx::Dib& source, int32_t frameWidth, int32_t frameHeight, int32_t frame,
    int32_t orientation)
{
    // Example: a 100-wide source with 30-wide frames holds 3 per row, so frame 5 sits at row 1,
    // column 1, origin (30, frameHeight). A frame wider than the source still counts as one per
    // row.
    int64_t column = 0;
    int64_t row = 0;
    if (orientation != 1) {
        const int32_t perRow = std::max(source.GetWidth() / frameWidth, 1);
        row = (int64_t{frame} - 1) / perRow;
        column = (int64_t{frame} - 1) % perRow;
    } else {
        const int32_t perColumn = std::max(source.GetHeight() / frameHeight, 1);
        column = (int64_t{frame} - 1) / perColumn;
        row = (int64_t{frame} - 1) % perColumn;
    }
    // Clamped so that a frame far beyond the strip stays beyond it.
    const int64_t left = std::min<int64_t>(column * frameWidth, INT32_MAX);
    const int64_t top = std::min<int64_t>(row * frameHeight, INT32_MAX);
    return {static_cast<int32_t>(left), static_cast<int32_t>(top)};
}

} // namespace

CVekBitmap CVekBitmap::CreateFrame(const CVekBitmap& source, int32_t frameWidth, int32_t frameHeight, int32_t frame,
    int32_t orientation)
{
    // Bad arguments throw here rather than answering an empty picture as CreateScaled does.
    if (source.IsEmpty() || frameWidth <= 0 || frameHeight <= 0 || frame < 1)
        throw TException();
    const Gfx::Point origin = FrameOrigin(source.m_dib, frameWidth, frameHeight, frame, orientation);
    // Checked in 64 bits so the sums cannot wrap. Example: a 100 x 30 source with 30 x 30 frames
    // puts frame 4 at (0, 30), and 30 + 30 > 30 throws.
    if (int64_t{origin.X} + frameWidth > source.GetWidth() || int64_t{origin.Y} + frameHeight > source.GetHeight())
        throw TException();
    auto copy = source.m_dib.CopyRect(Gfx::Rect::FromSize(origin.X, origin.Y, frameWidth, frameHeight));
    if (!copy.Ok())
        throw TException();
    CVekBitmap result(std::move(copy.Value()));
    result.m_transparent = source.m_transparent;
    return result;
}

bool CVekBitmap::DrawFrame(Gfx::Painter& painter, int32_t x, int32_t y, Gfx::Size size, int32_t frameWidth,
    int32_t frameHeight, int32_t frame, int32_t orientation) const
{
    // Unlike CreateFrame, the frame's position is not checked against the picture's size here.
    if (IsEmpty() || frameWidth <= 0 || frameHeight <= 0 || frame < 1)
        return false;
    const Gfx::Point origin = FrameOrigin(m_dib, frameWidth, frameHeight, frame, orientation);
    // Only a size with both sides zero counts as empty, and then the destination takes the whole
    // picture's size, not the frame's.
    const bool whole = size.Width == 0 && size.Height == 0;
    const int32_t width = whole ? GetWidth() : size.Width;
    const int32_t height = whole ? GetHeight() : size.Height;
    painter.DrawDib(Gfx::Rect::FromSize(x, y, width, height), m_dib,
        Gfx::Rect::FromSize(origin.X, origin.Y, frameWidth, frameHeight), m_transparent);
    return true;
}
