#pragma once

#include "core/TAVROKeyedList.h"
#include "core/TAVROVSSItem.h"

#include <memory>

// A listing of version-store files keyed by name (unique ignoring case), in the
// order the entries were added. An absent key raises the keyed list's error.
class TAVROVSSItems {
public:
    explicit TAVROVSSItems(std::shared_ptr<TAVROVSS> connection = nullptr);

    std::shared_ptr<TAVROVSSItem> Item(const QString& name) const { return m_items.item(name); }
    bool Contains(const QString& name) const { return m_items.contains(name); }
    std::shared_ptr<TAVROVSSItem> Add(const QString& Name, const QString& CheckedOutBy);
    qint32 Count() const { return m_items.count(); }
    const std::shared_ptr<TAVROVSS>& ActiveVSSConnection() const { return m_connection; }

    auto begin() const { return m_items.items().begin(); }
    auto end() const { return m_items.items().end(); }

private:
    std::shared_ptr<TAVROVSS> m_connection;
    TAVROKeyedList<TAVROVSSItem> m_items{QStringLiteral("TAVROVSSItems")};
};
