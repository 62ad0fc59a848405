// The style tables: their defaults (text styles 9001 to 9016 among them), the
// grammars of every kind with their field defaults, and the setters' trim,
// replace and delete.
#include "screen/CVekStyles.h"

#include "foundation/TException.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = CVekStyles::ColorKind;

// Checks the eight built-in pairs from 9001 to 9016: the odd number of each pair is the normal
// style, with an explicit text colour of 0 on the default background, and the even number is its
// reverse, with the default text colour on an explicit background of 0; both share face, size and
// weight, and the code page is -1.
TEST(CVekStyles, BuiltInTextStylesComeInNormalAndReversePairs)
{
    const CVekStyles styles;
    struct Case {
        uint32_t Number;
        const wchar_t* Face;
        int32_t Size;
        int32_t Weight;
    };
    const Case cases[] = {
        {9001, L"Tahoma", 10, 700}, {9003, L"Tahoma", 8, 700}, {9005, L"Tahoma", 16, 400},
        {9007, L"Tahoma", 18, 700}, {9009, L"Tahoma", 24, 700}, {9011, L"Courier New", 10, 400},
        {9013, L"Courier New", 10, 700}, {9015, L"Courier New", 18, 700},
    };
    for (const Case& c : cases) {
        // Visits the normal number and the reverse number that follows it, so each row of the
        // table checks two styles.
        for (uint32_t number : {c.Number, c.Number + 1}) {
            ASSERT_TRUE(styles.HasStyle(CVekStyles::Kind::Text, number)) << number;
            const CVekStyles::CTextStyle& style = styles.GetTextStyle(number);
            EXPECT_EQ(style.GetFace(), c.Face) << number;
            EXPECT_EQ(style.GetSize(), c.Size) << number;
            EXPECT_EQ(style.GetWeight(), c.Weight) << number;
            EXPECT_EQ(style.CodePage, -1);
            // The role of the two kinds swaps between the pair, so only the colour word that is
            // explicit is compared with 0.
            const bool normal = number == c.Number;
            EXPECT_EQ(style.TextKind, normal ? Kind::Explicit : Kind::Default) << number;
            EXPECT_EQ(style.BackKind, normal ? Kind::Default : Kind::Explicit) << number;
            EXPECT_EQ(normal ? style.TextColor : style.BackColor, 0u) << number;
        }
    }
    // 9000 and 9017 are the first numbers outside the built-in range and have no record.
    EXPECT_FALSE(styles.HasStyle(CVekStyles::Kind::Text, 9000));
    EXPECT_FALSE(styles.HasStyle(CVekStyles::Kind::Text, 9017));
    // A number without record, and -1, give the default: Tahoma 10 bold,
    // black on the form's colour.
    for (int64_t number : {int64_t{-1}, int64_t{0}, int64_t{5}, int64_t{9017}}) {
        // GetTextStyle never fails on an unknown number: -1, 0, 5 and 9017 all fall back to the
        // same default record, whose background word is kDefaultColorWord.
        const CVekStyles::CTextStyle& style = styles.GetTextStyle(number);
        EXPECT_EQ(style.GetFace(), L"Tahoma");
        EXPECT_EQ(style.GetSize(), 10);
        EXPECT_EQ(style.GetWeight(), 700);
        EXPECT_EQ(style.TextKind, Kind::Explicit);
        EXPECT_EQ(style.BackKind, Kind::Default);
        EXPECT_EQ(style.BackColor, CVekStyles::kDefaultColorWord);
    }
}

