// The signature capture of the ink-input instruction (II): a blocking screen
// object of kind 10 over its signature box (CVekSignature). Enter typed
// while the box has the focus takes the signature: as a printer image text
// into the result variable (when there is one), into the file (when one is
// named, as a text or a bitmap file), and the script goes on. Once taken,
// further confirmations are ignored and the box takes no more ink.
//
// User-interface thread, owned by its screen; the variable is written from
// there while the script waits.
#pragma once

#include "display/TVekScrBlockObject.h"

#include "screen/CVekSignature.h"

#include "platform/ui/gfx/PrinterImageText.h"

#include <optional>
#include <string>

class TVekScrObjOldSign : public TVekScrBlockObject {
public:
    static constexpr int32_t kKindSignature = 10;

    // variable: the result variable's name (empty: none), with the kind of
    // text it receives; file: a full terminal path (empty: none), with the
    // kind it is saved as.
    TVekScrObjOldSign(TVekScreen& owner, int32_t x, int32_t y, TVekVariableTable& variables, std::string variable,
        Gfx::PrinterImageKind textKind, std::wstring file, Gfx::PrinterImageKind fileKind);
    ~TVekScrObjOldSign() override;

    [[nodiscard]] CVekSignature& GetControl() { return m_control; }

    void SetFocus() override;
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    void Show(bool shown) override;
    // Disables the box first, so that no further strokes are taken.
    void BeginInput() override;

protected:
    void DescribeState(Ui::DumpWriter& writer) const override;

private:
    void TakeSignature();

    TVekVariableTable* m_variables;
    std::string m_variable;
    Gfx::PrinterImageKind m_textKind;
    std::wstring m_file;
    Gfx::PrinterImageKind m_fileKind;
    CVekSignature m_control; // last, so its window goes first
};
