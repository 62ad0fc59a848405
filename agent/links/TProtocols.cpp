/*
 * Owns the configured protocols: Clear deletes each before emptying the list, and FindByName
 * answers the first whose name matches ignoring case, or null.
 */
#include "links/TProtocols.h"

#include "platform/Text.h"

namespace VekAgent {

void TProtocols::Clear()
{
    for (TNode* node = GetHead(); node; node = node->GetNext())
        delete node->GetItem();
    TList::Clear();
}

TProtocol* TProtocols::FindByName(std::wstring_view name) const
{
    for (TNode* node = GetHead(); node; node = node->GetNext())
        if (Platform::EqualsNoCase(node->GetItem()->GetName(), name))
            return node->GetItem();
    return nullptr;
}

} // namespace VekAgent
