// The family's factory, its shared accessors and the smaller members: VMV,
// VLN, VIN, VDL, VSS, VEX, VEV and VCP.
#include "interpreter/TVekFctVariable.h"

#include "interpreter/CExpressionError.h"
#include "interpreter/CExpressionParser.h"
#include "interpreter/TVekBoundVariable.h"
#include "interpreter/TVekExpression.h"
#include "interpreter/TVekStatementArgs.h"
#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekToken.h"
#include "interpreter/TVekTokenList.h"

#include "foundation/NumberText.h"
#include "foundation/TBuffer.h"
#include "foundation/TException.h"
#include "foundation/TVekUserVar.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <vector>

namespace {

constexpr uint16_t Code(char second, char third)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(second) << 8) | static_cast<uint8_t>(third));
}

template <typename T>
TVekFunction* Make(void* place, TVekTokenList& tokens, TVekVariableTable& variables, const TVekFamilyArguments&)
{
    return TVekFunction::MakeAt<T>(place, tokens, variables);
}

} // namespace

TVekFunction* CreateVariableFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables)
{
    const TVekInstructionMaker maker = DescribeVariableInstruction(code).Maker;
    return maker != nullptr ? maker(nullptr, tokens, variables, TVekFamilyArguments{}) : nullptr;
}

// --- Shared accessors ----------------------------------------------------------

void TVekFctVariable::ThrowMissing()
{
    throw TException();
}

std::string_view TVekFctVariable::ArgOrEmpty(uint32_t i) const
{
    const TVekToken* arg = FindArg(i);
    return arg != nullptr ? arg->View() : std::string_view();
}

std::unique_ptr<TVekVariable> TVekFctVariable::Destination(uint32_t i) const
{
    std::unique_ptr<TVekVariable> variable = GetArgVariable(i, true);
    if (!variable)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    return variable;
}

// --- VMV ---------------------------------------------------------------------------

namespace {

// Writes argument i + 1 into the variable argument i names when that is no
// plain numbered variable; BadParam(i) when it names none. Kept out of
// RunMove, whose usual destinations need no variable object.
[[gnu::noinline]] void MoveThroughObject(const TVekStatementArgs& args, uint32_t i, TVekVariableTable& variables)
{
    const TVekArgView& name = args.Args[i];
    TVekArgVariable destination;
    if (!TVekFunction::FindViewVariable(variables, name.Text, name.Memo, true, destination))
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    destination.Set(args.Args[i + 1].Text);
}

void RunMove(const TVekStatementArgs& args, TVekVariableTable& variables)
{
    for (uint32_t i = 1; i + 1 < args.Count; i += 2) {
        // A plain numbered destination is written in its slot.
        const TVekArgView& name = args.Args[i];
        uint32_t number = 0;
        if (TMemStatic* slot = TVekFunction::FindViewSlot(variables, name.Text, name.Memo, true, number))
            variables.SetPlainValue(number, *slot, args.Args[i + 1].Text);
        else
            MoveThroughObject(args, i, variables);
    }
    variables.SetValue(99, "0");
}

// The number of a destination whose memo knows it for a plain numbered name;
// false when it does not know it (yet).
bool KnownNumber(const TVekArgView& name, uint32_t& number)
{
    const TVekTokenMemo* memo = name.Memo;
    if (memo == nullptr || memo->PlainNameState != TVekTokenMemo::kKnown)
        return false;
    number = memo->PlainNumber;
    return true;
}

// The usual end of a quick VMV or VEV: value into a variable of the user
// range without the general look-ups (SetUserValue), then the success in 99;
// false, nothing written, when the quick write does not take it.
[[gnu::always_inline]] inline bool StoreQuick(TVekVariableTable& variables, uint32_t number, std::string_view value)
{
    if (!variables.SetUserValue(number, value))
        return false;
    variables.SetValue(99, "0");
    return true;
}

// Every other move, kept out of DirectMove's usual path.
[[gnu::noinline]] void DirectMoveGeneral(const TVekStatementArgs& args, TVekVariableTable& variables)
{
    RunMove(args, variables);
}

void DirectMove(const TVekStatementArgs& args, const TVekDirectContext& context)
{
    // One short value into a variable of the user range, the usual move, as
    // RunMove writes it without its loop and look-ups.
    TVekVariableTable& variables = context.Variables;
    if (uint32_t number = 0; args.Count == 3 && KnownNumber(args.Args[1], number)
        && StoreQuick(variables, number, args.Args[2].Text)) [[likely]]
        return;
    DirectMoveGeneral(args, variables);
}

} // namespace

