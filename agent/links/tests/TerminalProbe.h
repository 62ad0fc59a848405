// Test fixture helper: binds the agent to the stand-in terminal library
// (VekTerminalProbe) for the test's life and reaches its control exports.
// The test keeps its own handle, so the stand-in's counters survive the
// binding's unbinds.
#pragma once

#include "links/TerminalLibrary.h"
#include "platform/Library.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

class TerminalProbe {
public:
    TerminalProbe()
    {
        auto loaded = Platform::Library::Load(L"VekTerminalProbe.dll");
        EXPECT_TRUE(loaded.Ok()) << Platform::Library::GetLastLoadError();
        if (loaded.Ok())
            m_library = std::move(loaded.Value());
        SetLinkLiteHeader("");
        VekAgent::SetTerminalLibraryName(L"VekTerminalProbe.dll");
    }
    ~TerminalProbe() { VekAgent::SetTerminalLibraryName(L"VekTerminal.dll"); }
    TerminalProbe(const TerminalProbe&) = delete;
    TerminalProbe& operator=(const TerminalProbe&) = delete;

    void SetLinkLiteHeader(const char* header)
    {
        Call<void (*)(const char*)>("ProbeSetLinkLiteHeader")(header);
    }
    void SetOSVersion(const wchar_t* text) { Call<void (*)(const wchar_t*)>("ProbeSetOSVersion")(text); }
    int LinkLiteHeaderCalls() { return Call<int (*)()>("ProbeLinkLiteHeaderCalls")(); }

private:
    template <typename Function> Function Call(const char* name)
    {
        auto function = m_library.GetFunction(name);
        if (!function.Ok())
            throw std::runtime_error(std::string("stand-in lacks ") + name);
        return reinterpret_cast<Function>(function.Value());
    }

    Platform::Library m_library;
};
