// A console reporter that also keeps each run's items per second by
// benchmark name, so a benchmark can print its ratios to a peer after the
// table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto rate = run.counters.find("items_per_second");
            if (!run.error_occurred && rate != run.counters.end())
                m_rates[run.benchmark_name()] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The rate of a run, or null when it did not run or failed.
    [[nodiscard]] const double* Find(const std::string& name) const
    {
        auto found = m_rates.find(name);
        return found == m_rates.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, double> m_rates;
};