int32_t TVekFctVariableMove::Execute()
{
    const TVekTokenViews views(*m_tokens, m_count);
    RunMove(views.Get(), *m_variables);
    return 0;
}

// --- VLN ---------------------------------------------------------------------------

int32_t TVekFctVariableLength::Execute()
{
    std::unique_ptr<TVekVariable> destination = Destination(1);
    destination->SetUnsigned(static_cast<uint32_t>(Arg(2).size()), 5);
    return 0;
}

// --- VIN ---------------------------------------------------------------------------

int32_t TVekFctVariableInsert::Execute()
{
    std::unique_ptr<TVekVariable> destination = Destination(1);
    const std::string_view text = Arg(2);
    const std::string_view inserted = Arg(3);
    const uint32_t position = std::max<uint32_t>(GetArgUInt16Or(4, 1), 1);
    const size_t at = std::min<size_t>(position - 1, text.size());
    std::string result;
    result.reserve(text.size() + inserted.size());
    result.append(text.substr(0, at)).append(inserted).append(text.substr(at));
    destination->SetBytes(result);
    return 0;
}

// --- VDL ---------------------------------------------------------------------------

int32_t TVekFctVariableDelete::Execute()
{
    std::unique_ptr<TVekVariable> destination = Destination(1);
    std::string text(Arg(2));
    const uint32_t position = std::max<uint32_t>(GetArgUInt16Or(3, 1), 1);
    const uint32_t count = GetArgUInt16Or(4, 1);
    if (position - 1 < text.size())
        text.erase(position - 1, count); // a count past the end removes the rest
    destination->SetBytes(text);
    return 0;
}

// --- VSS ---------------------------------------------------------------------------

int32_t TVekFctVariableSubstring::Execute()
{
    SetSuccess();
    const std::string_view text = Arg(1);
    const int64_t length = static_cast<int64_t>(text.size());
    for (uint32_t i = 2; i + 2 < m_count; i += 3) {
        const int64_t start = GetArgUIntOr(i, 1);
        const int64_t size = GetArgUIntOr(i + 1, 0);
        std::unique_ptr<TVekVariable> variable = Destination(i + 2);
        // The beginning counts from the end for a start below 1; a negative
        // size ends the substring at the start.
        int64_t begin = start >= 1 ? start - 1 : length + start;
        int64_t count = size < 0 ? -size : size;
        if (size < 0)
            begin -= count;
        if (begin > length) {
            variable->Set(nullptr, 0);
            continue;
        }
        if (begin < 0) {
            count += begin; // the part before the text is lost
            begin = 0;
        }
        if (size == 0 || begin + count > length)
            count = length - begin;
        if (count < 0)
            count = 0;
        variable->SetBytes(text.substr(static_cast<size_t>(begin), static_cast<size_t>(count)));
    }
    return 0;
}

// --- VEX ---------------------------------------------------------------------------

int32_t TVekFctVariableExtract::Execute()
{
    const std::string_view text = Arg(1);
    const std::string_view separator = Arg(2);
    std::vector<std::string_view> fields;
    if (separator.empty()) {
        fields.push_back(text);
    } else {
        size_t from = 0;
        for (;;) {
            const size_t at = text.find(separator, from);
            if (at == std::string_view::npos) {
                fields.push_back(text.substr(from));
                break;
            }
            fields.push_back(text.substr(from, at - from));
            from = at + separator.size();
        }
    }

    std::vector<std::pair<uint32_t, std::unique_ptr<TVekVariable>>> beyond;
    for (uint32_t i = 3; i + 1 < m_count; i += 2) {
        const int32_t number = GetArgUIntOr(i, 0);
        std::unique_ptr<TVekVariable> variable = Destination(i + 1);
        if (number >= 1 && static_cast<size_t>(number) <= fields.size())
            variable->SetBytes(fields[static_cast<size_t>(number) - 1]);
        else if (number > 0)
            beyond.emplace_back(i + 1, std::move(variable));
    }
    SetSuccess();
    for (auto& entry : beyond) {
        SetError(nullptr);
        entry.second->Set("?", 1);
    }
    return 0;
}

