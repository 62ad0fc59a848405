// A failure that the agent reported for a host session: its status word and
// the status text (empty when the code has none). Handed to the caller, who
// owns it; made only by CVekAgentCtrl.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

class VekAgentError {
public:
    VekAgentError(int32_t code, std::wstring text, bool hasText)
        : m_code(code), m_text(std::move(text)), m_hasText(hasText) {}

    [[nodiscard]] int32_t GetCode() const { return m_code; }
    [[nodiscard]] const std::wstring& GetText() const { return m_text; }
    // False for a code that the status table does not name.
    [[nodiscard]] bool HasText() const { return m_hasText; }

private:
    int32_t m_code;
    std::wstring m_text;
    bool m_hasText;
};
