// Timed jobs of the agent, each made from one line in the style of a crontab
// entry: minute, hour, day of month, month, day of week and a command line,
// separated by tabs.
//
// The thread body does no work: the agent's start-up never makes a TCron, and
// an owner that does drives it itself, once a minute, with RunDueJobs (or
// with Matches and ExecuteLine of its own). Commands run against the agent's
// operation interface:
//   CNO|host|XX|data   connect, then send command XX with the rest of the line
//   CNC|host           connect
//   CND|host           disconnect
// A missing host is "Default"; any other line does nothing and succeeds.
//
// Owned by the thread that made it (jobs are added and run there); the owner
// destroys it, which frees the jobs.
#pragma once

#include "core/TList.h"
#include "core/TThread.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

class IVekAgent;

class TCron : public VekAgent::TThread {
public:
    // One job. Bit n of a set stands for the value n; a field's set is cleared
    // before its items are applied, and a field the line lacks stays empty, so
    // such a job is never due.
    class TJob {
    public:
        explicit TJob(std::wstring_view line);

        // Writes the time line "dd/mm/yyyy hh:mm:00" to the console output
        // and answers whether every field's bit of that time is set (day of
        // month and day of week both).
        bool Matches(const std::tm& localTime) const;

        [[nodiscard]] uint64_t GetMinutes() const { return m_minutes; }
        [[nodiscard]] uint32_t GetHours() const { return m_hours; }
        [[nodiscard]] uint32_t GetDays() const { return m_days; }
        [[nodiscard]] uint16_t GetMonths() const { return m_months; }
        [[nodiscard]] uint8_t GetWeekdays() const { return m_weekdays; }
        // Empty when the line had no sixth field.
        [[nodiscard]] const std::wstring& GetCommand() const { return m_command; }

    private:
        uint64_t m_minutes = 0; // bits 0-59
        uint32_t m_hours = 0;   // bits 0-23
        uint32_t m_days = 0;    // bits 1-31
        uint16_t m_months = 0;  // bits 1-12
        uint8_t m_weekdays = 0; // bits 0-7; 0 and 7 both Sunday, always set together
        std::wstring m_command;
    };

    explicit TCron(IVekAgent* agent);
    ~TCron() override;

    // Adds a job made from the line; the cron owns it.
    void AddJob(std::wstring_view line);
    [[nodiscard]] int32_t GetJobCount() const { return m_jobs.GetCount(); }

    // Runs the command of every job due at that minute, in the order the jobs
    // were added (commands as single-byte text); the number of jobs that ran.
    int32_t RunDueJobs(const std::tm& localTime);

    // Runs one command line; false only when the agent's operation answered
    // false (a CNO whose connect failed answers false too).
    bool ExecuteLine(std::string_view line);

protected:
    // Returns at once: the owner drives the jobs.
    void Run() override {}

private:
    IVekAgent* m_agent; // not owned
    VekAgent::TList<TJob*> m_jobs; // the jobs are deleted by the destructor
};
