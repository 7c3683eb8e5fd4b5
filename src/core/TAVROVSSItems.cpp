/*
 * Fills both listings: Add gives each keyed entry the listing's connection, while the flat list
 * appends every name to one shared text and records its offset, length and check-out slot.
 */
#include "core/TAVROVSSItems.h"

TAVROVSSItems::TAVROVSSItems(std::shared_ptr<TAVROVSS> connection) : m_connection(std::move(connection)) {}

std::shared_ptr<TAVROVSSItem> TAVROVSSItems::Add(const QString& Name, const QString& CheckedOutBy)
{
    auto entry = std::make_shared<TAVROVSSItem>(Name, CheckedOutBy, m_connection);
    m_items.add(Name, entry);
    return entry;
}

void TAVROVSSFileList::Add(QStringView name, const QString& checkedOutBy)
{
    // Only files checked out get a slot in m_checkedOutBy, so -1 marks the rest.
    qint32 checkedOut = -1;
    if (!checkedOutBy.isEmpty()) {
        checkedOut = qint32(m_checkedOutBy.size());
        m_checkedOutBy.push_back(checkedOutBy);
    }
    // Start is the names' length before the append: "a.sp" then "b.sp" get starts 0 and 4.
    m_files.push_back({m_names.size(), name.size(), checkedOut});
    m_names.append(name);
}

void TAVROVSSFileList::clear()
{
    m_names.resize(0);
    m_files.clear();
    m_checkedOutBy.clear();
}
