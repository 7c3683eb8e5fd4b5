#pragma once

#include <QList>
#include <QString>

#include <memory>

struct TAVRODocumentDetails;
class DocGenFile;
class DocGenFileFound;
class TAVRODBObject;
class TAVROObjectTypeCollection;
class frmDocumentGenerationProgress;

// The HTML pages of the documentation generator: one page text built in
// memory line by line (tab indent, text, CR LF) and written whole at the end.
namespace DocGenHtml {

// Appends indent tabs (none for 0 or less), the text and CR LF.
void AppendLine(QString& html, const QString& text, int indent);
// Empties the page and writes the frame's start: document type, head with
// the title (as given, not escaped) and the fixed style sheet, body and the
// content division.
void StartHTML(QString& html, const QString& title);
void EndHTML(QString& html);
// Escapes &, <, > and the double quote; line breaks (CR LF or LF) become <br>.
// An empty text is "&nbsp;" when asked for, else empty.
QString HTMLEncode(const QString& text, bool nbspWhenEmpty);

// One row of an object table: name, owner (when the project has owner names
// in a column of their own), dependencies (when asked for: the object's
// parameters, columns or trigger actions) and description. The first row of a
// table (writeHeader true) opens the table and writes its header row; the
// caller closes it with "</table>". A counter of 0 or more advances by one
// for the header and for the row, and each value is shown as progress; -1
// leaves the progress alone.
// nameHeader replaces the name column's heading (the object's type and
// " Name") when not empty.
// details: the object's fields and description already read (null: the
// object is asked).
void WriteObjectRowHTML(frmDocumentGenerationProgress& window, QString& html, TAVRODBObject& obj, qint32& counter,
                        bool& writeHeader, bool withDependencies, const QString& nameHeader = {},
                        const TAVRODocumentDetails* details = nullptr);

// The page as written to disk: characters outside ASCII become numeric
// character references, so that the page reads the same whatever encoding a
// browser assumes (it declares none).
QByteArray PageBytes(const QString& html);

// Read in bulk, each collection's objects are listed up front (and added to
// all): what the reads of their details share is then read once for all.
// Not in bulk: nothing is listed.
QList<QList<std::shared_ptr<TAVRODBObject>>>
ListCollections(const QList<std::shared_ptr<TAVROObjectTypeCollection>>& collections, bool readInBulk,
                QList<std::shared_ptr<TAVRODBObject>>& all);

// The complete documentation in HTML, after the "GETOBJECTS-" rows: the
// "START", "ADDOBJECTS-" and "END" rows, writing the page to the project's
// GenerateName at the very end.
// The objects' fields and descriptions are read per type in a few statements;
// readInBulk false asks each object (the same page, slower: what the bulk
// reads are checked against).
void WriteCompleteDocumentation(frmDocumentGenerationProgress& window,
                                const QList<std::shared_ptr<TAVROObjectTypeCollection>>& collections,
                                bool readInBulk = true);
// The whole run of the complete documentation in HTML.
void GenerateAllHTML(frmDocumentGenerationProgress& window);

// The module documentation in HTML, after the "GETOBJECTS-" rows: the search
// of the module's files ("FINDOBJECTS-" rows), then the page: module details,
// the summary of objects used (when asked for), the file list and one section
// per file with every place the file names an object.
void WriteModuleDocumentation(frmDocumentGenerationProgress& window,
                              const QList<std::shared_ptr<TAVROObjectTypeCollection>>& collections);
void GenerateModuleHTML(frmDocumentGenerationProgress& window);

// A file's occurrence records in the order of line and position; records at
// the same place all stay, in the order they were recorded.
QList<std::shared_ptr<DocGenFileFound>> OccurrencesInTextOrder(const DocGenFile& file);

// The name column heading of a per-file summary: empty (each object's own
// type) when its objects are of one type, a neutral one when they mix types.
QString SummaryHeading(const DocGenFile& file);

// Registers the HTML writers with the progress window (once).
void RegisterWriters();

} // namespace DocGenHtml
