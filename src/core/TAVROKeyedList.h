#pragma once

#include "core/TAVROError.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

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
        const qsizetype i = indexOf(key);
        if (i < 0)
            throw TAVROError(NotFoundError, m_source, QStringLiteral("Invalid procedure call or argument"));
        return m_items[i];
    }

    // The item under the key, or nullptr.
    std::shared_ptr<T> find(const QString& key) const
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? nullptr : m_items[i];
    }

    bool contains(const QString& key) const { return indexOf(key) >= 0; }

    void add(const QString& key, std::shared_ptr<T> value)
    {
        bool ascii = true;
        const quint32 hash = hashOf(key, ascii);
        QString comparable = ascii ? key : key.toCaseFolded();
        const quint32 h = ascii ? hash : hashOf(comparable, ascii);
        if (indexOf(comparable, h) >= 0)
            throw TAVROError(DuplicateKeyError, m_source,
                             QStringLiteral("This key is already associated with an element of this collection"));
        const qsizetype n = m_keys.size() + 1;
        if (m_slots.isEmpty() ? n > kDirectSearch : m_slots.size() < 2 * n)
            rehash(2 * n);
        m_keys.append(std::move(comparable));
        m_items.append(std::move(value));
        if (!m_slots.isEmpty())
            place(h, qint32(n - 1));
    }

    // Room for n items, made at once when the number to come is known.
    void reserve(qsizetype n)
    {
        m_items.reserve(n);
        m_keys.reserve(n);
        if (n > kDirectSearch && m_slots.size() < 2 * n)
            rehash(2 * n);
    }

    qint32 count() const { return qint32(m_items.size()); }
    const Items& items() const { return m_items; }

private:
    // Short lists (most hold one or two items) are searched directly; longer
    // ones (or ones reserved longer) keep an open-addressed index of the
    // positions by the keys' hashes, at most half full.
    static constexpr qsizetype kDirectSearch = 8;

    // Keys are kept as they are when they are ASCII and compared ignoring
    // ASCII case; any other key is kept case-folded, so that comparing the
    // kept forms ignoring ASCII case gives what comparing case-folded keys
    // gives (a folded key holds no ASCII capital). No copy of an ASCII key.
    static char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

    // The hash of the key's ASCII-lowered code units; ascii is cleared when
    // the key holds any other.
    static quint32 hashOf(QStringView key, bool& ascii)
    {
        quint64 h = 0xcbf29ce484222325ull;
        char16_t any = 0;
        for (const QChar ch : key) {
            const char16_t c = ch.unicode();
            any |= c;
            h = (h ^ asciiLower(c)) * 0x100000001b3ull;
        }
        ascii = any < 0x80;
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ull;
        return quint32(h ^ (h >> 32));
    }

    static bool sameKey(QStringView a, QStringView b)
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i] != b[i] && asciiLower(a[i].unicode()) != asciiLower(b[i].unicode()))
                return false;
        return true;
    }

    qsizetype indexOf(const QString& key) const
    {
        bool ascii = true;
        const quint32 h = hashOf(key, ascii);
        if (ascii)
            return indexOf(key, h);
        const QString folded = key.toCaseFolded();
        return indexOf(folded, hashOf(folded, ascii));
    }

    // The position of the key in its kept form (with its hash), or -1.
    qsizetype indexOf(QStringView key, quint32 hash) const
    {
        if (m_slots.isEmpty()) {
            for (qsizetype i = 0; i < m_keys.size(); ++i)
                if (sameKey(m_keys[i], key))
                    return i;
            return -1;
        }
        const quint32 mask = quint32(m_slots.size()) - 1;
        for (quint32 s = hash & mask;; s = (s + 1) & mask) {
            const Slot& slot = m_slots[s];
            if (slot.pos < 0)
                return -1;
            if (slot.hash == hash && sameKey(m_keys[slot.pos], key))
                return slot.pos;
        }
    }

    struct Slot {
        quint32 hash = 0;
        qint32 pos = -1;  // -1 for a free slot
    };

    void place(quint32 hash, qint32 pos)
    {
        const quint32 mask = quint32(m_slots.size()) - 1;
        quint32 s = hash & mask;
        while (m_slots[s].pos >= 0)
            s = (s + 1) & mask;
        m_slots[s] = Slot{hash, pos};
    }

    // An index of at least n slots (a power of two), holding every key.
    void rehash(qsizetype n)
    {
        qsizetype size = 16;
        while (size < n)
            size *= 2;
        const QList<Slot> old = std::exchange(m_slots, QList<Slot>(size));
        if (!old.isEmpty()) {
            for (const Slot& slot : old)
                if (slot.pos >= 0)
                    place(slot.hash, slot.pos);
            return;
        }
        bool ascii = true;
        for (qsizetype i = 0; i < m_keys.size(); ++i)
            place(hashOf(m_keys[i], ascii), qint32(i));
    }

    QString m_source;
    Items m_items;
    QList<QString> m_keys; // in their kept form, in the order of m_items
    QList<Slot> m_slots;   // a power of two; empty while the list is searched directly
};
