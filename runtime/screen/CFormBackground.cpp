/*
 * Keeps one process-wide form background: a colour, a name, an optionally scaled picture, and a
 * flag for plain white. One mutex guards every field, so setters on one thread and Paint on
 * another see consistent values. SetPicture scales outside the lock and then swaps the result in.
 * Paint fills the colour under the picture, or fills white or the colour when there is no picture.
 * Reset restores white and drops the name and picture.
 */
#include "screen/CFormBackground.h"

CFormBackground& CFormBackground::Get()
{
    // A function-local static, so its initialization is thread-safe and happens on first use.
    static CFormBackground background;
    return background;
}

uint32_t CFormBackground::GetColor() const
{
    std::lock_guard lock(m_lock);
    return m_colour;
}

void CFormBackground::SetColor(uint32_t colour)
{
    std::lock_guard lock(m_lock);
    // Only the low 24 bits are kept: 0x12345678 is stored as 0x345678.
    m_colour = colour & 0xFFFFFF;
}

std::wstring CFormBackground::GetName() const
{
    std::lock_guard lock(m_lock);
    return m_name;
}

void CFormBackground::SetName(std::wstring name)
{
    std::lock_guard lock(m_lock);
    m_name = std::move(name);
}

void CFormBackground::SetPicture(const CVekBitmap* picture, Mode mode, Gfx::Size size)
{
    // Scaled outside the lock: painting goes on meanwhile.
    std::unique_ptr<CVekBitmap> scaled;
    // The colour is read once under its own lock, so a SetColor that arrives during scaling does
    // not change this picture.
    const uint32_t colour = GetColor();
    if (picture != nullptr && !picture->IsEmpty() && mode != Mode::PlainWhite) {
        scaled = std::make_unique<CVekBitmap>(CVekBitmap::CreateScaled(*picture, size.Width, size.Height,
            static_cast<CVekBitmap::ScaleMode>(mode), colour, 24));
        if (scaled->IsEmpty())
            scaled.reset();
    }
    std::lock_guard lock(m_lock);
    m_picture = std::move(scaled);
    // A picture that failed to scale under another mode leaves both the picture and the flag
    // unset, so Paint falls back to the colour.
    m_plainWhite = m_picture == nullptr && mode == Mode::PlainWhite;
}

void CFormBackground::DropPicture()
{
    std::lock_guard lock(m_lock);
    m_picture.reset();
    m_plainWhite = false;
}

bool CFormBackground::HasPicture() const
{
    std::lock_guard lock(m_lock);
    return m_picture != nullptr;
}

bool CFormBackground::IsPlainWhite() const
{
    std::lock_guard lock(m_lock);
    return m_plainWhite;
}

void CFormBackground::Paint(Gfx::Painter& painter, const Gfx::Rect& area, Gfx::Point offset) const
{
    std::lock_guard lock(m_lock);
    // The target takes the area's size at the given offset, while area itself is the source
    // rectangle in the picture.
    const Gfx::Rect target{offset.X, offset.Y, offset.X + area.Width(), offset.Y + area.Height()};
    if (m_picture) {
        // The picture covers the window; what lies beyond it keeps the colour.
        painter.FillRect(target, m_colour);
        painter.DrawDib(target, m_picture->GetDib(), area);
        return;
    }
    painter.FillRect(target, m_plainWhite ? 0xFFFFFFu : m_colour);
}

void CFormBackground::Reset()
{
    std::lock_guard lock(m_lock);
    m_colour = 0xFFFFFF;
    m_picture.reset();
    m_plainWhite = false;
    m_name.clear();
}
