#pragma once

#include "core/TAVROProject.h"

#include <QList>
#include <QString>

#include <memory>

// The projects keyed by name (ignoring case), in list order; positions count
// from 1. A key that is present or absent where it must not be raises the keyed
// list's errors (TAVROKeyedList's numbers and texts).
class TAVROProjects {
public:
    using Items = QList<std::shared_ptr<TAVROProject>>;

    std::shared_ptr<TAVROProject> Item(const QString& Key) const;
    std::shared_ptr<TAVROProject> Item(qint32 Position) const;
    // A non-empty Name makes a new project of that name; otherwise spToAdd is
    // added under its own name.
    std::shared_ptr<TAVROProject> Add(const QString& Name = {}, std::shared_ptr<TAVROProject> spToAdd = nullptr);
    qint32 Count() const { return qint32(m_items.size()); }
    const Items& NewEnum() const { return m_items; }
    Items::const_iterator begin() const { return m_items.begin(); }
    Items::const_iterator end() const { return m_items.end(); }

    // Renames the project and keeps its place: after the entry before the first
    // exact (case-sensitive) match of OriginalName, else before the one after
    // it, else at the end. A NewName used by another entry raises before anything changes.
    std::shared_ptr<TAVROProject> ChangeProjectName(const QString& OriginalName, const QString& NewName);
    // Ascending Sequence; of equal numbers the later entry stays and the earlier one leaves the list.
    void SortBySequence();

private:
    qsizetype indexOf(const QString& key) const;
    void insert(qsizetype at, const QString& key, std::shared_ptr<TAVROProject> project);

    Items m_items;
    QStringList m_keys; // the names the entries were added under
};
