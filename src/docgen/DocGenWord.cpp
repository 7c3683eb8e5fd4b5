/*
 * Writes the Word (.docx) forms of the documentation: the complete catalogue of database objects,
 * and the report of one module with its files and the object references found in them. Both
 * writers drive the progress window step by step (NextStep, then SetProgressMax and UpdateProgress
 * within each step), build a docx::Document from the project's template, and finish with
 * SaveDocument. Object tables grow row by row through WriteObjectRowWord, which keeps the current
 * table in a pointer the caller owns and creates the table with its header on the first call.
 * RegisterWriters hooks both Generate functions into the progress window under "WORD".
 */
#include "docgen/DocGenWord.h"

#include "core/TAVRODBObject.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROError.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROVersionedObject.h"
#include "core/modFSO.h"
#include "docgen/DocGenHtml.h"
#include "docgen/DocGenModules.h"
#include "docgen/DocGenNaming.h"
#include "docgen/frmDocumentGenerationProgress.h"
#include "objects/TAVROVersionedItem.h"
#include "platform/docx/Docx.h"

namespace DocGenWord {

namespace {

using docx::BuiltinStyle;
using docx::RunFormat;

// The source named in the errors this writer raises itself.
const QString kSource = QStringLiteral("Word Document Generation");

RunFormat bold(bool on)
{
    RunFormat f;
    f.bold = on;
    return f;
}

// A run marked noProof, used for object names so that spell checking leaves them alone.
RunFormat noProof()
{
    RunFormat f;
    f.noProof = true;
    return f;
}

// The look of a table's header row: white bold text on dark grey, centred.
void headerLook(docx::Document& doc, QList<docx::Cell>& row, const QString& vAlign)
{
    const QString normal = doc.StyleId(BuiltinStyle::Normal);
    RunFormat f;
    f.bold = true;
    f.italic = false;
    f.color = docx::ColorFromBgr(0xFFFFFF);
    for (auto& cell : row) {
        cell.SetStyle(normal);
        cell.shading = docx::ColorFromBgr(0x333333);
        cell.SetFormat(f);
        cell.SetAlign(QStringLiteral("center"));
        // The caller chooses the vertical alignment: "top" for object tables, "center" for the
        // reference tables of the module report.
        cell.vAlign = vAlign;
    }
}

} // namespace

std::unique_ptr<docx::Document> NewDocument(const QString& templateName)
{
    std::unique_ptr<docx::Document> doc;
    try {
        doc = docx::Document::Create(templateName);
    } catch (const docx::DocxError& e) {
        // Only errors numbered 1 or more are passed on. Any other DocxError is swallowed, leaves
        // doc null and so ends in the -100023 error below.
        if (e.number() >= 1)
            throw TAVROError(e.number(), QStringLiteral("Word"), e.description());
    }
    // The template's name is only added to the message when one was given.
    if (!doc)
        throw TAVROError(-100023, kSource,
                         QStringLiteral("Could not open a new document")
                             + (templateName.isEmpty() ? QString() : QStringLiteral("using template '") + templateName
                                                                          + QLatin1Char('\''))
                             + QLatin1Char('.'));
    return doc;
}

// Creates a document and drops it at once. Only a DocxError turns into a returned description,
// whatever its number; other exceptions propagate.
QString TemplateProblem(const QString& templateName)
{
    try {
        docx::Document::Create(templateName);
    } catch (const docx::DocxError& e) {
        return e.description();
    }
    return {};
}

void WriteObjectRowWord(frmDocumentGenerationProgress& window, docx::Document& doc, docx::Table*& table,
                        TAVRODBObject& obj, qint32& counter, bool& writeHeader, bool withDependencies,
                        const QString& nameHeader, const TAVRODocumentDetails* details)
{
    const DocGenProject& project = window.Project();
    // Owners get their own column only when owner names are included and placed in their own
    // column; otherwise FormatObjectName decides how the owner appears.
    const bool ownerColumn = project.IncludeOwnerNames() && project.OwnerInOwnCol();
    // Column layout, 1-based: name, then owner, then dependencies, then description last. With
    // both options there are 4 columns (owner 2, dependencies 3, description 4); with dependencies
    // only there are 3 (dependencies 2). A column index of 0 marks a column that is not used.
    const int columns = 2 + (ownerColumn ? 1 : 0) + (withDependencies ? 1 : 0);
    const int ownerCol = ownerColumn ? 2 : 0;
    const int depCol = withDependencies ? (ownerColumn ? 3 : 2) : 0;
    // Null for objects that are not versioned; their dependency heading and description then stay
    // empty.
    auto* versioned = dynamic_cast<TAVROVersionedObject*>(&obj);

    // A new table is started when a header is asked for, and also when no table exists yet, even
    // if writeHeader is already false.
    if (!writeHeader && table) {
        table->AddRow();
    } else {
        writeHeader = false;
        table = &doc.AddTable(1, columns);
        table->SetWidthPct(100);
        headerLook(doc, table->Row(1), QStringLiteral("top"));
        table->At(1, 1).SetText(nameHeader.isEmpty() ? obj.ObjectDisplayName() + QStringLiteral(" Name") : nameHeader);
        if (ownerColumn)
            table->At(1, ownerCol).SetText(QStringLiteral("Owner"));
        if (withDependencies)
            table->At(1, depCol).SetText(versioned ? versioned->DocumentMiddleName() : QString());
        table->At(1, columns).SetText(QStringLiteral("Description"));
        // Percent widths indexed [owner column][dependencies], each list as long as the column
        // count and summing to 100, e.g. {33, 12, 33, 22} for name, owner, dependencies and
        // description.
        static const QList<double> widths[2][2] = {{{45, 55}, {37, 35, 28}}, {{39, 12, 49}, {33, 12, 33, 22}}};
        const auto& w = widths[ownerColumn ? 1 : 0][withDependencies ? 1 : 0];
        for (int c = 1; c <= columns; ++c)
            table->SetColumnWidth(c, w[c - 1]);
        table->SetColumnYields(columns);
        // The first data row gets its look here; rows added later through AddRow get no formatting
        // from this function.
        table->AddRow();
        RunFormat data;
        data.bold = false;
        data.color = docx::ColorFromBgr(0);
        for (auto& cell : table->Row(2)) {
            cell.shading = docx::ColorFromBgr(0xFFFFFF);
            cell.SetFormat(data);
            cell.SetAlign(QStringLiteral("left"));
        }
        // The header counts as one step of progress, separate from the row step below.
        if (counter > -1)
            window.UpdateProgress(++counter);
    }

    // The row just added is the last one: row 2 of a new table, or the row appended above.
    const int r = table->RowCount();
    QList<std::pair<QString, QString>> fields;
    // Fields already read in bulk are preferred; otherwise the object's item info is asked for
    // each row.
    if (withDependencies)
        fields = details ? details->fields : DocumentFields(obj.GetItemInfo(project.IncludeOwnerNames(), true, false).get());
    table->At(r, 1).SetText(DocGenNaming::FormatObjectName(project, obj, true), noProof());
    table->At(r, 1).nameBreaks = true;
    if (ownerColumn)
        table->At(r, ownerCol).SetText(DocGenNaming::FormatOwnerName(project, obj.Owner()), noProof());
    // The description comes from the bulk details first, then from a versioned object, else stays
    // empty.
    table->At(r, columns).SetText(details ? details->description : versioned ? versioned->Description() : QString());
    if (withDependencies) {
        docx::Cell& cell = table->At(r, depCol);
        // No side margins, so the nested table spans the whole cell.
        cell.zeroSideMargins = true;
        if (!fields.isEmpty()) {
            auto nested = std::make_shared<docx::Table>(static_cast<int>(fields.size()), 2,
                                                        cell.paragraphs.first().styleId);
            nested->SetBordersOff();
            nested->SetWidthPct(100);
            nested->SetColumnWidth(1, 65);
            nested->SetColumnWidth(2, 35);
            // The nested cells copy the run format of the cell's first paragraph, so they look
            // like the surrounding cell.
            RunFormat look = cell.paragraphs.first().markFormat;
            look.noProof = true;
            int i = 0;
            for (const auto& [name, detail] : fields) {
                ++i;
                nested->At(i, 1).SetFormat(look);
                nested->At(i, 2).SetFormat(look);
                nested->At(i, 1).SetText(name);
                nested->At(i, 1).nameBreaks = true;
                // A type is never broken, not even at its blank ("decimal(18, 4)").
                if (!detail.isEmpty())
                    nested->At(i, 2).SetText(QString(detail).replace(u' ', QChar::Nbsp));
            }
            // The nested table is attached only when there are fields; otherwise the dependency
            // cell stays empty.
            cell.nested = nested;
        }
    }
    if (counter > -1)
        window.UpdateProgress(++counter);
}

void SaveDocument(std::unique_ptr<docx::Document> doc, const QString& path)
{
    try {
        // Replaces an existing (also a read-only) file once the document is
        // complete; the document is freed while the package is compressed.
        docx::Document::SaveAndFree(std::move(doc), path);
    } catch (const docx::DocxError& e) {
        // The error keeps the writer's number and description but is reported under "Word".
        throw TAVROError(e.number(), QStringLiteral("Word"), e.description());
    }
}

void WriteCompleteDocumentation(frmDocumentGenerationProgress& window,
                                const QList<std::shared_ptr<TAVROObjectTypeCollection>>& collections, bool readInBulk)
{
    const DocGenProject& project = window.Project();
    // Three steps: START, one ADDOBJECTS- per collection, and END; the progress maximum is set
    // again at the start of each step.
    window.NextStep(); // START
    window.SetProgressMax(3);
    window.UpdateProgress(0);
    window.UpdateProgress(1); // the writer needs no application to start
    auto doc = NewDocument(project.TemplateName());
    window.UpdateProgress(2);
    doc->AppendParagraph(doc->StyleId(BuiltinStyle::Heading1), QStringLiteral("Database Object Documentation"));
    window.UpdateProgress(3);

    QList<std::shared_ptr<TAVRODBObject>> all;
    // listed holds one list per collection and is consumed in collection order through at; all
    // gathers every object, handed to reads for the bulk detail reads.
    const auto listed = DocGenHtml::ListCollections(collections, readInBulk, all);
    TAVRODocumentReads reads(std::move(all));
    qsizetype at = 0;
    for (const auto& collection : collections) {
        window.NextStep(); // ADDOBJECTS-
        // Without bulk reading each collection is enumerated on its own, and a null collection
        // yields no objects.
        const auto objects = readInBulk ? listed[at++]
                             : collection ? collection->NewEnum() : QList<std::shared_ptr<TAVRODBObject>>{};
        // An empty collection still uses up its step, so the number of steps always matches the
        // number of collections, but it gets neither heading nor table.
        if (objects.isEmpty()) {
            window.SetProgressMax(1);
            window.UpdateProgress(1);
            continue;
        }
        // One unit for the heading, one for the table header, one per row. With 5 objects the
        // maximum is 7: heading 1, header 2, rows 3 to 7.
        window.SetProgressMax(objects.size() + 2);
        qint32 counter = 0;
        window.UpdateProgress(0);
        doc->AppendParagraph(doc->StyleId(BuiltinStyle::Heading2), collection->ObjectDisplayName());
        window.UpdateProgress(++counter);
        // Reset for each collection, so every collection gets its own table with a header.
        bool writeHeader = true;
        docx::Table* table = nullptr;
        // Details are keyed by object pointer; without bulk reading the map stays empty and every
        // row asks its object.
        const auto details = readInBulk ? ReadDocumentDetails(objects, &reads) : QHash<const TAVRODBObject*, TAVRODocumentDetails>();
        for (const auto& obj : objects) {
            const auto d = details.constFind(obj.get());
            WriteObjectRowWord(window, *doc, table, *obj, counter, writeHeader, true, {},
                               d == details.cend() ? nullptr : &*d);
        }
    }
    // The document's last paragraph is set to the Normal style before saving.
    doc->End().styleId = doc->StyleId(BuiltinStyle::Normal);

    window.NextStep(); // END
    window.SetProgressMax(2);
    window.UpdateProgress(0);
    SaveDocument(std::move(doc), project.GenerateName());
    window.UpdateProgress(1);
    window.UpdateProgress(2);
}

void GenerateAllWord(frmDocumentGenerationProgress& window)
{
    // The step count starts over before the writer's first NextStep; the complete writer reads
    // details in bulk by default.
    window.setCurrentStep(0);
    WriteCompleteDocumentation(window, window.LoadObjectTypes());
}

namespace {

void labelRow(docx::Table& t, int row, const QString& label, const QString& value)
{
    // Bold label in the first column, plain value in the second.
    t.At(row, 1).SetText(label, bold(true));
    t.At(row, 2).SetText(value);
}

// The grey-on-yellow paragraph style of source text, added unless the
// document already has a style of that name (then that one is used).
QString codeStyle(docx::Document& doc)
{
    const QString normal = doc.StyleId(BuiltinStyle::Normal);
    // In the style XML, %1 is the escaped id of Normal (the base style), %2 the shading fill and
    // %3 the text colour; w:sz counts half-points, so 20 means 10 pt.
    return doc.AddParagraphStyle(
        QStringLiteral("Code"),
        QStringLiteral("<w:basedOn w:val=\"%1\"/><w:pPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"%2\"/></w:pPr>"
                       "<w:rPr><w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\" w:cs=\"Courier New\"/>"
                       "<w:noProof/><w:color w:val=\"%3\"/><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/></w:rPr>")
            .arg(docx::XmlText(normal), docx::ColorFromBgr(0xCCFFFF), docx::ColorFromBgr(0x808080)));
}

} // namespace

void WriteModuleDocumentation(frmDocumentGenerationProgress& window,
                              const QList<std::shared_ptr<TAVROObjectTypeCollection>>& collections)
{
    const DocGenProject& project = window.Project();
    // The window must have a module selected; it is dereferenced without a check.
    const DocGenModule& module = *window.Module();
    const auto files = module.Files().NewEnum();
    // Per type (1-based), the objects found in the module's files, used by the summary below.
    const auto found = window.FindObjectsInModule(collections);

    window.NextStep(); // START
    window.SetProgressMax(5);
    window.UpdateProgress(0);
    window.UpdateProgress(1);
    auto doc = NewDocument(project.TemplateName());
    const QString normal = doc->StyleId(BuiltinStyle::Normal);
    window.UpdateProgress(2);
    doc->AppendParagraph(doc->StyleId(BuiltinStyle::Heading1), QStringLiteral("Module \"") + module.Name()
                                                                  + QLatin1Char('"'));
    // The paragraph after the heading is set back to Normal before the details table is added.
    doc->End().styleId = normal;
    window.UpdateProgress(3);

    // Only non-empty values get a row. The table has 2 fixed rows (Name and Amount of Files) plus
    // one per value: with only Project and Description set it has 4 rows.
    const std::pair<const char*, QString> optional[] = {
        {"Project:", module.Project()},         {"Created By:", module.CreatedBy()},
        {"Created On:", module.CreatedOn()},    {"Developed By:", module.DevelopedBy()},
        {"Description:", module.Description()}, {"Primray Path:", module.Path()},
    };
    int rows = 2;
    for (const auto& item : optional)
        rows += item.second.isEmpty() ? 0 : 1;
    docx::Table& details = doc->AddTable(rows, 2);
    details.SetBordersOff();
    details.SetWidthPct(100);
    details.SetColumnWidth(1, 26);
    details.SetColumnWidth(2, 74);
    window.UpdateProgress(4);
    int row = 1;
    labelRow(details, row++, QStringLiteral("Name:"), module.Name());
    for (const auto& [label, value] : optional)
        if (!value.isEmpty())
            labelRow(details, row++, QLatin1String(label), value);
    labelRow(details, row, QStringLiteral("Amount of Files:"), QString::number(files.size()));
    window.UpdateProgress(5);

    // Without the summary no ADDOBJECTS- steps are made at all.
    if (project.IncludeModuleSummay()) {
        doc->AppendParagraph(doc->StyleId(BuiltinStyle::Heading2), QStringLiteral("Summary of Objects used"));
        // i is 1-based, the type numbering FoundObjectsTable uses, and collections[i - 1] is the
        // matching collection.
        for (int i = 1; i <= collections.size(); ++i) {
            window.NextStep(); // ADDOBJECTS-
            const qint32 m = found.FoundObjectCount(i);
            if (m == 0) {
                window.SetProgressMax(1);
                window.UpdateProgress(1);
                continue;
            }
            // Again one unit for the heading, one for the table header and one per object.
            window.SetProgressMax(m + 2);
            qint32 counter = 0;
            window.UpdateProgress(0);
            doc->AppendParagraph(doc->StyleId(BuiltinStyle::Heading3), collections[i - 1]->ObjectDisplayName());
            bool writeHeader = true;
            window.UpdateProgress(++counter);
            docx::Table* table = nullptr;
            for (qint32 j = 1; j <= m; ++j)
                WriteObjectRowWord(window, *doc, table, *found.Object(i, j), counter, writeHeader, true);
        }
    }

    doc->End().styleId = normal;
    window.NextStep(); // FILES
    // Per file: the optional summary, the references table set up, and the file finished. Two more
    // units cover the code style and the primary path. With 3 files and summaries the maximum is 3
    // * 3 + 2 = 11.
    const qint64 perFile = project.IncludeModuleSummayPerFile() ? 3 : 2;
    window.SetProgressMax(files.size() * perFile + 2);
    window.UpdateProgress(0);
    const QString code = codeStyle(*doc);
    // The code style's colour, used after each highlighted match to return the text to the style's
    // colour.
    const QString codeColor = doc->StyleColor(code);
    window.UpdateProgress(1);
    doc->AppendToEnd(QString(QChar(12)));
    doc->AppendParagraph(doc->StyleId(BuiltinStyle::Heading2), QStringLiteral("Files used by Module"));
    // The primary path table is written only when the module has a path.
    if (!module.Path().isEmpty()) {
        docx::Table& t = doc->AddTable(1, 2);
        t.SetWidthPct(100);
        for (auto& cell : t.Row(1)) {
            cell.bordersOff = true;
            cell.SetStyle(normal);
        }
        labelRow(t, 1, QStringLiteral("Module Primary path:"), module.Path());
        t.SetColumnWidth(1, 30);
        t.SetColumnWidth(2, 70);
    }
    // Setup has taken the first 2 units; each file then adds its own.
    qint64 counter = 2;
    window.UpdateProgress(counter);

    const bool ownerColumn = project.OwnerInOwnCol() && project.IncludeOwnerNames();
    const int columns = ownerColumn ? 4 : 3;
    for (const auto& filePtr : files) {
        const DocGenFile& file = *filePtr;
        QString note;
        // GetFileDisplayName also fills note; when it is non-empty it is written below the paths
        // table.
        const QString display = DocGenNaming::GetFileDisplayName(module.Path(), file.FileName(), note);
        doc->AppendParagraph(doc->StyleId(BuiltinStyle::Heading3), display, noProof());
        doc->End().styleId = normal;

        docx::Table& paths = doc->AddTable(2, 2);
        paths.SetWidthPct(100);
        paths.SetBordersOff();
        for (int r = 1; r <= 2; ++r)
            for (auto& cell : paths.Row(r))
                cell.SetStyle(normal);
        labelRow(paths, 1, QStringLiteral("Absolute path:"), file.Path());
        labelRow(paths, 2, QStringLiteral("File Name:"), file.Name());
        paths.SetColumnWidth(1, 30);
        paths.SetColumnWidth(2, 70);

        if (!note.isEmpty()) {
            // Indent and bold are set on the last paragraph before the note is appended after it,
            // then cleared again on the new last paragraph.
            doc->End().leftIndentTwips = 708; // 35.4 pt
            doc->End().markFormat.bold = true;
            doc->AppendParagraph(doc->End().styleId, note);
            // Back to the style's own look: an explicit "not bold" would
            // reach every later paragraph, headings included.
            doc->End().markFormat.bold.reset();
            doc->End().leftIndentTwips = 0;
        }

        if (project.IncludeModuleSummayPerFile()) {
            bool writeHeader = true;
            // -1 keeps WriteObjectRowWord from advancing progress; the file's summary counts as a
            // single unit just below.
            qint32 scratch = -1;
            docx::Table* table = nullptr;
            const QString heading = DocGenHtml::SummaryHeading(file);
            doc->AppendParagraph(doc->StyleId(BuiltinStyle::Heading4), QStringLiteral("Object Summary:"));
            for (qint32 k = 1; k <= file.FoundUniqueCount(); ++k)
                WriteObjectRowWord(window, *doc, table, *file.FoundUnique(k), scratch, writeHeader, false, heading);
            window.UpdateProgress(++counter);
        }

        doc->AppendParagraph(normal, QString());
        doc->AppendParagraph(doc->StyleId(BuiltinStyle::Heading4), QStringLiteral("Object References:"));
        doc->End().styleId = normal;

        // One row per record: records at one place are all listed, so the
        // table has no empty rows left at its end.
        const auto records = DocGenHtml::OccurrencesInTextOrder(file);
        // One header row plus one row per record, filled in text order.
        docx::Table& refs = doc->AddTable(static_cast<int>(records.size()) + 1, columns);
        refs.SetWidthPct(100);
        headerLook(*doc, refs.Row(1), QStringLiteral("center"));
        const QStringList headers = ownerColumn
            ? QStringList{QStringLiteral("Line"), QStringLiteral("Object"), QStringLiteral("Owner"), QStringLiteral("Context")}
            : QStringList{QStringLiteral("Line"), QStringLiteral("Object"), QStringLiteral("Context")};
        // Percent widths, summing to 100 in both layouts.
        const QList<double> widths = ownerColumn ? QList<double>{8.8, 27.4, 10.7, 53.1} : QList<double>{8.8, 36.1, 55.1};
        for (int c = 1; c <= columns; ++c) {
            refs.At(1, c).SetText(headers[c - 1]);
            refs.SetColumnWidth(c, widths[c - 1]);
        }
        refs.SetColumnYields(columns);
        window.UpdateProgress(++counter);

        int r = 1;
        for (const auto& rec : records) {
            ++r;
            for (auto& cell : refs.Row(r))
                cell.vAlign = QStringLiteral("top");
            const auto& obj = *rec->ObjectFound();
            refs.At(r, 1).SetText(QString::number(rec->FoundAt()));
            refs.At(r, 2).SetText(DocGenNaming::FormatObjectName(project, obj, true), noProof());
            refs.At(r, 2).nameBreaks = true;
            if (ownerColumn)
                refs.At(r, 3).SetText(DocGenNaming::FormatOwnerName(project, obj.Owner()));
            docx::Cell& context = refs.At(r, columns);
            context.SetStyle(code);
            context.zeroSideMargins = true;
            // PositionStart is the number of snippet characters before the match and PositionEnd
            // the 1-based position just after it. With PositionStart 23 and a 5-character name,
            // PositionEnd is 29: left(23), then mid(23, 5) highlighted, then mid(28).
            const QString s = rec->FoundString();
            const qsizetype start = rec->PositionStart();
            const qsizetype end = rec->PositionEnd(); // 1-based: the first character after the match
            context.AppendText(s.left(start));
            RunFormat match;
            match.bold = true;
            // The match is shown bold and in a colour of its own.
            match.color = docx::ColorFromBgr(210);
            context.AppendText(s.mid(start, end - 1 - start), match);
            RunFormat after;
            after.bold = false;
            // The text after the match goes back to the code style's colour; when the style names
            // none, only bold is turned off.
            if (!codeColor.isEmpty())
                after.color = codeColor;
            context.AppendText(s.mid(end - 1), after);
        }
        window.UpdateProgress(++counter);
    }

    window.NextStep(); // END
    window.SetProgressMax(2);
    window.UpdateProgress(0);
    SaveDocument(std::move(doc), project.GenerateName());
    window.UpdateProgress(1);
    window.UpdateProgress(2);
}

void GenerateModuleWord(frmDocumentGenerationProgress& window)
{
    window.setCurrentStep(0);
    WriteModuleDocumentation(window, window.LoadObjectTypes());
}

void RegisterWriters()
{
    using P = frmDocumentGenerationProgress;
    // Each writer is registered only when none is registered yet, so calling this more than once
    // changes nothing.
    if (!P::HasWriter(P::Scope::Complete, QStringLiteral("WORD")))
        P::RegisterWriter(P::Scope::Complete, QStringLiteral("WORD"), GenerateAllWord);
    if (!P::HasWriter(P::Scope::Module, QStringLiteral("WORD")))
        P::RegisterWriter(P::Scope::Module, QStringLiteral("WORD"), GenerateModuleWord);
}

} // namespace DocGenWord
