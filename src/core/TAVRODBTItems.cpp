#include "core/TAVRODBTItems.h"

TAVRODBTItem::TAVRODBTItem() = default;

std::shared_ptr<TAVRODBTItems> TAVRODBTItem::Children() const
{
    if (!m_children)
        m_children = std::make_shared<TAVRODBTItems>();
    return m_children;
}

bool TAVRODBTItem::HasChildren() const { return m_children && m_children->Count() > 0; }

TAVRODBTItems::TAVRODBTItems() : m_items(QStringLiteral("TAVRODBTItems")) {}

std::shared_ptr<TAVRODBTItem> TAVRODBTItems::Add(const QString& Key)
{
    auto item = std::make_shared<TAVRODBTItem>();
    item->setKey(Key);
    m_items.add(Key, item);
    return item;
}

std::shared_ptr<TAVRODBTItem> TAVRODBTItems::FirstChild() const
{
    return m_items.items().isEmpty() ? nullptr : m_items.items().first();
}

std::shared_ptr<TAVRODBTItem> TreeKeyFormats::AddPlaceholder(TAVRODBTItem& item)
{
    const QString key = item.Tag() == PermissionTag ? PermissionsPlaceholderKey(item.Key())
                                                    : PlaceholderKey(item.Key());
    auto placeholder = item.Children()->Add(key);
    placeholder->setTag(PlaceholderTag);
    return placeholder;
}
