#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

class TAVRODBObject;

// One occurrence of a database object's name in a module file. A new record
// has no object, zero numbers and an empty snippet.
class DocGenFileFound {
public:
    std::shared_ptr<TAVRODBObject> ObjectFound() const { return m_object; }
    void setObjectFound(std::shared_ptr<TAVRODBObject> value) { m_object = std::move(value); }
    // 1-based line: the line feeds before the occurrence plus 1.
    qint32 FoundAt() const { return m_foundAt; }
    void setFoundAt(qint32 value) { m_foundAt = value; }
    // The context snippet around the occurrence.
    QString FoundString() const { return m_foundString; }
    void setFoundString(const QString& value) { m_foundString = value; }
    // Snippet characters before the occurrence.
    qint32 PositionStart() const { return m_positionStart; }
    void setPositionStart(qint32 value) { m_positionStart = value; }
    // 1-based snippet position of the first character after the occurrence.
    qint32 PositionEnd() const { return m_positionEnd; }
    void setPositionEnd(qint32 value) { m_positionEnd = value; }
    // 1-based character position in the whole file text.
    qint32 CharPosiInContent() const { return m_charPosi; }
    void setCharPosiInContent(qint32 value) { m_charPosi = value; }

private:
    std::shared_ptr<TAVRODBObject> m_object;
    qint32 m_foundAt = 0;
    QString m_foundString;
    qint32 m_positionStart = 0;
    qint32 m_positionEnd = 0;
    qint32 m_charPosi = 0;
};

// One file of a module with the results of the last documentation run.
class DocGenFile {
public:
    QString FileName() const { return m_fileName; }
    // Also derives Path (up to and including the last "/"), Name (after it) and
    // Extenstion (after the last "." of Name; "" when Name has none).
    void setFileName(const QString& value);
    QString Extenstion() const { return m_extension; }
    QString Path() const { return m_path; }
    QString Name() const { return m_name; }

    qint32 FoundCount() const { return static_cast<qint32>(m_found.size()); }
    qint32 FoundUniqueCount() const { return static_cast<qint32>(m_unique.size()); }
    void FoundClear();
    // 1-based; an index out of range raises.
    std::shared_ptr<DocGenFileFound> FoundDetails(qint32 i) const;
    std::shared_ptr<TAVRODBObject> FoundUnique(qint32 i) const;
    // The record with the smallest (FoundAt, CharPosiInContent) strictly after
    // the pair given; of equal pairs the one added first. nullptr when none.
    std::shared_ptr<DocGenFileFound> FoundDetailsGetNext(qint32 afterLine, qint32 afterPos) const;
    std::shared_ptr<DocGenFileFound> AddFoundDetails();
    // Adds the object unless this very object (not its name) is listed.
    void AddFoundUnique(const std::shared_ptr<TAVRODBObject>& object);

private:
    QString m_fileName;
    QString m_extension;
    QString m_path;
    QString m_name;
    QList<std::shared_ptr<DocGenFileFound>> m_found;
    QList<std::shared_ptr<TAVRODBObject>> m_unique;
};

// The files of one module in the order added, unique by full name ignoring case.
class DocGenFiles {
public:
    // 1-based; an index out of range raises.
    std::shared_ptr<DocGenFile> Item(qint32 index) const;
    // A name already listed (ignoring case) raises and changes nothing.
    std::shared_ptr<DocGenFile> Add(const QString& FileName);
    // Plain text comparison ignoring case, without any path normalisation.
    bool FileExitst(const QString& FileName) const;
    qint32 Count() const { return static_cast<qint32>(m_files.size()); }
    void Clear()
    {
        m_files.clear();
        m_keys.clear();
    }
    const QList<std::shared_ptr<DocGenFile>>& NewEnum() const { return m_files; }
    auto begin() const { return m_files.cbegin(); }
    auto end() const { return m_files.cend(); }

private:
    QList<std::shared_ptr<DocGenFile>> m_files;
    // The case-folded names, so that a list of thousands of files loads in linear time.
    QSet<QString> m_keys;
};
