/*
 * Each call loads the navigator file into a fresh pugixml document, finds its menu node and
 * gathers the command elements whose text matches the path. It then edits the tree and writes the
 * whole document back. Nothing is kept between calls. A failed load or a missing menu returns
 * before any write, and a call with nothing to do returns Unchanged without saving.
 */
#include "NavigatorMenu.h"

#include "platform/ReplaceFile.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <pugixml.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kComparedChars = 1024;

bool SameCommand(std::wstring_view left, std::wstring_view right)
{
    // substr clamps to the string's length, so shorter commands compare whole; two 1101-character
    // commands that differ only in their last character compare equal.
    return Platform::EqualsNoCase(left.substr(0, kComparedChars), right.substr(0, kComparedChars));
}

// The menu node of a loaded file, or an empty node.
pugi::xml_node LoadMenu(pugi::xml_document& document)
{
    auto host = Platform::ToHostPath(kNavigatorFile);
    if (!host.Ok())
        return {};
    // parse_comments keeps comments as nodes, so Save writes them back and they count as children
    // when the insertion point is chosen.
    if (!document.load_file(host.Value().c_str(), pugi::parse_default | pugi::parse_comments))
        return {};
    return document.select_node("//navigator/menu").node();
}

std::vector<pugi::xml_node> CommandsOf(pugi::xml_node menu, std::wstring_view commandPath)
{
    std::vector<pugi::xml_node> found;
    // The ".//command" path finds command elements at any depth under the menu, not only direct
    // children of items.
    for (const pugi::xpath_node& command : menu.select_nodes(".//command"))
        if (SameCommand(Platform::Utf8ToWide(command.node().child_value()), commandPath))
            found.push_back(command.node());
    return found;
}

bool Save(const pugi::xml_document& document)
{
    std::ostringstream text;
    document.save(text, "  ");
    return Platform::ReplaceTerminalFile(kNavigatorFile, text.str()).Ok();
}

} // namespace

NavigatorChange RegisterNavigatorItem(std::wstring_view commandPath)
{
    pugi::xml_document document;
    pugi::xml_node menu = LoadMenu(document);
    if (!menu)
        return NavigatorChange::Failed;
    if (!CommandsOf(menu, commandPath).empty())
        return NavigatorChange::Unchanged;
    // Comments count here: with Mail, a comment, Notes and Games, third is Notes; with fewer than
    // three children it ends null and the item is appended.
    pugi::xml_node third = menu.first_child();
    for (int i = 0; i < 2 && third; ++i)
        third = third.next_sibling();
    pugi::xml_node item = third ? menu.insert_child_before("item", third) : menu.append_child("item");
    item.append_child("name").text().set("VEK");
    item.append_child("command").text().set(Platform::WideToUtf8(commandPath).c_str());
    return Save(document) ? NavigatorChange::Changed : NavigatorChange::Failed;
}

NavigatorChange UnregisterNavigatorItem(std::wstring_view commandPath)
{
    pugi::xml_document document;
    pugi::xml_node menu = LoadMenu(document);
    if (!menu)
        return NavigatorChange::Failed;
    const std::vector<pugi::xml_node> commands = CommandsOf(menu, commandPath);
    if (commands.empty())
        return NavigatorChange::Unchanged;
    for (pugi::xml_node command : commands) {
        // The element holding the command is removed from its own parent, whatever its tag.
        pugi::xml_node entry = command.parent();
        (void)entry.parent().remove_child(entry);
    }
    return Save(document) ? NavigatorChange::Changed : NavigatorChange::Failed;
}