// --- VEV ---------------------------------------------------------------------------

namespace {

void RunEvaluate(const TVekStatementArgs& args, TVekVariableTable& variables, CExpressionParser* parser)
{
    // A plain numbered destination is written in its slot.
    const TVekArgView& name = args.Args[1];
    uint32_t number = 0;
    TMemStatic* const slot = TVekFunction::FindViewSlot(variables, name.Text, name.Memo, true, number);
    TVekArgVariable destination;
    if (slot == nullptr && !TVekFunction::FindViewVariable(variables, name.Text, name.Memo, true, destination))
        throw TXCeptInterpreterBadParam(1);
    const auto store = [&](std::string_view bytes) {
        if (slot != nullptr)
            variables.SetPlainValue(number, *slot, bytes);
        else
            destination->Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    const TVekArgView& expression = args.Args[2];
    const std::string_view text = expression.Text;
    ExpressionResult value;
    // A text of a program line met before goes through the line's compiled
    // expression (its references' values bound into it).
    TVekTokenMemo* memo = expression.FillMemo != nullptr ? expression.FillMemo : expression.Memo;
    try {
        if (parser == nullptr
            || !(memo != nullptr ? parser->Evaluate(text, value, *memo, expression.Values)
                                 : parser->Evaluate(text, value))) {
            store("?");
            TVekFunction::SetErrorResult(variables, nullptr);
            return;
        }
    } catch (const CExpressionError& e) {
        TVekFunction::SetErrorResult(variables, e.GetMessage());
        store("?");
        return;
    } // variables may throw the TException family
    store(value.GetText());
    variables.SetValue(99, "0");
}

void DirectEvaluate(const TVekStatementArgs& args, const TVekDirectContext& context)
{
    // A line's sum of whole numbers into a variable of the user range, the
    // usual evaluation: the value RunEvaluate would store, worked out and
    // written without its look-ups. Either step may decline, having changed
    // nothing; RunEvaluate then does it all.
    if (uint32_t number = 0; args.Count >= 3 && context.Parser != nullptr && KnownNumber(args.Args[1], number)) {
        const TVekArgView& expression = args.Args[2];
        const TVekTokenMemo* memo = expression.FillMemo != nullptr ? expression.FillMemo : expression.Memo;
        char text[kExpressionNumberBytes];
        uint32_t length = 0;
        if (memo != nullptr && context.Parser->EvaluateWhole(expression.Text, *memo, expression.Values, text, length)
            && StoreQuick(context.Variables, number, std::string_view(text, length)))
            return;
    }
    RunEvaluate(args, context.Variables, context.Parser);
}

} // namespace

int32_t TVekFctVariableEvaluate::Execute()
{
    const TVekTokenViews views(*m_tokens, m_count);
    RunEvaluate(views.Get(), *m_variables, GetScriptExpressionParser());
    return 0;
}


// --- Bound VMV and VEV --------------------------------------------------------------

namespace {

// The usual end of a bound VMV or VEV: value into its destination as the
// quick write or the destination's variable object writes it, then the
// success in 99; false, nothing written, when the bound write does not take
// it.
template <bool kMayBeLocal = true>
bool StoreBound(TVekVariableTable& variables, TVekBoundVariable destination, std::string_view value)
{
    if (!kMayBeLocal || !destination.Local) [[likely]]
        return StoreQuick(variables, destination.Number, value);
    if (!destination.Store(variables, value))
        return false;
    variables.SetValue(99, "0");
    return true;
}

// "VMV|name|value": one constant or one variable's value into a variable of
// the user range or a local one, as DirectMove's usual move writes it.
struct BoundMove {
    std::string_view Constant; // without FromVariable
    TVekBoundVariable Destination;
    TVekBoundVariable Source; // with FromVariable
    bool FromVariable;
};

// kLocals: the destination or the source is a local variable.
template <bool kLocals>
uint32_t RunBoundMove(const TVekBoundState& state, const TVekDirectContext& context, uint32_t line)
{
    const BoundMove& move = state.As<BoundMove>();
    std::string_view value = move.Constant;
    if (move.FromVariable) {
        std::span<const uint8_t> held;
        if (!move.Source.Peek<kLocals>(context.Variables, held))
            return kBoundRefused;
        value = std::string_view(reinterpret_cast<const char*>(held.data()), held.size());
    }
    return StoreBound<kLocals>(context.Variables, move.Destination, value) ? line + 1 : kBoundRefused;
}

// "VMV|name|text": a text of literal bytes and variables' values, as the
// line's fill joins them, into a variable of the user range or a local one.
// A text longer than a quick write takes is refused.
struct BoundMoveFilled {
    const TVekBindPiece* Pieces; // the line's, kept as long as it
    uint32_t Count;
    TVekBoundVariable Destination;
};

uint32_t RunBoundMoveFilled(const TVekBoundState& state, const TVekDirectContext& context, uint32_t line)
{
    const BoundMoveFilled& move = state.As<BoundMoveFilled>();
    constexpr uint32_t kRoom = TVekSharedValues::kLockFreeBytes;
    char text[kRoom];
    uint32_t used = 0;
    for (uint32_t i = 0; i < move.Count; ++i) {
        const TVekBindPiece& piece = move.Pieces[i];
        if (piece.Literal.size() > kRoom - used)
            return kBoundRefused;
        std::memcpy(text + used, piece.Literal.data(), piece.Literal.size());
        used += static_cast<uint32_t>(piece.Literal.size());
        if (!piece.Reference)
            continue;
        std::span<const uint8_t> held;
        if (!TVekBoundVariable::FromReference(piece).Peek(context.Variables, held) || held.size() > kRoom - used)
            return kBoundRefused;
        if (!held.empty())
            std::memcpy(text + used, held.data(), held.size());
        used += static_cast<uint32_t>(held.size());
    }
    return StoreBound(context.Variables, move.Destination, std::string_view(text, used)) ? line + 1 : kBoundRefused;
}

TVekBoundRunner BindMove(const TVekBindLine& line, TVekBoundState& state)
{
    BoundMove move{};
    if (line.Count != 3 || !TVekBoundVariable::FromName(line.Tokens[1], move.Destination))
        return nullptr;
    const TVekBindToken& value = line.Tokens[2];
    if (value.Shape == TVekBindToken::Form::Filled) {
        state.As<BoundMoveFilled>() = {value.Pieces.data(), static_cast<uint32_t>(value.Pieces.size()), move.Destination};
        return &RunBoundMoveFilled;
    }
    if (value.Shape == TVekBindToken::Form::Reference) {
        move.FromVariable = true;
        move.Source = TVekBoundVariable::FromReference(value);
    } else if (value.Shape == TVekBindToken::Form::Constant) {
        move.Constant = value.Text;
    } else {
        return nullptr;
    }
    state.As<BoundMove>() = move;
    const bool locals = move.Destination.Local || (move.FromVariable && move.Source.Local);
    return locals ? &RunBoundMove<true> : &RunBoundMove<false>;
}

// "VEV|name|expression" of up to kBoundValues variables' values: the values
// read as EvaluateWhole reads them and evaluated by the line's compiled
// expression, as DirectEvaluate's usual run does; the expression's other
// bytes are the template's, which the compiled expression was made from. A
// line of a viewable template is far shorter than an expression may be.
constexpr uint32_t kBoundValues = CExpressionParser::kMaxWholeValues;

struct BoundEvaluate {
    const TVekTokenMemo* Memo; // the expression token's
    TVekBoundVariable Destination;
    uint16_t Count; // of references
    TVekBoundVariable Values[kBoundValues];
};

// The values of the line's variables copied aside, then evaluated by the
// line's compiled expression as RunEvaluate evaluates the filled text (which
// holds the same bytes) and stored as it stores them, errors included; the
// line is refused, nothing evaluated, when a value does not bind into the
// compiled expression, the values take more than kBoundTextBytes or the
// destination is a local one not made yet.
constexpr uint32_t kBoundTextBytes = 512;

[[gnu::noinline]] uint32_t RunBoundEvaluateText(
    const BoundEvaluate& evaluate, const TVekDirectContext& context, uint32_t line)
{
    TVekVariableTable& variables = context.Variables;
    char bytes[kBoundTextBytes];
    std::string_view values[kBoundValues];
    uint32_t used = 0;
    for (uint32_t i = 0; i < evaluate.Count; ++i) {
        std::span<const uint8_t> held;
        if (!evaluate.Values[i].Peek(variables, held) || held.size() > kBoundTextBytes - used)
            return kBoundRefused;
        if (!held.empty())
            std::memcpy(bytes + used, held.data(), held.size());
        values[i] = std::string_view(bytes + used, held.size());
        used += static_cast<uint32_t>(held.size());
    }
    const TVekBoundVariable destination = evaluate.Destination;
    TMemStatic* block = destination.Local ? variables.PeekLocalBlock(destination.Number)
                                          : variables.FindUserSlot(destination.Number);
    if (block == nullptr)
        return kBoundRefused;
    const auto store = [&](std::string_view text) {
        if (destination.Local)
            TVekUserVar(destination.Number, block).Set(text.data(), static_cast<uint32_t>(text.size()));
        else
            variables.SetPlainValue(destination.Number, *block, text);
    };
    ExpressionResult value;
    try {
        if (!context.Parser->EvaluateLineValues(*evaluate.Memo, std::span(values, evaluate.Count), value))
            return kBoundRefused;
    } catch (const CExpressionError& e) {
        TVekFunction::SetErrorResult(variables, e.GetMessage());
        store("?");
        return line + 1;
    }
    store(value.GetText());
    variables.SetValue(99, "0");
    return line + 1;
}

// kLocals: some of its variables are local ones.
template <bool kLocals>
uint32_t RunBoundEvaluate(const TVekBoundState& state, const TVekDirectContext& context, uint32_t line)
{
    const BoundEvaluate& evaluate = state.As<BoundEvaluate>();
    if (context.Parser == nullptr)
        return kBoundRefused;
    char number[kExpressionNumberBytes];
    uint32_t length = 0;
    // The values in the first registers (none for a constant expression).
    int64_t registers[CExpressionParser::kWholeRegisters];
    for (uint32_t i = 0; i < evaluate.Count; ++i) {
        const TMemStatic* block = evaluate.Values[i].Block<kLocals>(context.Variables);
        std::span<const uint8_t> held;
        if (block == nullptr || !ViewValueBlock(*block, held))
            return kBoundRefused;
        // Up to 8 digits a word at a time (a value block holds 8 bytes).
        const auto size = static_cast<uint32_t>(held.size());
        if (uint32_t shortValue = 0; size - 1 < 8 && block->GetSize() >= kVekValueLengthBytes + 8) {
            if (!ReadShortDigitsWord(LoadValueWords(held.data()), size, shortValue)) [[unlikely]]
                return RunBoundEvaluateText(evaluate, context, line);
            registers[i] = shortValue;
        } else if (!CExpressionParser::ReadWholeValue(held.data(), size, registers[i])) [[unlikely]] {
            return RunBoundEvaluateText(evaluate, context, line);
        }
    }
    if (!context.Parser->EvaluateWholeValues(*evaluate.Memo, registers, evaluate.Count, number, length))
        return RunBoundEvaluateText(evaluate, context, line);
    return StoreBound<kLocals>(context.Variables, evaluate.Destination, std::string_view(number, length))
        ? line + 1
        : kBoundRefused;
}

TVekBoundRunner BindEvaluate(const TVekBindLine& line, TVekBoundState& state)
{
    BoundEvaluate evaluate{};
    if (line.Count != 3 || !TVekBoundVariable::FromName(line.Tokens[1], evaluate.Destination))
        return nullptr;
    const TVekBindToken& expression = line.Tokens[2];
    evaluate.Memo = expression.Memo;
    switch (expression.Shape) {
    case TVekBindToken::Form::Constant:
        break;
    case TVekBindToken::Form::Reference:
        evaluate.Count = 1;
        evaluate.Values[0] = TVekBoundVariable::FromReference(expression);
        break;
    case TVekBindToken::Form::Filled:
        for (const TVekBindPiece& piece : expression.Pieces) {
            if (!piece.Reference)
                continue;
            if (evaluate.Count == kBoundValues)
                return nullptr;
            evaluate.Values[evaluate.Count++] = TVekBoundVariable::FromReference(piece);
        }
        if (evaluate.Count == 0)
            return nullptr; // escapes alone: its text is in pieces
        break;
    }
    if (evaluate.Memo == nullptr)
        return nullptr;
    state.As<BoundEvaluate>() = evaluate;
    bool locals = evaluate.Destination.Local;
    for (uint32_t i = 0; i < evaluate.Count; ++i)
        locals = locals || evaluate.Values[i].Local;
    return locals ? &RunBoundEvaluate<true> : &RunBoundEvaluate<false>;
}

} // namespace

namespace {

// The descriptor of an instruction class: its maker and the count its class
// declares; every instruction of the family works on values in memory.
template <typename T>
constexpr TVekInstructionDescriptor Describe(TVekDirectRunner direct = nullptr, TVekLineBinder binder = nullptr)
{
    return {&Make<T>, kTraitQuick, direct, binder, T::kArgCount};
}

} // namespace

TVekInstructionDescriptor DescribeVariableInstruction(uint16_t code)
{
    switch (code) {
    case Code('C', 'P'): return Describe<TVekFctVariableChangeCodePage>();
    case Code('D', 'L'): return Describe<TVekFctVariableDelete>();
    case Code('E', 'V'): return Describe<TVekFctVariableEvaluate>(&DirectEvaluate, &BindEvaluate);
    case Code('E', 'X'): return Describe<TVekFctVariableExtract>();
    case Code('F', 'M'): return Describe<TVekFctVariableFormatV3>();
    case Code('I', 'N'): return Describe<TVekFctVariableInsert>();
    case Code('I', 'S'): return Describe<TVekFctVariableInString>();
    case Code('L', 'N'): return Describe<TVekFctVariableLength>();
    case Code('M', 'V'): return Describe<TVekFctVariableMove>(&DirectMove, &BindMove);
    case Code('P', 'S'): return Describe<TVekFctVariableParseString>();
    case Code('R', 'P'): return Describe<TVekFctVariableReplace>();
    case Code('S', 'S'): return Describe<TVekFctVariableSubstring>();
    default: return {};
    }
}

// --- VCP ---------------------------------------------------------------------------

int32_t TVekFctVariableChangeCodePage::Execute()
{
    std::unique_ptr<TVekVariable> destination = GetArgVariable(1, false); // the system range too
    if (!destination)
        throw TXCeptInterpreterBadParam(1);
    const std::string_view text = Arg(2);
    if (text.empty()) {
        destination->Set(nullptr, 0);
        SetSuccess();
        return 0;
    }
    SetError(nullptr);
    const unsigned own = GetScriptCodePage();
    const unsigned target = GetArgUInt16Or(3, own);
    const unsigned source = GetArgUInt16Or(4, own);
    Platform::Result<std::wstring> wide = Platform::CodePageToWide(text, source);
    if (!wide)
        return 0;
    Platform::Result<std::string> converted = Platform::WideToCodePage(*wide, target);
    if (!converted)
        return 0;
    // All of the converted bytes: a conversion into a wider code page keeps
    // every character instead of being cut at the source's length.
    destination->SetBytes(*converted);
    SetSuccess();
    return 0;
}
