#pragma once

#include "docgen/DocGenFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAVRODBObject;

// Finding the database objects a module's files use. An occurrence of one of
// an object's six spellings counts when it stands between boundary characters
// (or the start or end of the text); letter case is ignored.
namespace DocGenSearch {

// The six written forms of an object name, in search order: N, [N], O.N,
// O.[N], [O].N, [O].[N].
std::array<QString, 6> ObjectNameSpellings(const QString& Name, const QString& Owner);

// True for the empty text and for tab, line feed, carriage return, blank,
// double and single quote, comma, semicolon and the two braces.
bool IsBoundaryChar(QStringView c);
// The line feeds in the text plus 1.
qint32 GetLineNumber(QStringView text);
// The text around the occurrence at the 1-based position: at most 20
// characters each side, "..." where more was cut off. PositionStart is the
// number of snippet characters before the occurrence.
QString GetContextSnippet(const QString& content, qint32 position, qint32 length, qint32* PositionStart = nullptr);

// Records every occurrence of the object in the file, reading the file anew
// (a missing file is empty text). True when at least one was recorded. This is
// the plain form, one object at a time; a module run uses FindObjectsInFiles.
bool SearchFileForObject(DocGenFile& file, const std::shared_ptr<TAVRODBObject>& obj);

// The distinct objects of each type found in a module, per type in the order
// first found. Types are numbered from 1 in the order of the type list.
class FoundObjectsTable {
public:
    explicit FoundObjectsTable(int types = 0) : m_rows(types) {}
    int TypeCount() const { return static_cast<int>(m_rows.size()); }
    // The row's objects are at slots 1..FoundObjectCount.
    qint32 FoundObjectCount(int type) const;
    bool IsObjectFound(int type, const std::shared_ptr<TAVRODBObject>& obj) const;
    std::shared_ptr<TAVRODBObject> Object(int type, qint32 slot) const;
    void Add(int type, std::shared_ptr<TAVRODBObject> obj);

private:
    std::vector<QList<std::shared_ptr<TAVRODBObject>>> m_rows;
};

// One accepted occurrence: type and object by their 0-based place in the
// index, spelling 0..5, position 0-based in UTF-16 units of the text.
struct Hit {
    std::uint32_t type;
    std::uint32_t object;
    std::uint32_t spelling;
    std::int32_t position;
    std::uint32_t length;

    friend bool operator<(const Hit& a, const Hit& b)
    {
        if (a.type != b.type)
            return a.type < b.type;
        if (a.object != b.object)
            return a.object < b.object;
        if (a.spelling != b.spelling)
            return a.spelling < b.spelling;
        return a.position < b.position;
    }
};

// An occurrence with what its record shows: line, snippet and the snippet
// characters before the name.
struct Occurrence {
    Hit hit;
    qint32 line;
    qint32 positionStart;
    QString snippet;
};

// How a file is read: in blocks of at most blockBytes, so that a file of any
// size takes a bounded amount of memory.
struct ScanLimits {
    qint64 blockBytes = 4 << 20;
    // Bytes of blocks read and not yet scanned, over all threads of a search.
    qint64 bytesInFlight = 16 << 20;
};

// Every spelling of every object in one dictionary, so that one pass over a
// text finds all their occurrences. A spelling without boundary characters
// can only match a whole token (a run of non-boundary characters): one hash
// lookup per token finds it. The few spellings that hold boundary characters
// (names with blanks, quotes, commas...) are searched for directly.
//
// Matching folds letter case one code point at a time, as the platform's
// case-insensitive comparison does, so positions keep their meaning.
class ObjectNameIndex {
public:
    ObjectNameIndex();
    ~ObjectNameIndex();
    ObjectNameIndex(const ObjectNameIndex&) = delete;
    ObjectNameIndex& operator=(const ObjectNameIndex&) = delete;

    // Adds one type's objects as (name, owner) pairs, in collection order.
    void AddType(const QList<std::pair<QString, QString>>& objects);
    int TypeCount() const;
    qint32 ObjectCount(int type) const;

    // Scans a file block by block, decoded as ReadClientText decodes it (a
    // missing file is empty text). The occurrences come sorted by type,
    // object, spelling and position: the order in which the plain search
    // records them. bytesRead(n) is called after each block with the bytes it
    // took (negative when an 8-bit file is read again from its start). Safe
    // to call from several threads at once.
    std::vector<Occurrence> ScanFile(const QString& path, const ScanLimits& limits = {},
                                     const std::function<void(qint64)>& bytesRead = {}) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Folds letter case code point by code point; a code point whose folded form
// would change the length is kept.
QString FoldCase(QStringView s);

// The text of a client source file: UTF-8 or UTF-16 by its byte-order
// mark (which is not part of the text); without one UTF-8 when the bytes are
// valid UTF-8, else Windows-1252, the 8-bit code page such files come in.
QString DecodeClientText(const QByteArray& bytes);
// The decoded text of a file; a missing file is empty text.
QString ReadClientText(const QString& path);

// The search phase of a module run: clears every file's results, reads each
// file once and records every occurrence of every object of every type, with
// exactly the records, record order and distinct objects of searching object
// by object. types[i] lists the objects of type i+1 in collection order.
// progress(bytesDone, bytesTotal) is called on the calling thread now and then,
// also within a large file, and once at the end. A file that cannot be read
// raises its error after the others are done. threads 0 chooses by the machine.
FoundObjectsTable FindObjectsInFiles(const QList<std::shared_ptr<DocGenFile>>& files,
                                     const QList<QList<std::shared_ptr<TAVRODBObject>>>& types,
                                     const std::function<void(qint64, qint64)>& progress = {}, int threads = 0,
                                     const ScanLimits& limits = {});

} // namespace DocGenSearch
