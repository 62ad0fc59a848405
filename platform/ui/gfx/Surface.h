// A rectangle of 32-bit pixels that painters draw into.
//
// Pixels are 0x00RRGGBB words (see Color.h), rows top-down, Stride bytes apart
// (a multiple of 4, at least 4 × width). A Surface either owns its pixels
// (Create, Clone) or wraps a buffer that someone else owns and keeps alive
// for as long as the Surface is used (Wrap: a presenter's framebuffer, a
// 32-bit bitmap's rows). Moving is cheap; copying is explicit (Clone).
//
// A Surface is not thread-safe: one thread draws into it at a time.
#pragma once

#include "platform/ui/gfx/Color.h"
#include "platform/ui/gfx/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Gfx {

class Surface {
public:
    // Largest side a surface may have; larger requests give an empty surface.
    static constexpr int32_t kMaxSide = 16384;

    Surface() = default; // empty: 0 × 0, no pixels
    Surface(Surface&&) noexcept;
    Surface& operator=(Surface&&) noexcept;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface();

    // An owned surface filled with the fill colour; an empty surface when a
    // side is not positive or past kMaxSide. Black takes the zeroed pages the
    // system gives a fresh block instead of writing every pixel.
    [[nodiscard]] static Surface Create(int32_t width, int32_t height, Color fill = kBlack);
    // An owned surface whose pixels hold whatever the memory held: for a
    // caller that writes every pixel before anyone reads one (a copy, a
    // window's first published picture). Same limits as Create.
    [[nodiscard]] static Surface CreateForOverwrite(int32_t width, int32_t height);
    // A surface over pixels owned by the caller. strideBytes < 4 × width or not a
    // multiple of 4 gives an empty surface.
    [[nodiscard]] static Surface Wrap(uint32_t* pixels, int32_t width, int32_t height, int32_t strideBytes);
    // An owned copy of the pixels (the copy's stride is 4 × width).
    [[nodiscard]] Surface Clone() const;

    [[nodiscard]] bool IsEmpty() const { return m_pixels == nullptr; }
    [[nodiscard]] int32_t GetWidth() const { return m_width; }
    [[nodiscard]] int32_t GetHeight() const { return m_height; }
    [[nodiscard]] Size GetSize() const { return {m_width, m_height}; }
    [[nodiscard]] Rect GetBounds() const { return {0, 0, m_width, m_height}; }
    [[nodiscard]] int32_t GetStrideBytes() const { return m_strideBytes; }
    [[nodiscard]] bool OwnsPixels() const { return m_owned != nullptr; }

    [[nodiscard]] uint32_t* GetPixels() { return m_pixels; }
    [[nodiscard]] const uint32_t* GetPixels() const { return m_pixels; }
    [[nodiscard]] uint32_t* Row(int32_t y)
    {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<std::byte*>(m_pixels) + ptrdiff_t(y) * m_strideBytes);
    }
    [[nodiscard]] const uint32_t* Row(int32_t y) const
    {
        return reinterpret_cast<const uint32_t*>(reinterpret_cast<const std::byte*>(m_pixels) +
                                                 ptrdiff_t(y) * m_strideBytes);
    }

    // Raw pixel access without a clip; x and y must lie inside.
    [[nodiscard]] uint32_t GetPixel(int32_t x, int32_t y) const { return Row(y)[x]; }
    void SetPixel(int32_t x, int32_t y, uint32_t pixel) { Row(y)[x] = pixel; }
    // The colour (0x00BBGGRR) at a point; outside gives kBlack.
    [[nodiscard]] Color GetColor(int32_t x, int32_t y) const;

    // Fills a rectangle (clipped to the surface) with a colour.
    void Fill(const Rect& rect, Color color);
    void Fill(Color color) { Fill(GetBounds(), color); }

private:
    struct FreePixels {
        void operator()(uint32_t* pixels) const noexcept;
    };
    enum class Start { Zeroed, Unwritten };
    static Surface Allocate(int32_t width, int32_t height, Start start);

    std::unique_ptr<uint32_t[], FreePixels> m_owned;
    uint32_t* m_pixels = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_strideBytes = 0;
};

} // namespace Gfx
