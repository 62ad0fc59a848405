// The result of a drawing-library call that can fail on outside input.
//
// Image decoders, font loading and file writes answer an Outcome: the value,
// or a sentence naming what was wrong ("bmp: width 70000 is over the limit of
// 8192"). Callers that only need success or failure test Ok(); callers that
// show or log the fault read GetError().
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace Gfx {

// Marks the error alternative so an Outcome<std::string> stays unambiguous.
struct Failure {
    std::string Message;
};

template <typename T>
class [[nodiscard]] Outcome {
public:
    Outcome(T value) : m_value(std::move(value)) {}
    Outcome(Failure failure) : m_value(std::move(failure)) {}
    [[nodiscard]] bool Ok() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return Ok(); }
    // Empty on success.
    [[nodiscard]] const std::string& GetError() const
    {
        static const std::string kNone;
        return Ok() ? kNone : std::get<Failure>(m_value).Message;
    }
    [[nodiscard]] T& Value() { return std::get<T>(m_value); }
    [[nodiscard]] const T& Value() const { return std::get<T>(m_value); }
    [[nodiscard]] T* operator->() { return &Value(); }
    [[nodiscard]] const T* operator->() const { return &Value(); }
    [[nodiscard]] T& operator*() { return Value(); }

private:
    std::variant<T, Failure> m_value;
};

// Success without a value.
struct Done {
};
using Status = Outcome<Done>;

} // namespace Gfx
