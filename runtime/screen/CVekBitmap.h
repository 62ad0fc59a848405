// CVekBitmap: the runtime's picture, a device-independent bitmap that the
// form background, controls and styles draw. Loaded from image files (bitmap,
// PNG, JPEG, GIF, TIFF, through the drawing library's readers) as 24 bits
// (bitmap files keep their depth), from printer image texts
// (platform/ui/gfx/PrinterImageText.h: one bit), from the resources of the
// runtime's libraries, or made as a scaled, cut or framed copy of another
// picture. Written back as a printer image text or a bitmap file.
//
// A bitmap is empty or holds one picture; a load that fails leaves the old
// content. Used on whichever thread owns it (the form background guards its
// own under its lock).
#pragma once

#include "platform/ui/gfx/Dib.h"
#include "platform/ui/gfx/Painter.h"
#include "platform/ui/gfx/PrinterImageText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CVekBitmap {
public:
    // How CreateScaled lays the source into its target.
    enum class ScaleMode : int32_t { Center = 0, Tile = 1, Stretch = 2, Fit = 3 };

    CVekBitmap() = default;
    explicit CVekBitmap(Gfx::Dib dib)
        : m_dib(std::move(dib))
    {
    }

    // A width x height picture (24 bits, or the source's depth when
    // bitsPerPixel is 0) filled with background and the source laid in by
    // mode: tiled from (0, 0), stretched over it, fitted keeping its aspect
    // (centred across the spare side), or unscaled and centred. Empty when
    // the source is empty or the size is refused.
    [[nodiscard]] static CVekBitmap CreateScaled(const CVekBitmap& source, int32_t width, int32_t height,
        ScaleMode mode, uint32_t background, uint16_t bitsPerPixel);

    // Frame n (from 1) of a strip of frameWidth x frameHeight frames: across
    // rows (orientation other than 1) or down columns (1). TException when the
    // frame lies beyond the source.
    [[nodiscard]] static CVekBitmap CreateFrame(const CVekBitmap& source, int32_t frameWidth, int32_t frameHeight,
        int32_t frame, int32_t orientation);

    // Loads a picture file given by a full terminal path: an image file, or
    // a file that begins with a printer image text's tag; false (content
    // kept) when the file is missing or not a picture the readers take.
    bool LoadFile(std::wstring_view terminalPath);

    // Picture resource id of the runtime's libraries (below 5000 the
    // resource library, else the hardware abstraction library): a printer
    // image text (kind "STRING", single-byte text) first, then a picture in
    // any format the readers take (kind "JPEG"), then a bitmap file (kind
    // "BITMAP"); false, content kept, when none loads.
    bool LoadResource(uint32_t id);

    // Replaces the content with the picture of a printer image text (one
    // bit, no transparent colour); false, content kept, when refused.
    bool DecodePrinterImage(std::string_view text);
    [[nodiscard]] std::string EncodeHex() const { return Gfx::EncodeHexText(m_dib); }
    [[nodiscard]] std::string EncodeZpl() const { return Gfx::EncodeZplText(m_dib); }
    // None when a side is no multiple of 4.
    [[nodiscard]] std::optional<std::string> EncodeBlc() const;

    // Writes the picture to a full terminal path (replacing the file whole)
    // as a bitmap file (with 4 zero bytes between palette and pixels) or a
    // printer image text of that kind. False when not written: an empty
    // picture, a path outside the root, or a BLC text of sides that are no
    // multiple of 4 (which leaves an empty file).
    bool SaveToFile(std::wstring_view terminalPath, Gfx::PrinterImageKind kind) const;

    [[nodiscard]] bool IsEmpty() const { return m_dib.IsEmpty(); }
    [[nodiscard]] int32_t GetWidth() const { return m_dib.GetWidth(); }
    [[nodiscard]] int32_t GetHeight() const { return m_dib.GetHeight(); }
    [[nodiscard]] const Gfx::Dib& GetDib() const { return m_dib; }
    void SetTransparentColor(std::optional<uint32_t> colour) { m_transparent = colour; }
    [[nodiscard]] std::optional<uint32_t> GetTransparentColor() const { return m_transparent; }

    // Draws frame n (from 1) of a strip of frameWidth x frameHeight frames
    // (orientation as CreateFrame's) stretched to size at (x, y); an empty
    // size draws it at the picture's full size. False when empty.
    bool DrawFrame(Gfx::Painter& painter, int32_t x, int32_t y, Gfx::Size size, int32_t frameWidth,
        int32_t frameHeight, int32_t frame, int32_t orientation) const;

    // Draws the source rectangle (all zero: the whole picture) at (x, y),
    // scaled by the factors (sizes truncated); false when empty.
    bool Draw(Gfx::Painter& painter, int32_t x, int32_t y, const Gfx::Rect& source, float scaleX, float scaleY) const;

private:
    Gfx::Dib m_dib;
    std::optional<uint32_t> m_transparent;
};
