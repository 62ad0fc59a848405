// The base of every display instruction (mnemonics "D.."): the family's
// argument-count rules (one table, by code), its one Execute (Display), and
// the evaluators that turn script arguments into screen positions, sizes,
// attribute flags and tap actions.
//
// Positions: an argument of one or two characters counts text columns or
// lines of the text grid ("5" is column 5), one of three or more characters
// counts pixels from 1 ("005" is pixel 4); 0 is pixel 0 without origin or
// scale; an absent argument is the script's origin. Positions and sizes are
// scaled by the main window's factors; positions are then moved by the
// script's origin.
//
// Built on the interpreter thread by CreateDisplayFunction with the screen
// that was current then; run there or, when RunsOnUserInterfaceThread, on the
// user-interface thread while the interpreter waits in its send.
#pragma once

#include "interpreter/TVekFunction.h"
#include "screen/CVekBitmap.h"
#include "screen/CVekStyles.h"
#include "screen/ColorText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CVekFileLogicalCompare;
class TVekScreen;
struct TVekDisplayContext;

// What a tap on a screen object does: nothing, deliver key names, or branch
// the script to a label.
struct TapAction {
    enum class Kind : int32_t { None = 0, Keys = 1, Branch = 2 };
    Kind ActionKind = Kind::None;
    std::string Text; // the key names or the label; empty for None

    bool operator==(const TapAction&) const = default;
};

// The tap action an argument text gives: fields split at ";"; a first field
// "_B" makes the second the action; a first field beginning "_K" keeps the
// whole text; then at least 3 characters beginning "_G" branch to the rest,
// beginning "_K" deliver the rest as keys; anything else is no action.
[[nodiscard]] TapAction ParseTapAction(std::string_view argument);

// The argument-count rule of a display code (n counts the mnemonic): true
// when n tokens are accepted. Codes outside the family accept nothing.
[[nodiscard]] bool AcceptsDisplayArgumentCount(uint16_t code, uint32_t n);

class TVekFctDisplayV3 : public TVekFunction {
public:
    TVekFctDisplayV3(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables, TVekDisplayContext& display);

    [[nodiscard]] uint16_t GetCode() const { return m_code; }
    [[nodiscard]] TVekScreen& GetScreen() const { return *m_screen; }
    [[nodiscard]] TVekDisplayContext& GetDisplayContext() const { return *m_display; }

    // --- Evaluators (argument i, present when i is below the token count) ---
    // Pixels of the real screen; TXCeptInterpreterBadParam(i) when the
    // argument is not a number below 65536.
    [[nodiscard]] int32_t EvalX(uint32_t i) const;
    [[nodiscard]] int32_t EvalY(uint32_t i) const;
    [[nodiscard]] int32_t EvalWidth(uint32_t i) const;
    [[nodiscard]] int32_t EvalHeight(uint32_t i) const;
    // Bits 0 and 1 of the argument; 1 when absent or empty.
    [[nodiscard]] bool EvalShowFlag(uint32_t i) const;
    [[nodiscard]] bool EvalEnableFlag(uint32_t i) const;
    [[nodiscard]] TapAction EvalTapAction(uint32_t i) const;
    // The placement most screen objects take: line (1), column (2), height
    // (3), width (4) and the show and enable bits (5), read in that order.
    struct Placement {
        int32_t X, Y, Height, Width;
        bool Show, Enable;
    };
    [[nodiscard]] Placement EvalPlacement() const;
    // At least 8 tokens and token 7 begins with "_B".
    [[nodiscard]] bool HasBMarker() const;
    // Arguments first, first + 1 and first + 2 as the field, value and
    // operator of a record filter's condition, added to filter: 0 when added,
    // -1 when the statement ends before them, otherwise the number of the
    // argument the filter refused.
    [[nodiscard]] int32_t LoadFilterCondition(uint32_t first, CVekFileLogicalCompare& filter) const;

    // A text-style argument: digits only name a style of the text table (a
    // number without record, an empty argument too, gives the default);
    // anything else is an inline description (its first character
    // dropped), parsed into temporary, which then holds the style;
    // TXCeptInterpreterBadParam(i) when it is refused.
    [[nodiscard]] const CVekStyles::CTextStyle& EvalTextStyle(uint32_t i,
        std::unique_ptr<CVekStyles::CTextStyle>& temporary) const;
    // The picture source argument i names (display/PictureSource.h: an
    // inline printer text, a resource "#n", a file or a frame of one); none
    // when absent or empty; TXCeptInterpreterBadParam(i) when it does not
    // load; TException for bad frame fields.
    [[nodiscard]] std::unique_ptr<CVekBitmap> EvalPicture(uint32_t i) const;
    // Loads the picture file a script names (a terminal path, aliases of the
    // running interpreter resolved) into picture; false, content kept, when
    // it does not load.
    static bool LoadPictureFile(std::wstring_view name, CVekBitmap& picture);
    // Bytes in wide text with a style's code page (-1: the script's).
    [[nodiscard]] static std::wstring MultiByteToCString(std::string_view bytes, int32_t codePage);

    // The argument's text (empty when absent).
    [[nodiscard]] std::string_view ArgText(uint32_t i) const { return GetArgBytes(i); }
    [[nodiscard]] bool HasArg(uint32_t i) const { return i < m_count; }

protected:
    void CheckParams() override;
    int32_t Execute() override { return Display(); }
    // The instruction's own work.
    virtual int32_t Display() = 0;

private:
    [[nodiscard]] int32_t EvalPosition(uint32_t i, bool vertical) const;
    [[nodiscard]] int32_t EvalSize(uint32_t i, bool vertical) const;
    [[nodiscard]] uint32_t EvalAttributes(uint32_t i) const;

    uint16_t m_code;
    TVekDisplayContext* m_display;
    TVekScreen* m_screen;
};
