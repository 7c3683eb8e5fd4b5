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
        const qsizetype i = indexOf(fold(key));
        if (i < 0)
            throw TAVROError(NotFoundError, m_source, QStringLiteral("Invalid procedure call or argument"));
        return m_items[i];
    }

    // The item under the key, or nullptr.
    std::shared_ptr<T> find(const QString& key) const
    {
        const qsizetype i = indexOf(fold(key));
        return i < 0 ? nullptr : m_items[i];
    }

    bool contains(const QString& key) const { return indexOf(fold(key)) >= 0; }

    void add(const QString& key, std::shared_ptr<T> value)
    {
        QString folded = fold(key);
        if (indexOf(folded) >= 0)
            throw TAVROError(DuplicateKeyError, m_source,
                             QStringLiteral("This key is already associated with an element of this collection"));
        m_keys.append(std::move(folded));
        m_items.append(std::move(value));
        if (m_keys.size() <= kDirectSearch)
            return;
        if (m_index.isEmpty()) {
            if (m_index.capacity() < m_keys.size())
                m_index.reserve(m_keys.size());
            for (qsizetype i = 0; i < m_keys.size(); ++i)
                m_index.insert(m_keys[i], i);
        } else {
            m_index.insert(m_keys.last(), m_keys.size() - 1);
        }
    }

    // Room for n items, made at once when the number to come is known.
    void reserve(qsizetype n)
    {
        m_items.reserve(n);
        m_keys.reserve(n);
        if (n > kDirectSearch)
            m_index.reserve(n);
    }

    qint32 count() const { return qint32(m_items.size()); }
    const Items& items() const { return m_items; }

private:
    // Short lists (most hold one or two items) are searched directly; longer
    // ones keep an index from the folded key to the position.
    static constexpr qsizetype kDirectSearch = 8;

    static QString fold(const QString& key) { return key.toCaseFolded(); }

    qsizetype indexOf(const QString& folded) const
    {
        if (m_keys.size() <= kDirectSearch)
            return m_keys.indexOf(folded);
        const auto it = m_index.constFind(folded);
        return it == m_index.cend() ? -1 : *it;
    }

    QString m_source;
    Items m_items;
    QList<QString> m_keys; // folded, in the order of m_items
    QHash<QString, qsizetype> m_index;
};
