/*
 * Keeps the projects in a list of their own with a parallel list of names, matched ignoring case
 * by a linear search. It raises the same error numbers and texts as TAVROKeyedList. Renaming keeps
 * the entry's place by remembering its neighbours' names before it removes the entry. Sorting
 * rebuilds both lists from the Sequence numbers.
 */
#include "core/TAVROProjects.h"

#include "core/TAVROKeyedList.h"

#include <map>

namespace {

const QString kSource = QStringLiteral("TAVROProjects");

[[noreturn]] void notFound()
{
    throw TAVROError(TAVROKeyedList<TAVROProject>::NotFoundError, kSource,
                     QStringLiteral("Invalid procedure call or argument"));
}

[[noreturn]] void duplicateKey()
{
    throw TAVROError(TAVROKeyedList<TAVROProject>::DuplicateKeyError, kSource,
                     QStringLiteral("This key is already associated with an element of this collection"));
}

} // namespace

qsizetype TAVROProjects::indexOf(const QString& key) const
{
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        if (m_keys[i].compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Every insertion goes through here, so no two keys ever match ignoring case; a duplicate raises
// before either list changes.
void TAVROProjects::insert(qsizetype at, const QString& key, std::shared_ptr<TAVROProject> project)
{
    if (indexOf(key) >= 0)
        duplicateKey();
    m_keys.insert(at, key);
    m_items.insert(at, std::move(project));
}

std::shared_ptr<TAVROProject> TAVROProjects::Item(const QString& Key) const
{
    const qsizetype i = indexOf(Key);
    if (i < 0)
        notFound();
    return m_items[i];
}

std::shared_ptr<TAVROProject> TAVROProjects::Item(qint32 Position) const
{
    // Positions count from 1: with three projects, 1 to 3 answer, while 0 and 4 raise not found.
    if (Position < 1 || Position > m_items.size())
        notFound();
    return m_items[Position - 1];
}

std::shared_ptr<TAVROProject> TAVROProjects::Add(const QString& Name, std::shared_ptr<TAVROProject> spToAdd)
{
    std::shared_ptr<TAVROProject> project = spToAdd;
    // A non-empty Name wins and spToAdd is then ignored; with neither given there is nothing to
    // add, and not found is raised.
    if (!Name.isEmpty()) {
        project = std::make_shared<TAVROProject>();
        project->setName(Name);
    } else if (!project) {
        notFound();
    }
    insert(m_items.size(), project->Name(), project);
    return project;
}

std::shared_ptr<TAVROProject> TAVROProjects::ChangeProjectName(const QString& OriginalName, const QString& NewName)
{
    QString previous, next;
    bool previousTaken = false, nextTaken = false;
    // The neighbours are found by name, not by index: with A, B, C and B renamed to X, previous is
    // A and next is C, so X goes back between them as A, X, C.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QString& name = m_items[i]->Name();
        if (name == OriginalName) {
            if (i + 1 < m_items.size()) {
                next = m_items[i + 1]->Name();
                nextTaken = true;
            }
            break;
        }
        previous = name;
        previousTaken = true;
    }

    const qsizetype at = indexOf(OriginalName);
    if (at < 0)
        notFound();
    // Checked before the entry leaves the list, so a taken name loses nothing.
    const qsizetype clash = indexOf(NewName);
    // The entry's own slot may match, so a change of case alone (b to B) is allowed.
    if (clash >= 0 && clash != at)
        duplicateKey();

    std::shared_ptr<TAVROProject> project = m_items.takeAt(at);
    m_keys.removeAt(at);
    project->setName(NewName);

    const qsizetype after = previousTaken ? indexOf(previous) : -1;
    const qsizetype before = nextTaken ? indexOf(next) : -1;
    if (after >= 0)
        insert(after + 1, NewName, project);
    else if (before >= 0)
        insert(before, NewName, project);
    else
        insert(m_items.size(), NewName, project);
    return project;
}

void TAVROProjects::SortBySequence()
{
    // Ordered by number without a slot per number: a stray number from a
    // damaged registry costs nothing.
    std::map<qint32, qsizetype> byNumber;
    for (qsizetype i = 0; i < m_items.size(); ++i)
        byNumber[m_items[i]->Sequence()] = i;
    Items items;
    QStringList keys;
    // The keys are taken from the projects' current names, not from the keys they were added
    // under.
    for (const auto& [number, i] : byNumber) {
        items << m_items[i];
        keys << m_items[i]->Name();
    }
    m_items = std::move(items);
    m_keys = std::move(keys);
}
