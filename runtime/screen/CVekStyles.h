// CVekStyles: the look of everything a form shows, as nine tables of
// numbered styles (text, input, push button, radio button, check box, combo
// box, list box, file list, message box), each with a default entry that a
// number without record gives.
//
// Styles are set from short descriptions ("Tahoma,10,B;0:0:0;T" for a
// text style: font, text colour, background colour, code page), fields at
// ";". A setter trims the description (leading blanks and "0"s, trailing
// blanks), parses it into a new record (a refused one throws and leaves the
// table as it was) and replaces the number's record; an empty description
// deletes it. Message-box styles are kept under their icon key (16, 32, 48,
// 64) and are replaced, never deleted.
//
// Text styles refer to nothing; the other kinds refer to text styles by
// number (-1 none), looked up when a control is made.
//
// Owned by the screen host (the application's main window side); set by the
// style-definition instruction on the interpreter thread while the
// user-interface thread waits or idles, read on the user-interface thread
// while a control is built (controls copy what they need).
#pragma once

#include "screen/CFontStyle.h"

#include "platform/ui/gfx/Dib.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class CVekStyles {
public:
    // How a style's colour is taken.
    enum class ColorKind : int32_t { Explicit = 0, Transparent = 1, Default = 2 };
    // The word of a colour that follows the form (meaningless but kept).
    static constexpr uint32_t kDefaultColorWord = 0xC0C0C0;
    static constexpr uint32_t kFirstBuiltInTextStyle = 9001;
    static constexpr uint32_t kLastBuiltInTextStyle = 9016;

    class CTextStyle : public CFontStyle {
    public:
        explicit CTextStyle(std::string_view font);
        // A copy with a font of its own.
        CTextStyle(const CTextStyle& other) = default;

        ColorKind TextKind = ColorKind::Explicit;
        uint32_t TextColor = 0;
        ColorKind BackKind = ColorKind::Default;
        uint32_t BackColor = kDefaultColorWord;
        int32_t CodePage = -1; // -1: the interpreter's
    };

    struct CInputStyle {
        int32_t TextStyle = -1;
        int32_t FrameKind = 4; // 1 to 5
        uint32_t FrameColor = 0;
    };
    struct CPushButtonStyle {
        int32_t TextStyle = -1;
        int32_t FrameKind = 1; // 0 to 5
        uint32_t FrameColor = 0;
    };
    // Radio buttons and check boxes.
    struct CMarkStyle {
        int32_t TextStyle = -1;
        int32_t BoxLeft = 1; // 1: the mark box at the left edge
        int32_t MarkCode = 1; // 1 to 3
        int32_t MarkSize = 16; // pixels
        uint32_t CheckColor = 0;
    };
    // Combo boxes and list boxes.
    struct CListStyle {
        int32_t TextStyle = -1;
        bool OwnSelectionColors = false;
        uint32_t SelectionText = 0;
        uint32_t SelectionBack = 0;
    };
    struct CFileListStyle {
        std::optional<uint32_t> GridLineColor; // none: no grid lines
        int32_t Spare = 0;                     // 0 defined, -1 built in
        std::vector<int32_t> CaptionStyles;
        int32_t CellsByRecord = 1; // 1: cell styles alternate by record, 0 by column
        std::vector<int32_t> CellStyles;
    };
    struct CMessageBoxStyle {
        int32_t CaptionStyle = -1;
        int32_t MessageStyle = -1;
        int32_t ButtonStyle = -1; // a push-button style
        std::unique_ptr<CTextStyle> OwnCaption;
        std::unique_ptr<CTextStyle> OwnMessage;
        std::unique_ptr<CTextStyle> OwnButton;
        std::unique_ptr<Gfx::Dib> Icon; // 32 x 32 or none
        bool Defined = false; // set by the script (SetMessageBoxStyle), not built in
    };

    enum class Kind { Text, Input, PushButton, RadioButton, CheckBox, ComboBox, ListBox, FileList };

    // The nine tables with their defaults and the text styles 9001 to 9016.
    CVekStyles();
    ~CVekStyles();
    CVekStyles(const CVekStyles&) = delete;
    CVekStyles& operator=(const CVekStyles&) = delete;

    // --- Lookups: the record of the number, else the kind's default ------------
    [[nodiscard]] const CTextStyle& GetTextStyle(int64_t number) const;
    [[nodiscard]] const CInputStyle& GetInputStyle(int64_t number) const;
    [[nodiscard]] const CPushButtonStyle& GetPushButtonStyle(int64_t number) const;
    [[nodiscard]] const CMarkStyle& GetRadioButtonStyle(int64_t number) const;
    [[nodiscard]] const CMarkStyle& GetCheckBoxStyle(int64_t number) const;
    [[nodiscard]] const CListStyle& GetComboBoxStyle(int64_t number) const;
    [[nodiscard]] const CListStyle& GetListBoxStyle(int64_t number) const;
    [[nodiscard]] const CFileListStyle& GetFileListStyle(int64_t number) const;
    // Under its icon key; the default for any other key.
    [[nodiscard]] const CMessageBoxStyle& GetMessageBoxStyle(uint32_t iconKey) const;
    // True when the number has a record of its own.
    [[nodiscard]] bool HasStyle(Kind kind, uint32_t number) const;

    // --- Setters (trim, parse, replace; empty deletes) --------------------------
    void SetStyle(Kind kind, uint32_t number, std::string_view description);
    // Trims and parses also an empty description; replaces the key's record.
    void SetMessageBoxStyle(uint32_t iconKey, std::string_view description, std::unique_ptr<Gfx::Dib> icon);

    // --- Parsers (TException for a colour or number they refuse) ----------------
    // skipFirst: the first character is dropped first (inline styles).
    [[nodiscard]] static std::unique_ptr<CTextStyle> ParseTextStyle(std::string_view spec, bool skipFirst);
    [[nodiscard]] static CInputStyle ParseInputStyle(std::string_view spec, bool skipFirst);
    // TXCeptInterpreterNotYetImplemented for a description beginning "C;".
    [[nodiscard]] static CPushButtonStyle ParsePushButtonStyle(std::string_view spec, bool skipFirst);
    [[nodiscard]] static CMarkStyle ParseRadioButtonStyle(std::string_view spec, bool skipFirst);
    [[nodiscard]] static CMarkStyle ParseCheckBoxStyle(std::string_view spec, bool skipFirst);
    [[nodiscard]] static CListStyle ParseListStyle(std::string_view spec, bool skipFirst);
    [[nodiscard]] static CFileListStyle ParseFileListStyle(std::string_view spec, bool skipFirst);
    [[nodiscard]] static std::unique_ptr<CMessageBoxStyle> ParseMessageBoxStyle(std::string_view spec,
        uint32_t iconKey, std::unique_ptr<Gfx::Dib> icon);
    // A message-box record from its three numbers (own styles for each -1).
    [[nodiscard]] static std::unique_ptr<CMessageBoxStyle> MakeMessageBoxStyle(uint32_t iconKey, int32_t caption,
        int32_t message, int32_t button, std::unique_ptr<Gfx::Dib> icon);

    // The setters' trim: leading blanks and "0"s, then trailing blanks.
    [[nodiscard]] static std::string_view TrimDescription(std::string_view spec);
    // The icon colour of a message-box key.
    [[nodiscard]] static uint32_t IconColor(uint32_t iconKey);
    // The colour argument reader: "T..." transparent, else ParseColorSpec.
    static void ParseColor(std::string_view field, ColorKind& kind, uint32_t& colour);

private:
    template <typename Record>
    using Table = std::map<uint32_t, Record>;

    std::unique_ptr<CTextStyle> m_defaultText;
    Table<std::unique_ptr<CTextStyle>> m_text;
    CInputStyle m_defaultInput;
    Table<CInputStyle> m_input;
    CPushButtonStyle m_defaultPushButton;
    Table<CPushButtonStyle> m_pushButton;
    CMarkStyle m_defaultRadioButton;
    Table<CMarkStyle> m_radioButton;
    CMarkStyle m_defaultCheckBox;
    Table<CMarkStyle> m_checkBox;
    CListStyle m_defaultComboBox;
    Table<CListStyle> m_comboBox;
    CListStyle m_defaultListBox;
    Table<CListStyle> m_listBox;
    CFileListStyle m_defaultFileList;
    Table<CFileListStyle> m_fileList;
    std::unique_ptr<CMessageBoxStyle> m_defaultMessageBox;
    Table<std::unique_ptr<CMessageBoxStyle>> m_messageBox;
};
