#include "core/TAVROVSSItems.h"

TAVROVSSItems::TAVROVSSItems(std::shared_ptr<TAVROVSS> connection) : m_connection(std::move(connection)) {}

std::shared_ptr<TAVROVSSItem> TAVROVSSItems::Add(const QString& Name, const QString& CheckedOutBy)
{
    auto entry = std::make_shared<TAVROVSSItem>(Name, CheckedOutBy, m_connection);
    m_items.add(Name, entry);
    return entry;
}
