// The folder listing a host asks the file-transfer plug-in for ("CM" with
// "FIL|DIR|..."), written into a file on the terminal.
//
// Request: "FIL|DIR|folder|pattern|attributes|output file|order" (the part
// after "DIR|" at most 128 bytes). Empty fields take defaults: folder ".\",
// pattern "*.*", attributes "+FDRA-HS", order "NESD"; the output file is
// required. Each listed entry makes one line
//   F;name;size;YYYY/MM/DD hh:mm:ss;rahs      (a file)
//   D;name;<DIR>;YYYY/MM/DD hh:mm:ss;rahs     (a folder)
// ended by CR LF, folders first, then sorted by the order letters ('N' name,
// 'E' extension, 'S' size, 'D' date; upper case ascending, lower case
// descending). The output file is replaced whole.
//
// Stateless; any thread.
#pragma once

#include "hostfiles/TQuarlinPaths.h"

#include <string>
#include <string_view>
#include <vector>

namespace VekAgent {

class TQuarlinListing {
public:
    // One listed entry's fields, the extension among them (used for sorting
    // only).
    struct TLine {
        char Type = 'F'; // 'D' folder, 'F' file
        std::string Name; // folder plus name
        std::string Extension; // after the last '.', empty when none
        std::string Size; // decimal
        std::string Date; // "YYYY/MM/DD hh:mm:ss"
        std::string Attributes; // four characters: r a h s or '-'
    };

    // Serves a request's data (the whole "FIL|DIR|..." text); true when the
    // listing was written.
    [[nodiscard]] static bool Run(const TQuarlinPaths& paths, std::string_view data);

    // Whether an entry with these attributes is listed under a selection such
    // as "+FDRA-HS".
    [[nodiscard]] static bool IsSelected(std::string_view selection, uint32_t attributes);
    // Sorts lines: folders first, then by the order letters (stable).
    static void Sort(std::vector<TLine>& lines, std::string_view order);
    // The file's text.
    [[nodiscard]] static std::string Format(const std::vector<TLine>& lines);
};

} // namespace VekAgent