// Number 3 has no record of any kind, so every getter returns its kind's default; the default
// input frame is 4, while the input parser falls back to frame 2.
TEST(CVekStyles, DefaultsOfTheOtherKinds)
{
    const CVekStyles styles;
    EXPECT_EQ(styles.GetInputStyle(3).FrameKind, 4);
    EXPECT_EQ(styles.GetInputStyle(3).TextStyle, -1);
    EXPECT_EQ(styles.GetPushButtonStyle(3).FrameKind, 1);
    EXPECT_EQ(styles.GetRadioButtonStyle(3).MarkCode, 1);
    EXPECT_EQ(styles.GetRadioButtonStyle(3).MarkSize, 16);
    EXPECT_EQ(styles.GetCheckBoxStyle(3).MarkCode, 2);
    EXPECT_EQ(styles.GetCheckBoxStyle(3).BoxLeft, 1);
    EXPECT_FALSE(styles.GetListBoxStyle(3).OwnSelectionColors);
    // A file list's defaults: grey grid lines, one caption style and one cell style of -1, laid
    // out by record, and Spare -1 where a parsed style gets 0.
    const CVekStyles::CFileListStyle& files = styles.GetFileListStyle(3);
    EXPECT_EQ(files.GridLineColor, 0xC0C0C0u);
    EXPECT_EQ(files.Spare, -1);
    EXPECT_EQ(files.CaptionStyles, std::vector<int32_t>{-1});
    EXPECT_EQ(files.CellStyles, std::vector<int32_t>{-1});
    EXPECT_EQ(files.CellsByRecord, 1);
    // Message boxes: one per icon key, in the key's colour.
    for (uint32_t key : {16u, 32u, 48u, 64u, 99u}) {
        // Every key gets a box, 99 included; caption and button take the key's colour, the caption
        // text is white, the message uses size 8 on 0xF0F0F0, and no icon is set.
        const CVekStyles::CMessageBoxStyle& box = styles.GetMessageBoxStyle(key);
        ASSERT_NE(box.OwnCaption, nullptr);
        EXPECT_EQ(box.OwnCaption->BackColor, CVekStyles::IconColor(key)) << key;
        EXPECT_EQ(box.OwnCaption->TextColor, 0xFFFFFFu);
        EXPECT_EQ(box.OwnMessage->BackColor, 0xF0F0F0u);
        EXPECT_EQ(box.OwnMessage->GetSize(), 8);
        EXPECT_EQ(box.OwnButton->BackColor, CVekStyles::IconColor(key));
        EXPECT_EQ(box.Icon, nullptr);
    }
    // The colour word of each of the four icon keys is fixed.
    EXPECT_EQ(CVekStyles::IconColor(16), 0x3E71B7u);
    EXPECT_EQ(CVekStyles::IconColor(32), 0x8B6B30u);
    EXPECT_EQ(CVekStyles::IconColor(48), 0x609B9Fu);
    EXPECT_EQ(CVekStyles::IconColor(64), 0x808080u);
}

// A text description reads "face,size[,B];text colour;back colour;code page"; colours are R:G:B
// with red in the low byte, so 255:0:0 gives 0x0000FF and 0:0:255 gives 0xFF0000; "T" makes a
// colour transparent, an empty field keeps the default, and Skip drops the first character, as the
// "#" of the fourth row shows.
TEST(CVekStyles, TextStyleGrammar)
{
    struct Case {
        const char* Spec;
        bool Skip;
        const wchar_t* Face;
        int32_t Size;
        Kind Text;
        uint32_t TextColor;
        Kind Back;
        uint32_t BackColor;
        int32_t CodePage;
    };
    const Case cases[] = {
        {"Tahoma,12", false, L"Tahoma", 12, Kind::Explicit, 0, Kind::Default, 0xC0C0C0, -1},
        {"Courier New,10,B;255:0:0", false, L"Courier New", 10, Kind::Explicit, 0x0000FF, Kind::Default, 0xC0C0C0, -1},
        {"Tahoma,8;T;0:0:255;1250", false, L"Tahoma", 8, Kind::Transparent, 0, Kind::Explicit, 0xFF0000, 1250},
        {"#Tahoma,9;;T", true, L"Tahoma", 9, Kind::Explicit, 0, Kind::Transparent, 0xC0C0C0, -1},
        {"Tahoma,9;;", false, L"Tahoma", 9, Kind::Explicit, 0, Kind::Default, 0xC0C0C0, -1},
    };
    for (const Case& c : cases) {
        const auto style = CVekStyles::ParseTextStyle(c.Spec, c.Skip);
        EXPECT_EQ(style->GetFace(), c.Face) << c.Spec;
        EXPECT_EQ(style->GetSize(), c.Size) << c.Spec;
        EXPECT_EQ(style->TextKind, c.Text) << c.Spec;
        // A colour word is only compared where its kind says it is used: the text colour when
        // explicit, the back colour unless transparent.
        if (c.Text == Kind::Explicit) {
            EXPECT_EQ(style->TextColor, c.TextColor) << c.Spec;
        }
        EXPECT_EQ(style->BackKind, c.Back) << c.Spec;
        if (c.Back != Kind::Transparent) {
            EXPECT_EQ(style->BackColor, c.BackColor) << c.Spec;
        }
        EXPECT_EQ(style->CodePage, c.CodePage) << c.Spec;
    }
    // A component above 255, a colour of only two components, a colour that is not a number and a
    // code page that is not a number each throw.
    for (const char* bad : {"Tahoma,8;300:0:0", "Tahoma,8;0:0", "Tahoma,8;;x", "Tahoma,8;;;cp"})
        EXPECT_THROW((void)CVekStyles::ParseTextStyle(bad, false), TException) << bad;
}

