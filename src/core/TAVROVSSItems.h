#pragma once

#include "core/TAVROKeyedList.h"
#include "core/TAVROVSSItem.h"

#include <QStringView>

#include <memory>
#include <vector>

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

// A listing of many files kept in a few blocks: the names one after another in
// one text, and the check-out texts of the few files checked out. For work that
// goes through a long listing once; clear() keeps the memory for the next one.
class TAVROVSSFileList {
public:
    qint32 Count() const { return qint32(m_files.size()); }
    QStringView Name(qsizetype i) const
    {
        const File& f = m_files[std::size_t(i)];
        return QStringView(m_names).mid(f.start, f.size);
    }
    // User name(s) holding the check-out, "" when nobody does.
    const QString& CheckedOutBy(qsizetype i) const
    {
        static const QString nobody;
        const qint32 k = m_files[std::size_t(i)].checkedOut;
        return k < 0 ? nobody : m_checkedOutBy[std::size_t(k)];
    }
    void Add(QStringView name, const QString& checkedOutBy);
    void clear();

private:
    struct File {
        qsizetype start;
        qsizetype size;
        qint32 checkedOut; // in m_checkedOutBy, -1 for none
    };
    QString m_names;
    std::vector<File> m_files;
    std::vector<QString> m_checkedOutBy;
};
