/*
 * Implements tree records whose child list can be deferred. A placeholder asked for before any
 * list exists is only noted in m_placeholder; Children() later makes the list with that
 * placeholder, keyed from the record's current key. Copying makes the source's list first so both
 * records share it.
 */
#include "core/TAVRODBTItems.h"

TAVRODBTItem::TAVRODBTItem() = default;

// Members start default, with no placeholder pending, before the assignment copies over them.
TAVRODBTItem::TAVRODBTItem(const TAVRODBTItem& other)
{
    *this = other;
}

TAVRODBTItem& TAVRODBTItem::operator=(const TAVRODBTItem& other)
{
    if (this == &other)
        return *this;
    // Makes other's list, with any pending placeholder, so this record shares that list instead of
    // keeping a pending state of its own.
    other.Children();
    m_text = other.m_text;
    m_key = other.m_key;
    m_tag = other.m_tag;
    m_toolTipText = other.m_toolTipText;
    m_imageName = other.m_imageName;
    m_children = other.m_children;
    m_removeItem = other.m_removeItem;
    m_autoExpand = other.m_autoExpand;
    m_placeholder = Placeholder::None;
    m_keyChanged = other.m_keyChanged;
    return *this;
}

std::shared_ptr<TAVRODBTItems> TAVRODBTItem::Children() const
{
    if (!m_children) {
        auto children = std::make_shared<TAVRODBTItems>();
        if (m_placeholder != Placeholder::None) {
            children->Add(PendingPlaceholderKey())->setTag(TreeKeyFormats::PlaceholderTag);
            // Once the list exists, HasChildren counts its records instead of the pending flag.
            m_placeholder = Placeholder::None;
        }
        m_children = std::move(children);
    }
    return m_children;
}

QString TAVRODBTItem::PendingPlaceholderKey() const
{
    switch (m_placeholder) {
    case Placeholder::Tmp:
        return TreeKeyFormats::PlaceholderKey(m_key);
    case Placeholder::Temp:
        return TreeKeyFormats::PermissionsPlaceholderKey(m_key);
    case Placeholder::None:
        break;
    }
    return {};
}

// Dereferences the list unchecked; HasChildren calls it only after testing m_children.
qint32 TAVRODBTItem::ListCount() const { return m_children->Count(); }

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

void TreeKeyFormats::AddPlaceholder(TAVRODBTItem& item)
{
    const bool permissions = item.Tag() == PermissionTag;
    if (!item.m_children && item.m_placeholder == TAVRODBTItem::Placeholder::None) {
        // The list and the placeholder are made when the list is first used.
        item.m_placeholder = permissions ? TAVRODBTItem::Placeholder::Temp : TAVRODBTItem::Placeholder::Tmp;
        return;
    }
    // With a list already made, the child goes in directly: key "I123" gets "I123_tmp", or
    // "I123_temp" under a "Permission" tag.
    const QString key = permissions ? PermissionsPlaceholderKey(item.Key()) : PlaceholderKey(item.Key());
    item.Children()->Add(key)->setTag(PlaceholderTag);
}
