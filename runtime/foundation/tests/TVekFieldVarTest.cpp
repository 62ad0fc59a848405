/*
 * Checks that names made of a two-letter file name and a three-digit field number, such as CU001,
 * give variables that read and write one field of the current record of a data file under "\My
 * Documents". SetUp points the DEFAULT alias at that folder, builds the logical file table over
 * the aliases and hands it to the variable table, and TearDown undoes this in reverse order.
 * DefineFixed gives a file a fixed-width layout, and each test then builds a data file and reaches
 * its fields by name.
 */
#include "foundation/OpenDataFile.h"
#include "foundation/TException.h"
#include "foundation/TFileDescription.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "foundation/TVekFieldVar.h"
#include "foundation/TVekVariableTable.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Field variables of data files in "\My Documents" of a fresh terminal root.
class TVekFieldVarTest : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        m_aliases.SetAlias(L"DEFAULT", L"\\My Documents\\");
        m_files = std::make_unique<TLogicalFiles>(m_aliases);
        m_variables.SetLogicalFiles(m_files.get());
    }

    void TearDown() override
    {
        // The variable table is given a raw pointer to the logical files, so it is detached before
        // reset frees them.
        m_variables.SetLogicalFiles(nullptr);
        m_files.reset();
        TemporaryTerminalRoot::TearDown();
    }

    // A fixed layout of the given widths for file name.
    TFileDescription& DefineFixed(const wchar_t* name, std::initializer_list<uint32_t> widths)
    {
        TFileDescription& d = *m_files->Find(name, true);
        d.SetFixedLayout(true);
        EXPECT_TRUE(d.SetFieldCount(static_cast<uint32_t>(widths.size())));
        // Widths are set by 0-based field index, while field names count from 001.
        uint32_t field = 0;
        for (uint32_t width : widths)
            EXPECT_TRUE(d.SetFieldWidth(field++, width));
        return d;
    }

    TPathAliases m_aliases;
    std::unique_ptr<TLogicalFiles> m_files;
    TVekVariableTable m_variables;
};

TEST_F(TVekFieldVarTest, NamesGiveFieldsOnlyInsideTheLayout)
{
    DefineFixed(L"CU", {3, 5});
    struct Case {
        const char* Name;
        int Index; // -1: no variable
    };
    // With two fields, only 001 and 002 give variables; 000, anything past the field count and a
    // lowercase file letter give none.
    const Case cases[] = {
        {"CU001", 0},
        {"CU002", 1},
        {"CU003", -1}, // beyond the field count: refused, nothing addressed
        {"CU000", -1},
        {"CU1x2", -1}, // third character is no 0
        {"CU0-1", -1}, // a negative field number
        {"CU099", -1},
        {"CU01x", 0},  // read as atoi reads: 1
        {"Cu001", -1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TVekVariable> variable = m_variables.GetVariableByName(c.Name);
        if (c.Index < 0) {
            EXPECT_EQ(variable, nullptr) << c.Name;
            continue;
        }
        ASSERT_NE(variable, nullptr) << c.Name;
        // Each field variable has number 360, one past the last numbered slot, so it never stands
        // for a numbered variable.
        EXPECT_EQ(variable->GetNumber(), 360u);
        EXPECT_EQ(static_cast<TVekFieldVar&>(*variable).GetFieldIndex(), static_cast<uint32_t>(c.Index));
    }
    // An undefined (delimited) file takes fields up to 64.
    EXPECT_NE(m_variables.GetVariableByName("DL012"), nullptr);
    EXPECT_NE(m_variables.GetVariableByName("DL064"), nullptr);
    EXPECT_EQ(m_variables.GetVariableByName("DL065"), nullptr);
}

TEST_F(TVekFieldVarTest, FixedWidthFieldsAreWrittenPaddedAndReadWhole)
{
    TFileDescription& description = DefineFixed(L"CU", {3, 5});
    TFileDescription::FieldSettings right;
    // Right alignment with a '0' fill pads short writes on the left, so "42" is stored as "00042"
    // in the 5-wide field.
    right.Alignment = 1;
    right.Fill = '0';
    ASSERT_TRUE(description.SetFieldSettings(1, right));
    MakeFile("My Documents/CU.dat", "abc|12345\r\nxyz|00007\r\n");

    // Record 1 is the second line, "xyz|00007".
    description.SetCurrentRecord(1);
    std::unique_ptr<TVekVariable> second = m_variables.GetVariableByName("CU002");
    EXPECT_EQ(second->GetText(), "00007");
    second->SetBytes("42");
    EXPECT_EQ(m_variables.GetVariableByName("CU002")->GetText(), "00042");
    m_variables.GetVariableByName("CU001")->SetBytes("ABCDEFG"); // cut to the width
    // The variable is released and the files are closed so that the writes reach the host file
    // before its bytes are compared.
    second.reset();
    m_files->CloseAll();
    EXPECT_EQ(ReadHost("My Documents/CU.dat"), "abc|12345\r\nABC|00042\r\n");
}

TEST_F(TVekFieldVarTest, DelimitedFieldsAreTheirBytesInTheCurrentRecord)
{
    // In the second record the middle field is empty, and DL009 lies past its three fields, so
    // both read as "".
    MakeFile("My Documents/DL.dat", "one|two|three\r\nx||z\r\n");
    struct Case {
        uint32_t Record;
        const char* Name;
        const char* Value;
    };
    const Case cases[] = {
        {0, "DL001", "one"}, {0, "DL003", "three"}, {1, "DL002", ""}, {1, "DL003", "z"}, {1, "DL009", ""},
    };
    for (const Case& c : cases) {
        // Delimited records are reached through their position: move there
        // as the file instructions do.
        ASSERT_TRUE(OpenDataFile(*m_files->Find(L"DL", true))->GoToRecord(c.Record));
        std::unique_ptr<TVekVariable> variable = m_variables.GetVariableByName(c.Name);
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(variable->GetText(), c.Value) << c.Name << " of record " << c.Record;
    }
}

TEST_F(TVekFieldVarTest, AMissingRecordReadsNoStaleBytes)
{
    DefineFixed(L"CU", {4});
    MakeFile("My Documents/CU.dat", "");
    std::unique_ptr<TVekVariable> variable = m_variables.GetVariableByName("CU001");
    (void)variable->GetLength();
    const uint8_t* data = variable->GetData();
    EXPECT_EQ(variable->GetLength(), 0u);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(variable->Reverse(), 0); // field variables do not reverse
}

TEST_F(TVekFieldVarTest, WithoutALogicalFileTableFieldNamesGiveNone)
{
    // A table never given logical files has no file to resolve CU against.
    TVekVariableTable bare;
    EXPECT_EQ(bare.GetVariableByName("CU001"), nullptr);
}

} // namespace
