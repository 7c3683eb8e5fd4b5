#pragma once

#include <QIcon>
#include <QList>
#include <QString>

// Images under keys at fixed positions, counted from 1.
class KeyedImageList {
public:
    void Add(const QString& Key, const QIcon& Picture) { m_entries.append({Key, Picture}); }
    void Clear() { m_entries.clear(); }
    int Count() const { return int(m_entries.size()); }
    // Empty for a position outside 1 to Count.
    QString Key(int Position) const;
    QIcon Picture(int Position) const;
    // The first position whose key equals Key ignoring case; -1 when none.
    int IndexOf(const QString& Key) const;

private:
    struct Entry {
        QString key;
        QIcon picture;
    };
    QList<Entry> m_entries;
};
