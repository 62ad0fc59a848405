// A small data file for one test: a description of the file "\d.dat" in a
// fresh terminal root, the data file opened on it, and the file's exact bytes.
#pragma once

#include "foundation/OpenDataFile.h"
#include "foundation/TException.h"
#include "foundation/TFileDescription.h"
#include "foundation/TVekDatabase.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VekTest {

class DataFileFixture : public TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        m_description = std::make_unique<TFileDescription>(L"d", '|', "\r\n");
        m_description->SetFullPath(L"\\d.dat");
    }

    void TearDown() override
    {
        m_file.reset();
        m_description.reset();
        TemporaryTerminalRoot::TearDown();
    }

    // A fixed layout (widths) or, with no widths, a delimited one.
    TFileDescription& Describe(std::initializer_list<uint32_t> widths, char separator = '|',
        std::string_view terminator = "\r\n", uint32_t keyFields = 0)
    {
        TFileDescription& d = *m_description;
        d.SetFixedLayout(widths.size() > 0);
        EXPECT_TRUE(d.SetFieldCount(static_cast<uint32_t>(widths.size())));
        uint32_t field = 0;
        for (uint32_t width : widths)
            EXPECT_TRUE(d.SetFieldWidth(field++, width));
        d.SetSeparator(separator);
        d.SetTerminator(terminator);
        d.SetKeyFieldCount(keyFields);
        return d;
    }

    void SetField(uint32_t field, int32_t alignment, char fill)
    {
        TFileDescription::FieldSettings settings;
        settings.Alignment = alignment;
        settings.Fill = fill;
        ASSERT_TRUE(m_description->SetFieldSettings(field, settings));
    }

    TVekDatabase& Open(std::string_view content = {}, bool write = true)
    {
        if (write)
            MakeFile("d.dat", content);
        m_file = OpenDataFile(*m_description);
        EXPECT_NE(m_file, nullptr);
        return *m_file;
    }

    std::string Bytes() const { return ReadHost("d.dat"); }

    std::string Field(uint32_t field)
    {
        char buffer[600];
        const uint32_t got = m_file->ReadField(field, buffer, sizeof buffer);
        return std::string(buffer, got);
    }

    // Records of the current file, cut by the fixed record length.
    std::vector<std::string> Records() const
    {
        std::vector<std::string> records;
        const std::string bytes = Bytes();
        const uint32_t length = m_description->GetRecordLength();
        for (size_t at = 0; length > 0 && at + length <= bytes.size(); at += length)
            records.push_back(bytes.substr(at, length));
        return records;
    }

    std::unique_ptr<TFileDescription> m_description;
    std::unique_ptr<TVekDatabase> m_file;
};

} // namespace VekTest
