// A scenario that ends its process through exit() while its objects are
// still alive, run as a second process of the test program, so that a fault
// in what runs at exit (static destructors, library unload functions, threads
// still running) fails the test that started it instead of passing unseen.
//
// A test file registers its scenario at namespace scope; it becomes a test of
// its own only in the second process, which runs it alone:
//
//   const bool kDevices = VekTest::RegisterExitScenario("Devices", [] {
//       ...load, start...;
//       return 0; // the exit status; exit() runs with everything still alive
//   });
//   TEST(Exit, ...) { EXPECT_EQ(VekTest::RunExitScenario("Devices"), "exit status 0"); }
//
// The second process inherits the environment (terminal root, agent port,
// sanitizer options) and the standard output and error.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace VekTest {

inline constexpr const char* kExitScenarioVariable = "VEK_EXIT_SCENARIO";

// Registers scenario under name; in the second process started for that name
// it runs as test "ExitScenario.<name>" and then calls exit() with its result.
inline bool RegisterExitScenario(const char* name, std::function<int()> scenario)
{
    const char* wanted = std::getenv(kExitScenarioVariable);
    if (!wanted || std::strcmp(wanted, name) != 0)
        return false;

    class ScenarioTest : public ::testing::Test {
    public:
        explicit ScenarioTest(std::function<int()> body) : m_body(std::move(body)) {}
        void TestBody() override
        {
            const int status = m_body();
            std::fflush(nullptr);
            std::exit(status);
        }

    private:
        std::function<int()> m_body;
    };
    ::testing::RegisterTest("ExitScenario", name, nullptr, nullptr, __FILE__, __LINE__,
        [scenario = std::move(scenario)]() -> ::testing::Test* { return new ScenarioTest(scenario); });
    return true;
}

// Runs the test program again for the scenario of name and waits for it:
// "exit status N", "signal N" (a crash) or why it could not be started.
inline std::string RunExitScenario(const std::string& name)
{
    std::string scenarioVariable = std::string(kExitScenarioVariable) + "=" + name;
    std::vector<char*> environment{scenarioVariable.data()};
    for (char** variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, kExitScenarioVariable, std::strlen(kExitScenarioVariable)) != 0)
            environment.push_back(*variable);
    }
    environment.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=ExitScenario." + name;
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environment.data()) != 0)
        return "not started";
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return "not reaped";
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

} // namespace VekTest
