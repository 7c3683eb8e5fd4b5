#pragma once

#include "core/TAVROKeyedList.h"

#include <QString>

#include <memory>

class TAVRODBTItem;
class TAVRODBTItems;

namespace TreeKeyFormats {
void AddPlaceholder(TAVRODBTItem& item);
}

// One node of the database tree as a request describes it; the tree turns
// records into nodes. Plain data: it knows nothing of windows or the database.
class TAVRODBTItem {
public:
    TAVRODBTItem();
    // A copy shares the child list, as it does once the list is made.
    TAVRODBTItem(const TAVRODBTItem& other);
    TAVRODBTItem& operator=(const TAVRODBTItem& other);

    QString Text() const { return m_text; }
    void setText(const QString& value) { m_text = value; }
    QString Key() const { return m_key; }
    void setKey(const QString& value)
    {
        // A placeholder still to be made takes its key from the key it was added under.
        if (m_placeholder != Placeholder::None)
            Children();
        m_key = value;
    }
    // The request type of the node: a type code, an item type code, "Permission" or "temp".
    QString Tag() const { return m_tag; }
    void setTag(const QString& value) { m_tag = value; }
    // Falls back to Text while no hint of its own is set.
    QString ToolTipText() const { return m_toolTipText.isEmpty() ? m_text : m_toolTipText; }
    void setToolTipText(const QString& value) { m_toolTipText = value; }
    QString ImageName() const { return m_imageName; }
    void setImageName(const QString& value) { m_imageName = value; }
    // The same list for the whole life of the record (made on first use, with
    // the placeholder child when one was added before).
    std::shared_ptr<TAVRODBTItems> Children() const;
    bool HasChildren() const { return m_placeholder != Placeholder::None || (m_children && ListCount() > 0); }
    // A placeholder child was added while the record had no child list: the
    // list holds just it and is made on first use. A reader that only needs
    // the placeholder's key (its text is "", its tag "temp") can take it
    // from PendingPlaceholderKey without making the list.
    bool PlaceholderPending() const { return m_placeholder != Placeholder::None; }
    QString PendingPlaceholderKey() const;
    // The object is gone from both sides and its node is to be removed.
    bool RemoveItem() const { return m_removeItem; }
    void setRemoveItem(bool value) { m_removeItem = value; }
    bool AutoExpand() const { return m_autoExpand; }
    void setAutoExpand(bool value) { m_autoExpand = value; }
    // After a refresh: the object's previous bare id when it was found under a new one.
    QString KeyChanged() const { return m_keyChanged; }
    void setKeyChanged(const QString& value) { m_keyChanged = value; }

private:
    friend void TreeKeyFormats::AddPlaceholder(TAVRODBTItem& item);
    enum class Placeholder : quint8 { None, Tmp, Temp };

    qint32 ListCount() const;

    QString m_text;
    QString m_key;
    QString m_tag;
    QString m_toolTipText;
    QString m_imageName;
    mutable std::shared_ptr<TAVRODBTItems> m_children;
    bool m_removeItem = false;
    bool m_autoExpand = false;
    // Which placeholder Children() adds when it makes the list.
    mutable Placeholder m_placeholder = Placeholder::None;
    QString m_keyChanged;
};

// Tree records in insertion order under keys unique ignoring case. Also serves
// as a plain keyed list of key/text pairs for menus and dialogs.
class TAVRODBTItems {
public:
    TAVRODBTItems();

    // Raises the keyed list's not-found error for a key it does not hold.
    std::shared_ptr<TAVRODBTItem> Item(const QString& Key) const { return m_items.item(Key); }
    // A new record filed under Key (a key already held in any case raises).
    std::shared_ptr<TAVRODBTItem> Add(const QString& Key);
    qint32 Count() const { return m_items.count(); }
    // Room for n records, when the number to come is known.
    void reserve(qsizetype n) { m_items.reserve(n); }
    // The first record in insertion order; nullptr for an empty list.
    std::shared_ptr<TAVRODBTItem> FirstChild() const;

    const QList<std::shared_ptr<TAVRODBTItem>>& NewEnum() const { return m_items.items(); }
    auto begin() const { return m_items.items().cbegin(); }
    auto end() const { return m_items.items().cend(); }

private:
    TAVROKeyedList<TAVRODBTItem> m_items;
};

// The key conventions of tree records, shared by every producer.
namespace TreeKeyFormats {

inline const QString PlaceholderTag = QStringLiteral("temp");
inline const QString PermissionTag = QStringLiteral("Permission");
inline const QString TriggersTag = QStringLiteral("Triggers");

inline QString ObjectKey(const QString& id) { return QStringLiteral("I") + id; }
inline QString TriggersKey(const QString& tableId) { return QStringLiteral("T") + tableId; }
inline QString PermissionsKey(const QString& id) { return QStringLiteral("P") + id; }
inline QString OwnerKey(const QString& id) { return QStringLiteral("OWNER") + id; }
inline QString FieldKey(const QString& id, int n) { return QStringLiteral("F%1_field_%2").arg(id).arg(n); }
inline QString FieldDetailKey(const QString& fieldKey, int m) { return fieldKey + QStringLiteral("_%1").arg(m); }

// The one placeholder child of a node whose children are read when it opens:
// "_temp" below a permissions node, "_tmp" below every other node.
inline QString PlaceholderKey(const QString& nodeKey) { return nodeKey + QStringLiteral("_tmp"); }
inline QString PermissionsPlaceholderKey(const QString& nodeKey) { return nodeKey + QStringLiteral("_temp"); }

// Adds the placeholder child (Text "", Tag "temp") below item; while item has
// no child list yet the placeholder is made with the list, on first use.
void AddPlaceholder(TAVRODBTItem& item);

// An object id: decimal digits only.
inline bool IsObjectId(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Lookups by tree key try the key as it is, then without its letter ("I", "T",
// "P"). A key that starts with a digit has no letter: "" then, so that 123456789
// can never find the object 23456789.
inline QString WithoutPrefix(const QString& key)
{
    if (key.isEmpty() || (key.front() >= u'0' && key.front() <= u'9'))
        return {};
    return key.mid(1);
}

} // namespace TreeKeyFormats
