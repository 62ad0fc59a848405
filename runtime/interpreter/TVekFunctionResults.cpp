// The result writers of every instruction: variables 99 and 98 and numbers
// stored as text into numbered variables.
#include "interpreter/TVekFunction.h"

#include "interpreter/FormatNumber.h"
#include "interpreter/TVekInterpreter.h"

#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>

void TVekFunction::SetError(const char* message)
{
    SetErrorResult(*m_variables, message);
}

void TVekFunction::SetErrorResult(TVekVariableTable& variables, const char* message)
{
    variables.SetValue(99, "1");
    if (message != nullptr) {
        const unsigned codePage = GetScriptCodePage();
        variables.GetVariable(98)->SetText(Platform::AnsiToWide(message, codePage), codePage);
    }
}

void TVekFunction::SetVarText(uint32_t n, const char* text)
{
    m_variables->GetVariable(n)->Set(text, static_cast<uint32_t>(std::strlen(text)));
}

void TVekFunction::SetVarInt(uint32_t n, int32_t value)
{
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%06d", value);
    m_variables->GetVariable(n)->Set(text, static_cast<uint32_t>(length));
}

void TVekFunction::SetVarLong(uint32_t n, int32_t value)
{
    SetVarInt(n, value); // a long of the terminal is 32 bits
}

void TVekFunction::SetVarNumber(uint32_t n, double value)
{
    char text[kFormatNumberSize];
    (void)FormatNumber(text, value, 'B', 'N', -1, 5); // the overflow form is the value then
    SetVarText(n, text);
}

void TVekFunction::SetVarString(uint32_t n, std::wstring_view text)
{
    m_variables->GetVariable(n)->SetText(text, GetScriptCodePage());
}
