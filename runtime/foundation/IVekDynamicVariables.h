// The maker of dynamic variables: the numbers of the system range whose value
// the runtime computes when asked (time, terminal identity, connection state
// ...). The variable table asks it first for every number it might own.
//
// Implemented by the interpreter's dynamic-variable factory; called on the
// thread that looks the variable up. Not for numbered storage: a number it
// does not own is answered with none and the table keeps that value itself.
#pragma once

#include <cstdint>
#include <memory>

class TVekVariable;

class IVekDynamicVariables {
public:
    // The highest number that can have a dynamic class; the table asks only
    // for numbers from 1 up to it.
    static constexpr uint32_t kLastDynamicNumber = 85;

    virtual ~IVekDynamicVariables() = default;

    // A new variable of the class of number, or none when number has no
    // dynamic class. May throw the TException family like any variable.
    [[nodiscard]] virtual std::unique_ptr<TVekVariable> CreateDynamicVariable(uint32_t number) = 0;
};
