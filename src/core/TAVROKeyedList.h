#pragma once

#include "core/TAVROError.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

// The keyed list behind the system's collections: items shared by reference,
// in insertion order, each under a text key that is unique ignoring case.
// Adding a key that is present, or asking for one that is not, raises the
// keyed list's own errors and leaves the list unchanged.
template <class T>
class TAVROKeyedList {
public:
    using Items = QList<std::shared_ptr<T>>;

    enum : long { DuplicateKeyError = 457, NotFoundError = 5 };

    explicit TAVROKeyedList(QString source) : m_source(std::move(source)) {}

    std::shared_ptr<T> item(const QString& key) const
    {
        const auto it = m_index.constFind(fold(key));
        if (it == m_index.cend())
            throw TAVROError(NotFoundError, m_source, QStringLiteral("Invalid procedure call or argument"));
        return m_items[*it];
    }

    // The item under the key, or nullptr.
    std::shared_ptr<T> find(const QString& key) const
    {
        const auto it = m_index.constFind(fold(key));
        return it == m_index.cend() ? nullptr : m_items[*it];
    }

    bool contains(const QString& key) const { return m_index.contains(fold(key)); }

    void add(const QString& key, std::shared_ptr<T> value)
    {
        const QString folded = fold(key);
        if (m_index.contains(folded))
            throw TAVROError(DuplicateKeyError, m_source,
                             QStringLiteral("This key is already associated with an element of this collection"));
        m_index.insert(folded, m_items.size());
        m_items.append(std::move(value));
    }

    qint32 count() const { return qint32(m_items.size()); }
    const Items& items() const { return m_items; }

private:
    static QString fold(const QString& key) { return key.toCaseFolded(); }

    QString m_source;
    Items m_items;
    QHash<QString, qsizetype> m_index;
};