// An input description reads "text style;frame;frame colour": frame 7 is out of range and becomes
// 2, as does a missing frame, and a text style that is not a number or is negative becomes -1.
TEST(CVekStyles, InputAndButtonGrammars)
{
    struct Input {
        const char* Spec;
        int32_t TextStyle, Frame;
        uint32_t Colour;
    };
    for (const Input& c : {Input{"12;7", 12, 2, 0}, Input{"12;5;0:0:255", 12, 5, 0xFF0000}, Input{"x;1", -1, 1, 0},
             Input{"", -1, 2, 0}, Input{"-3;3", -1, 3, 0}}) {
        const CVekStyles::CInputStyle style = CVekStyles::ParseInputStyle(c.Spec, false);
        EXPECT_EQ(style.TextStyle, c.TextStyle) << c.Spec;
        EXPECT_EQ(style.FrameKind, c.Frame) << c.Spec;
        EXPECT_EQ(style.FrameColor, c.Colour) << c.Spec;
    }
    struct Button {
        const char* Spec;
        int32_t TextStyle, Frame;
    };
    // A push button reads "text style;frame": frame 6 is out of range and becomes 1, as does a
    // missing frame, a leading "S" field is passed over, and an empty text style gives -1.
    for (const Button& c : {Button{"4;0", 4, 0}, Button{"4;6", 4, 1}, Button{"S;4;5", 4, 5}, Button{"4", 4, 1},
             Button{";3", -1, 3}}) {
        const CVekStyles::CPushButtonStyle style = CVekStyles::ParsePushButtonStyle(c.Spec, false);
        EXPECT_EQ(style.TextStyle, c.TextStyle) << c.Spec;
        EXPECT_EQ(style.FrameKind, c.Frame) << c.Spec;
    }
    // A leading "C" field is not handled yet for push buttons and check boxes, and a frame colour
    // that is not a number throws the general exception.
    EXPECT_THROW((void)CVekStyles::ParsePushButtonStyle("C;4;1", false), TXCeptInterpreterNotYetImplemented);
    EXPECT_THROW((void)CVekStyles::ParseCheckBoxStyle("C;", false), TXCeptInterpreterNotYetImplemented);
    EXPECT_THROW((void)CVekStyles::ParsePushButtonStyle("4;1;red", false), TException);
}

// Radio buttons and check boxes share one grammar, "text style;mark;size;L or R;check colour", and
// one result type.
TEST(CVekStyles, RadioButtonAndCheckBoxGrammars)
{
    struct Case {
        bool CheckBox;
        const char* Spec;
        int32_t TextStyle, Mark, Size, Left;
        uint32_t Colour;
    };
    // Worked: "4;9;1" gives mark 3 because 9 is out of range and size 8 because 1 is below 2; a
    // radio button's mark 0 becomes 1, while size 2 stays.
    const Case cases[] = {
        {true, "4;9;1", 4, 3, 8, 1, 0},         // mark out of range: 3; size below 2: 8
        {true, "4;9;1;L", 4, 3, 8, 0, 0},       // "L": the box at the right edge
        {true, "4;2;12;R;0:255:0", 4, 2, 12, 1, 0x00FF00},
        {false, "7", 7, 1, 8, 1, 0},            // a radio button's default mark is 1
        {false, "7;0;2", 7, 1, 2, 1, 0},
        {false, "S;7;3;20", 7, 3, 20, 1, 0},
    };
    for (const Case& c : cases) {
        const CVekStyles::CMarkStyle style = c.CheckBox ? CVekStyles::ParseCheckBoxStyle(c.Spec, false)
                                                        : CVekStyles::ParseRadioButtonStyle(c.Spec, false);
        EXPECT_EQ(style.TextStyle, c.TextStyle) << c.Spec;
        EXPECT_EQ(style.MarkCode, c.Mark) << c.Spec;
        EXPECT_EQ(style.MarkSize, c.Size) << c.Spec;
        EXPECT_EQ(style.BoxLeft, c.Left) << c.Spec;
        EXPECT_EQ(style.CheckColor, c.Colour) << c.Spec;
    }
}

