/*
 * Keeps the 1-based lists behind module documentation. A file record splits its full name into
 * path, name and extension, and it gathers occurrence records and the distinct objects they name.
 * The file list keys files by case-folded name and raises the duplicate-key error on a repeat. The
 * module list renumbers every module after each add or remove. Every indexed read passes through
 * checkIndex.
 */
#include "docgen/DocGenFiles.h"
#include "docgen/DocGenModules.h"

#include "core/TAVROError.h"

namespace {

const QString kSource = QStringLiteral("DocGen");
// The number of the language's "subscript out of range".
constexpr long kOutOfRange = 9;
// The number of the language's "key is already associated with an element".
constexpr long kDuplicateKey = 457;

// Valid indexes run from 1 to count, so with an empty list every index raises.
void checkIndex(qint32 index, qint64 count)
{
    if (index < 1 || index > count)
        throw TAVROError(kOutOfRange, kSource, QStringLiteral("Subscript out of range"));
}

} // namespace

// ---- DocGenFile ------------------------------------------------------------------

void DocGenFile::setFileName(const QString& value)
{
    m_fileName = value;
    // Without a slash lastIndexOf gives -1, so the path is empty and the name is the whole value;
    // e.g. "a/b/c.tar.gz" gives path "a/b/", name "c.tar.gz" and extension "gz".
    const qsizetype slash = value.lastIndexOf(QLatin1Char('/'));
    m_path = value.left(slash + 1);
    m_name = value.mid(slash + 1);
    const qsizetype dot = m_name.lastIndexOf(QLatin1Char('.'));
    m_extension = dot < 0 ? QString() : m_name.mid(dot + 1);
}

void DocGenFile::FoundClear()
{
    m_found.clear();
    m_unique.clear();
}

std::shared_ptr<DocGenFileFound> DocGenFile::FoundDetails(qint32 i) const
{
    checkIndex(i, m_found.size());
    return m_found.at(i - 1);
}

std::shared_ptr<TAVRODBObject> DocGenFile::FoundUnique(qint32 i) const
{
    checkIndex(i, m_unique.size());
    return m_unique.at(i - 1);
}

std::shared_ptr<DocGenFileFound> DocGenFile::FoundDetailsGetNext(qint32 afterLine, qint32 afterPos) const
{
    std::shared_ptr<DocGenFileFound> best;
    for (const auto& f : m_found) {
        // Only records strictly after the given place count, so passing back the last result steps
        // past it; among records at one place the first recorded wins, since a later one must be
        // strictly earlier to replace it.
        const bool after = f->FoundAt() > afterLine || (f->FoundAt() == afterLine && f->CharPosiInContent() > afterPos);
        if (!after)
            continue;
        if (!best || f->FoundAt() < best->FoundAt()
            || (f->FoundAt() == best->FoundAt() && f->CharPosiInContent() < best->CharPosiInContent()))
            best = f;
    }
    return best;
}

std::shared_ptr<DocGenFileFound> DocGenFile::AddFoundDetails()
{
    auto record = std::make_shared<DocGenFileFound>();
    m_found.append(record);
    return record;
}

void DocGenFile::AddFoundUnique(const std::shared_ptr<TAVRODBObject>& object)
{
    // Compares pointers, so one object is kept once but two distinct objects with the same name
    // both stay.
    for (const auto& o : m_unique)
        if (o == object)
            return;
    m_unique.append(object);
}

// ---- DocGenFiles -----------------------------------------------------------------

std::shared_ptr<DocGenFile> DocGenFiles::Item(qint32 index) const
{
    checkIndex(index, m_files.size());
    return m_files.at(index - 1);
}

std::shared_ptr<DocGenFile> DocGenFiles::Add(const QString& FileName)
{
    // Keys are case-folded, so "A.sql" after "a.sql" raises, while the record keeps the name as
    // given.
    if (FileExitst(FileName))
        throw TAVROError(kDuplicateKey, kSource,
                         QStringLiteral("This key is already associated with an element of this collection"));
    auto file = std::make_shared<DocGenFile>();
    file->setFileName(FileName);
    m_files.append(file);
    m_keys.insert(FileName.toCaseFolded());
    return file;
}

bool DocGenFiles::FileExitst(const QString& FileName) const
{
    return m_keys.contains(FileName.toCaseFolded());
}

// ---- DocGenModules ---------------------------------------------------------------

std::shared_ptr<DocGenModule> DocGenModules::Item(qint32 index) const
{
    checkIndex(index, m_modules.size());
    return m_modules.at(index - 1);
}

std::shared_ptr<DocGenModule> DocGenModules::Add()
{
    auto module = std::make_shared<DocGenModule>();
    m_modules.append(module);
    // Renumbering after each change keeps Index equal to position: removing position 2 of 4 turns
    // 3 and 4 into 2 and 3.
    Reindex();
    return module;
}

void DocGenModules::Remove(qint32 index)
{
    checkIndex(index, m_modules.size());
    m_modules.removeAt(index - 1);
    Reindex();
}

void DocGenModules::Reindex()
{
    qint32 i = 1;
    for (const auto& m : m_modules)
        m->setIndex(i++);
}
