// CVekInputCash: an amount typed into two fields, the integer part
// (right-aligned, at most its digit count) and the decimal part, with the
// separator drawn between them. "," or "." in the integer part moves to the
// decimals, Backspace in empty decimals back to the integer part (taking its
// last digit), a digit that fills the integer part moves on; Enter tells the
// owner 0x700. Without integer digits "0" and the separator stand before
// the decimals.
//
// The amount is right-aligned in its rectangle. Owned by its screen object;
// user-interface thread.
#pragma once

#include "screen/CVekControlStyle.h"
#include "screen/IVekControlOwner.h"

#include "platform/ui/Window.h"
#include "platform/ui/controls/Edit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CVekInputCash;

class CVekInputCashEdit : public Ui::Edit {
public:
    CVekInputCashEdit(CVekInputCash& owner, bool integerPart) : m_owner(&owner), m_integerPart(integerPart) {}
    ~CVekInputCashEdit() override;

protected:
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    CVekInputCash* m_owner;
    bool m_integerPart;
};

class CVekInputCash : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekInputCash";
    static constexpr uint32_t kNotifyEnter = 0x700;
    static constexpr uint32_t kIntegerId = 1;
    static constexpr uint32_t kDecimalId = 2;

    explicit CVekInputCash(IVekControlOwner* owner);
    ~CVekInputCash() override;

    bool Create(bool enabled, const Gfx::Rect& rect, const CVekInputStyleRef& style, int32_t integerDigits,
        int32_t decimalDigits, Ui::WindowHandle parent, uint32_t id, std::wstring separator);

    // The integer text ("0" without an integer part), then the separator and
    // the decimals when there are decimals; "0" for nothing at all.
    [[nodiscard]] std::wstring GetAmountText() const;
    // Takes "123.45" (trimmed, "," too): false, nothing changed, when a part
    // is not digits or the integer part is too long; the decimals are cut.
    bool SetAmountText(std::wstring_view text);
    // Disables both parts and the control; the focus goes to the parent.
    void Finish();
    // Selects the whole first part and gives it the focus.
    void SelectFirstPart();
    [[nodiscard]] Ui::Edit* GetIntegerEdit() { return m_integer.get(); }
    [[nodiscard]] Ui::Edit* GetDecimalEdit() { return m_decimal.get(); }

protected:
    bool OnEraseBackground(Gfx::Painter& painter) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnSetFocus(Ui::WindowHandle previous) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    friend class CVekInputCashEdit;
    // After a character went into (or past) a part: the moves between parts.
    void Route(bool integerPart, wchar_t character);
    [[nodiscard]] Ui::Edit* FocusedPart();

    IVekControlOwner* m_owner;
    CVekControlStyle m_style;
    std::unique_ptr<CVekInputCashEdit> m_integer; // none without integer digits
    std::unique_ptr<CVekInputCashEdit> m_decimal; // none without decimals
    int32_t m_integerDigits = 0;
    int32_t m_decimalDigits = 0;
    std::wstring m_separator;
    Gfx::Rect m_separatorRect;
};