TEST(CVekStyles, ListGrammar)
{
    // A list reads "text style;selection text;selection back"; the selection colours are only used
    // when both are given.
    CVekStyles::CListStyle lone = CVekStyles::ParseListStyle("3;255:0:0", false);
    EXPECT_EQ(lone.TextStyle, 3);
    EXPECT_FALSE(lone.OwnSelectionColors); // a lone selection text colour is not used
    // The lone selection colour is still parsed, so a bad one throws.
    EXPECT_THROW((void)CVekStyles::ParseListStyle("3;bad", false), TException); // but it is read
    CVekStyles::CListStyle both = CVekStyles::ParseListStyle("3;255:255:255;0:0:128", false);
    EXPECT_TRUE(both.OwnSelectionColors);
    EXPECT_EQ(both.SelectionText, 0xFFFFFFu);
    EXPECT_EQ(both.SelectionBack, 0x800000u);
}

// A file list reads "grid colour;layout;caption style;cell styles..."; "N" means no grid lines, an
// empty field the grey default, "R" lays cells out by record and "V" by column.
TEST(CVekStyles, FileListGrammar)
{
    struct Case {
        const char* Spec;
        std::optional<uint32_t> Grid;
        int32_t ByRecord;
        std::vector<int32_t> Captions, Cells;
    };
    const Case cases[] = {
        {"N", std::nullopt, 1, {-1}, {-1}},
        {"", 0xC0C0C0, 1, {-1}, {-1}},
        {"0:0:0;R;1;2;3;4;5;6;7;8;9", 0, 1, {1}, {2, 3, 4, 5, 6, 7, 8, 9}}, // grows past its first room of 5
        {"N;V;10;11;12;13;14;15", std::nullopt, 0, {10}, {11, 13, 15}},    // by column: pairs, the second counts
        {"N;;x;;5", std::nullopt, 1, {-1}, {-1, 5}},
    };
    for (const Case& c : cases) {
        const CVekStyles::CFileListStyle style = CVekStyles::ParseFileListStyle(c.Spec, false);
        EXPECT_EQ(style.GridLineColor, c.Grid) << c.Spec;
        EXPECT_EQ(style.CellsByRecord, c.ByRecord) << c.Spec;
        EXPECT_EQ(style.CaptionStyles, c.Captions) << c.Spec;
        EXPECT_EQ(style.CellStyles, c.Cells) << c.Spec;
        // A parsed file list style always has Spare 0, unlike the default record's -1.
        EXPECT_EQ(style.Spare, 0);
    }
}

TEST(CVekStyles, SettersTrimReplaceAndDelete)
{
    CVekStyles styles;
    // Spaces around the description are trimmed before it is parsed.
    styles.SetStyle(CVekStyles::Kind::Text, 5, "  Courier New,12 ");
    EXPECT_EQ(styles.GetTextStyle(5).GetFace(), L"Courier New");
    EXPECT_EQ(styles.GetTextStyle(5).GetSize(), 12);
    // A refused description leaves the style as it was.
    EXPECT_THROW(styles.SetStyle(CVekStyles::Kind::Text, 5, "Tahoma,8;999:0:0"), TException);
    EXPECT_EQ(styles.GetTextStyle(5).GetSize(), 12);
    // An empty one deletes it: the default answers again.
    styles.SetStyle(CVekStyles::Kind::Text, 5, "");
    EXPECT_FALSE(styles.HasStyle(CVekStyles::Kind::Text, 5));
    EXPECT_EQ(styles.GetTextStyle(5).GetSize(), 10);
    // Leading zeros go before parsing: "0012;7" is text style 12, frame 7 (out of range: 2).
    styles.SetStyle(CVekStyles::Kind::Input, 3, "0012;7");
    EXPECT_EQ(styles.GetInputStyle(3).TextStyle, 12);
    EXPECT_EQ(styles.GetInputStyle(3).FrameKind, 2);
    // Leading zeros are dropped even when a space follows them, so " 00 12;3  " becomes "12;3".
    EXPECT_EQ(CVekStyles::TrimDescription(" 00 12;3  "), "12;3");
    // A message-box style is replaced, never deleted.
    styles.SetMessageBoxStyle(16, "", nullptr);
    const CVekStyles::CMessageBoxStyle& error = styles.GetMessageBoxStyle(16);
    EXPECT_EQ(error.CaptionStyle, -1);
    EXPECT_EQ(error.OwnCaption->BackColor, 0x3E71B7u);
    EXPECT_EQ(error.OwnMessage->TextColor, 0u);
    // Naming button style 3 clears the box's own button style while its own caption style remains.
    styles.SetMessageBoxStyle(16, ";;3", nullptr);
    EXPECT_EQ(styles.GetMessageBoxStyle(16).ButtonStyle, 3);
    EXPECT_EQ(styles.GetMessageBoxStyle(16).OwnButton, nullptr);
    EXPECT_NE(styles.GetMessageBoxStyle(16).OwnCaption, nullptr);
}

} // namespace
