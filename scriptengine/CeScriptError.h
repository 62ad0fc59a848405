// The error object of a script engine object: the description, line and
// column of the last script error and its number (1 after an error, 0 after
// a reset). Its members are also reached by name.
//
// Made by CeScriptEngine, which keeps one for its life and fills it from the
// language engine's reports; used on that object's thread. Counted
// references: the last Release frees it.
#pragma once

#include "scriptengine/ICeScriptEngine.h"

#include <atomic>

namespace CeScript {

class CeScriptError final : public ICeScriptError {
public:
    CeScriptError();

    // Empty description, number 0, line 0, column 0.
    void Reset();
    // Number 1 with the error's description and position.
    void Record(std::wstring description, int32_t line, int32_t column);

    HResult QueryInterface(const Guid& interfaceId, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HResult GetIdOfName(std::wstring_view name, int32_t& dispatchId) override;
    HResult Invoke(int32_t dispatchId, uint16_t flags, std::vector<Platform::Com::Variant>& arguments,
        Platform::Com::Variant* result) override;

    HResult GetColumn(int32_t* column) override;
    HResult GetDescription(std::wstring* description) override;
    HResult GetLine(int32_t* line) override;
    HResult GetNumber(int32_t* number) override;

private:
    ~CeScriptError();

    std::atomic<uint32_t> m_references{1};
    std::wstring m_description;
    int32_t m_number = 0;
    int32_t m_line = 0;
    int32_t m_column = 0;
};

} // namespace CeScript
