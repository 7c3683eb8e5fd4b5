#pragma once

#include <QList>
#include <QString>

#include <memory>

struct TAVRODocumentDetails;
class TAVRODBObject;
class TAVROObjectTypeCollection;
class frmDocumentGenerationProgress;

namespace docx {
class Document;
class Table;
} // namespace docx

// The word-processing documents of the documentation generator, written as
// .docx packages from the project's template.
namespace DocGenWord {

// A new document from the project's template (a blank one for an empty
// name). A template that cannot be used fails with its own error; the
// writer's own error (-100023) when no document results at all.
std::unique_ptr<docx::Document> NewDocument(const QString& templateName);
// Why the template cannot serve the writer (not a .dotx/.docx package, damaged),
// or empty when it can.
QString TemplateProblem(const QString& templateName);

// One row of a Word object table (name, owner, dependencies, description by
// the project's options). On the first row (writeHeader true) the table is
// made at the end of the document with its header row. A counter of 0 or
// more advances once for the header and once per row, shown as progress;
// -1 leaves the progress alone. nameHeader replaces the name column heading
// when not empty.
// details: the object's fields and description already read (null: the
// object is asked).
void WriteObjectRowWord(frmDocumentGenerationProgress& window, docx::Document& doc, docx::Table*& table,
                        TAVRODBObject& obj, qint32& counter, bool& writeHeader, bool withDependencies,
                        const QString& nameHeader = {}, const TAVRODocumentDetails* details = nullptr);

// Deletes an existing output file (also a read-only one) and saves; the
// document is freed.
void SaveDocument(std::unique_ptr<docx::Document> doc, const QString& path);

// readInBulk as for the HTML page.
void WriteCompleteDocumentation(frmDocumentGenerationProgress& window,
                                const QList<std::shared_ptr<TAVROObjectTypeCollection>>& collections,
                                bool readInBulk = true);
void GenerateAllWord(frmDocumentGenerationProgress& window);

void WriteModuleDocumentation(frmDocumentGenerationProgress& window,
                              const QList<std::shared_ptr<TAVROObjectTypeCollection>>& collections);
void GenerateModuleWord(frmDocumentGenerationProgress& window);

// Registers the Word writers with the progress window (once).
void RegisterWriters();

} // namespace DocGenWord
