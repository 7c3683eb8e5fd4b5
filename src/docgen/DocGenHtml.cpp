/*
 * Builds HTML documentation pages for database objects: either one page listing every object type,
 * or one page for a module with its files and the object occurrences found in them. StartHTML
 * opens a page with an embedded style sheet, the writers append lines through AppendLine or
 * appendCellLine, and EndHTML closes the page. writePage then turns the text into pure ASCII
 * bytes, with numeric character references, and replaces the output file. Progress goes through
 * the frmDocumentGenerationProgress window: each phase calls NextStep, sets a maximum and advances
 * a counter that the row writer shares. RegisterWriters hooks both generators into the window's
 * registry under "HTML".
 */
#include "docgen/DocGenHtml.h"

#include "core/TAVRODBObject.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROError.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROVersionedObject.h"
#include "core/modFSO.h"
#include "objects/TAVROVersionedItem.h"
#include "platform/base/FileWrite.h"
#include "docgen/DocGenModules.h"
#include "docgen/DocGenNaming.h"
#include "docgen/frmDocumentGenerationProgress.h"
#include "platform/docx/Docx.h"

#include <QFile>

#include <algorithm>

namespace DocGenHtml {

namespace {

// Each rule is written on its own line, indented twice, inside the head's style element, in array
// order.
const char* const kStyleSheet[] = {
    "body { font: normal normal 100 12px Verdana, Arial, Helvetica, sans-serif; color: #002157; margin: 0px 0px 50px "
    "0px; background-color: #E7EDF5; }",
    "h1 { font-size: 19px; margin: 15px 5px 15px 20px; }",
    "h2 { font-size: 17px; margin: 25px 5px 15px 20px; }",
    "h3 { font-size: 15px; margin: 10px 5px 10px 20px; }",
    "h4 { font-size: 13px; margin: 10px 5px 10px 50px; }",
    "a:link { color: #0054A6; text-decoration: none; }",
    "a:visited { color: #818181; text-decoration: none; }",
    "a:active { color: #A5BAFF; text-decoration: none; }",
    "a:hover { color: #A5BAFF; text-decoration: underline; }",
    "hr { margin-top: 20px; border: 1px solid #002157; height: 2px; width: 400px; }",
    "hr.sub { margin-top: 15px; width: 200px; height: 1px;  }",
    "table { border: 1px solid #002157; width: 700px; margin-left: 50px; margin-right: 50px; }",
    "table.filelist { width: 400px; margin: 15px 10px 20px 50px; }",
    "table.filelist td { padding-left: 20px; }",
    "th { padding: 1px 1px 1px 1px; font-weight: bold; font-size: 13px; color: #E7EDF5; background-color: #002157; "
    "border: 1px solid #002157; border-top-width: 0px; }",
    "td { padding: 1px 1px 1px 1px; font-size: 12px; border: 1px solid #002157; border-top-width: 0px; "
    "vertical-align : top; }",
    "td.line { text-align: right; padding-right: 5px; }",
    "td.note { padding-left: 50px; padding-top: 10px; padding-bottom: 10px; font-weight: bold; }",
    "table.frameless { width:100%; border: 0px; margin: 0px 0px 0px 0px; }",
    "table.frameless td { border: 0px; }",
    "table.details { border: 0px; }",
    "table.details td { border: 0px; }",
    "table.back { border: 0px; margin-top: 20px; }",
    "table.back td { border: 0px; }",
    ".bold { font-weight: bold; }",
    ".code { font-family: \"Courier New\", Courier, monospace; color: #808080; background-color: #FFFFCC; }",
    ".contextobject { font-weight: bold; color: #d20000; }",
    "div#pagecontent { width: 800px; margin: 15px 5px 0px 15px; }",
};

// Serves as both the title element and the h1 heading of the complete page, so it must stay free
// of markup characters.
const QString kTitle = QStringLiteral("Database Object Documentation");

} // namespace

// Writes the text after indent tabs and ends it with CRLF; an indent of zero or less adds no tab.
// For example, indent 2 and "x" give "\t\tx\r\n".
void AppendLine(QString& html, const QString& text, int indent)
{
    if (indent > 0)
        html += QString(indent, QLatin1Char('\t'));
    html += text;
    html += QLatin1String("\r\n");
}

// Clears html first, so anything built before is lost. The title goes in unencoded, so callers
// pass text that is already encoded. The page is left open inside the pagecontent div, and only a
// later EndHTML closes it.
void StartHTML(QString& html, const QString& title)
{
    html.clear();
    AppendLine(html, QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"), 0);
    AppendLine(html, QStringLiteral("<html>"), 0);
    AppendLine(html, QStringLiteral("<head>"), 0);
    AppendLine(html, QStringLiteral("<title>") + title + QStringLiteral("</title>"), 1);
    AppendLine(html, QStringLiteral("<style type=\"text/css\">"), 1);
    for (const char* rule : kStyleSheet)
        AppendLine(html, QLatin1String(rule), 2);
    AppendLine(html, QStringLiteral("</style>"), 1);
    AppendLine(html, QStringLiteral("</head>"), 0);
    AppendLine(html, QStringLiteral("<body>"), 0);
    AppendLine(html, QStringLiteral("<div id=\"pagecontent\">"), 0);
}

// Closes the div, body and html elements in the reverse of the order StartHTML opened them.
void EndHTML(QString& html)
{
    AppendLine(html, QStringLiteral("</div>"), 0);
    AppendLine(html, QStringLiteral("</body>"), 0);
    AppendLine(html, QStringLiteral("</html>"), 0);
}

// Non-empty text without any markup character, line break or left-out character comes back
// unchanged. Any other text loses its left-out characters and then gets entities and <br>. Empty
// text gives "&nbsp;" when nbspWhenEmpty is set, else an empty string. For example, "a<b\r\nc"
// becomes "a&lt;b<br>c".
QString HTMLEncode(const QString& text, bool nbspWhenEmpty)
{
    // Most texts need nothing: they are given back as they are.
    const bool asIs = !text.isEmpty() && std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'&' || u == u'<' || u == u'>' || u == u'"' || u == u'\n' || u == u'\r' || docx::IsLeftOutChar(u);
    });
    if (asIs)
        return text;
    QString s = text;
    // Control characters have no place in HTML; the Word writer leaves out the same ones.
    s.removeIf([](QChar c) { return docx::IsLeftOutChar(c.unicode()); });
    // Text made only of left-out characters ends up here as well.
    if (s.isEmpty())
        return nbspWhenEmpty ? QStringLiteral("&nbsp;") : QString();
    // '&' goes first so the entities added below are not escaped again: "<" becomes "&lt;", not
    // "&amp;lt;".
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    s.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    // CRLF is replaced before a lone LF, so one CRLF pair gives one <br> rather than two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    s.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return s;
}

namespace {

// AppendLine(html, open + HTMLEncode(text, true) + "</td>", indent), without
// the texts in between.
void appendCellLine(QString& html, QLatin1String open, const QString& text, int indent)
{
    for (int i = 0; i < indent; ++i)
        html += QLatin1Char('\t');
    html += open;
    // Marks where the cell text starts, so the raw copy can be cut off again if it needs encoding.
    const qsizetype at = html.size();
    html += text;
    // Most texts need nothing: those that do are encoded in full.
    const QStringView added = QStringView(html).mid(at);
    // Empty text also takes this path, so an empty cell gets "&nbsp;", just as HTMLEncode(text,
    // true) would give.
    if (added.isEmpty() || std::any_of(added.cbegin(), added.cend(), [](QChar c) {
            const char16_t u = c.unicode();
            return u == u'&' || u == u'<' || u == u'>' || u == u'"' || u == u'\n' || u == u'\r' || docx::IsLeftOutChar(u);
        })) {
        // Drops the raw copy and appends the encoded form in its place. The result is the same as
        // the AppendLine form in every case.
        html.truncate(at);
        html += HTMLEncode(text, true);
    }
    html += QLatin1String("</td>\r\n");
}

} // namespace

// Appends one table row for obj. While writeHeader is set, it first opens the table and writes the
// header row, then clears the flag, so the caller must write "</table>" once rows are written. A
// counter of -1 turns off progress updates; otherwise the counter rises by one for the header and
// one for each row. withDependencies adds a middle column holding a nested table of name and
// detail pairs. When details is given, it supplies the fields and the description; otherwise they
// are read from the object.
void WriteObjectRowHTML(frmDocumentGenerationProgress& window, QString& html, TAVRODBObject& obj, qint32& counter,
                        bool& writeHeader, bool withDependencies, const QString& nameHeader,
                        const TAVRODocumentDetails* details)
{
    const DocGenProject& project = window.Project();
    const bool ownerColumn = project.IncludeOwnerNames() && project.OwnerInOwnCol();
    // Every layout fills 100%: owner column with dependencies 30+8+25+37, owner without 39+12+49,
    // no owner with dependencies 35+25+40, and no owner without 45+55.
    const char* nameWidth = ownerColumn ? (withDependencies ? "30%" : "39%") : (withDependencies ? "35%" : "45%");
    const char* ownerWidth = withDependencies ? "8%" : "12%";
    const char* descriptionWidth = ownerColumn ? (withDependencies ? "37%" : "49%") : (withDependencies ? "40%" : "55%");
    // nullptr for an object that is not versioned, which leaves the middle heading and the
    // description empty.
    auto* versioned = dynamic_cast<TAVROVersionedObject*>(&obj);

    if (writeHeader) {
        writeHeader = false;
        AppendLine(html, QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\">"), 0);
        AppendLine(html, QStringLiteral("<tr>"), 0);
        // The default heading comes from the object of the first row only, as its display name
        // followed by " Name".
        const QString heading = nameHeader.isEmpty() ? obj.ObjectDisplayName() + QStringLiteral(" Name") : nameHeader;
        AppendLine(html, QStringLiteral("<th width=\"%1\">%2</th>").arg(QLatin1String(nameWidth), HTMLEncode(heading, false)), 1);
        if (ownerColumn)
            AppendLine(html, QStringLiteral("<th width=\"%1\">Owner</th>").arg(QLatin1String(ownerWidth)), 1);
        if (withDependencies)
            AppendLine(html, QStringLiteral("<th width=\"25%\">%1</th>")
                                 .arg(HTMLEncode(versioned ? versioned->DocumentMiddleName() : QString(), true)), 1);
        AppendLine(html, QStringLiteral("<th width=\"%1\">Description</th>").arg(QLatin1String(descriptionWidth)), 1);
        AppendLine(html, QStringLiteral("</tr>"), 0);
        if (counter > -1)
            window.UpdateProgress(++counter);
    }

    html += QLatin1String("<tr>\r\n");
    QList<std::pair<QString, QString>> fields;
    if (withDependencies)
        fields = details ? details->fields : DocumentFields(obj.GetItemInfo(project.IncludeOwnerNames(), true, false).get());
    appendCellLine(html, QLatin1String("<td>"), DocGenNaming::FormatObjectName(project, obj, true), 1);
    if (ownerColumn)
        appendCellLine(html, QLatin1String("<td>"), DocGenNaming::FormatOwnerName(project, obj.Owner()), 1);
    if (withDependencies) {
        // The cell's own lines, then an empty line.
        html += QLatin1String("\t<td>\r\n");
        // An empty field list gives a non-empty cell, so the row keeps its borders.
        if (fields.isEmpty()) {
            html += QLatin1String("\t\t&nbsp;\r\n");
        } else {
            html += QLatin1String("\t\t<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" class=\"frameless\">\r\n");
            for (const auto& [name, detail] : fields) {
                html += QLatin1String("\t\t<tr>\r\n");
                // Column names may hold markup characters: they are escaped like every other text.
                appendCellLine(html, QLatin1String("<td width=\"65%\">"), name, 3);
                appendCellLine(html, QLatin1String("<td width=\"35%\">"), detail, 3);
                html += QLatin1String("\t\t</tr>\r\n");
            }
            html += QLatin1String("\t\t</table>\r\n");
        }
        // The leading CRLF leaves an empty line before the closing tag.
        html += QLatin1String("\r\n\t</td>\r\n");
    }
    appendCellLine(html, QLatin1String("<td>"),
                   details ? details->description : versioned ? versioned->Description() : QString(), 1);
    html += QLatin1String("</tr>\r\n");
    if (counter > -1)
        window.UpdateProgress(++counter);
}

// Produces bytes that are all below 0x80. ASCII characters are copied as they are, and every other
// code point becomes a decimal reference, so the page reads the same in any ASCII-compatible
// encoding. A valid surrogate pair gives one reference: D83D DE00 gives "&#128512;". A surrogate
// without its partner is written as its own value.
QByteArray PageBytes(const QString& html)
{
    QByteArray out;
    // Leaves a sixteenth extra for the references, which take several bytes each.
    out.reserve(html.size() + html.size() / 16);
    const auto units = QStringView(html);
    const char16_t* d = units.utf16();
    for (qsizetype i = 0; i < units.size(); ++i) {
        const char16_t u = units[i].unicode();
        if (u < 0x80) {
            // A run of ASCII characters, copied at once.
            qsizetype end = i + 1;
            while (end < units.size() && d[end] < 0x80)
                ++end;
            const qsizetype at = out.size();
            out.resize(at + (end - i));
            char* to = out.data() + at;
            for (qsizetype k = i; k < end; ++k)
                *to++ = static_cast<char>(d[k]);
            // Steps back one place because the loop's ++i moves on to end.
            i = end - 1;
            continue;
        }
        char32_t cp = u;
        if (QChar::isHighSurrogate(u) && i + 1 < units.size() && QChar::isLowSurrogate(units[i + 1].unicode()))
            cp = QChar::surrogateToUcs4(u, units[++i].unicode());
        out += "&#" + QByteArray::number(static_cast<quint32>(cp)) + ';';
    }
    return out;
}

namespace {

// Replaces the output file by the page: an existing file (also a read-only
// one) goes only now that the page is complete.
void writePage(const QString& path, const QString& html)
{
    // The new page gets the usual mode, not the old file's read-only one.
    QString error;
    // On failure, throws TAVROError 75 with the path and the writer's message, and the page is not
    // written.
    if (!platform::writeFileAtomically(path, PageBytes(html), &error, {.keepMode = false}))
        throw TAVROError(75, QStringLiteral("modFSO"), QStringLiteral("%1: %2").arg(path, error));
}

} // namespace

// In bulk mode, enumerates each collection once and returns the lists in the order of collections,
// appending every object to all; a null collection gives an empty list. Otherwise it returns an
// empty list and leaves all untouched, so callers must not index the result.
QList<QList<std::shared_ptr<TAVRODBObject>>>
ListCollections(const QList<std::shared_ptr<TAVROObjectTypeCollection>>& collections, bool readInBulk,
                QList<std::shared_ptr<TAVRODBObject>>& all)
{
    QList<QList<std::shared_ptr<TAVRODBObject>>> listed;
    if (readInBulk)
        for (const auto& collection : collections) {
            listed << (collection ? collection->NewEnum() : QList<std::shared_ptr<TAVRODBObject>>{});
            all << listed.last();
        }
    return listed;
}

// Runs a START step, then one ADDOBJECTS step for each collection (empty ones included), then an
// END step. Each collection with objects gets an h2 heading and a table; collections are separated
// by a short rule. In bulk mode, the document details of each collection's objects are read
// together before its rows.
void WriteCompleteDocumentation(frmDocumentGenerationProgress& window,
                                const QList<std::shared_ptr<TAVROObjectTypeCollection>>& collections, bool readInBulk)
{
    QString page;
    window.NextStep(); // START
    window.SetProgressMax(2);
    window.UpdateProgress(0);
    StartHTML(page, kTitle);
    window.UpdateProgress(1);
    AppendLine(page, QStringLiteral("<h1>") + kTitle + QStringLiteral("</h1>"), 0);
    window.UpdateProgress(2);

    bool first = true;
    QList<std::shared_ptr<TAVRODBObject>> all;
    const auto listed = ListCollections(collections, readInBulk, all);
    // Holds every listed object in bulk mode and nothing otherwise.
    TAVRODocumentReads reads(std::move(all));
    qsizetype at = 0;
    for (const auto& collection : collections) {
        window.NextStep(); // ADDOBJECTS-
        // at advances only in bulk mode, which keeps listed aligned with collections.
        const auto objects = readInBulk ? listed[at++]
                             : collection ? collection->NewEnum() : QList<std::shared_ptr<TAVRODBObject>>{};
        if (objects.isEmpty()) {
            window.SetProgressMax(1);
            window.UpdateProgress(1);
            continue;
        }
        // One step for the heading, one for the table header and one per row. For 3 objects the
        // maximum is 5: the heading brings the counter to 1, the header to 2, and the rows to 3, 4
        // and 5.
        window.SetProgressMax(objects.size() + 2);
        qint32 counter = 0;
        window.UpdateProgress(0);
        if (!first)
            AppendLine(page, QStringLiteral("<hr class=\"sub\">"), 0);
        first = false;
        // A null collection yields no objects and is skipped above, so collection is set here.
        AppendLine(page, QStringLiteral("<h2>") + HTMLEncode(collection->ObjectDisplayName(), true)
                             + QStringLiteral("</h2>"), 0);
        window.UpdateProgress(++counter);
        bool writeHeader = true;
        // Without bulk reads, the map is empty and every row reads its own fields.
        const auto details = readInBulk ? ReadDocumentDetails(objects, &reads) : QHash<const TAVRODBObject*, TAVRODocumentDetails>();
        for (const auto& obj : objects) {
            const auto d = details.constFind(obj.get());
            // An object missing from the map gets nullptr and falls back to its own reads.
            WriteObjectRowHTML(window, page, *obj, counter, writeHeader, true, {}, d == details.cend() ? nullptr : &*d);
        }
        // The first row opened the table, so there is always a table to close here.
        AppendLine(page, QStringLiteral("</table>"), 0);
    }
    AppendLine(page, QStringLiteral("<hr>"), 0);
    EndHTML(page);

    window.NextStep(); // END
    window.SetProgressMax(1);
    window.UpdateProgress(0);
    // The output file changes only now that the whole page is built.
    writePage(window.Project().GenerateName(), page);
    window.UpdateProgress(1);
}

void GenerateAllHTML(frmDocumentGenerationProgress& window)
{
    // Resets the step index so that the NextStep calls in the phases count from the start.
    window.setCurrentStep(0);
    WriteCompleteDocumentation(window, window.LoadObjectTypes());
}

// Stable sort by line, then by character position, so records at the same pair keep the order in
// which they were added. For example, (3,40), (2,90), (3,12) become (2,90), (3,12), (3,40).
QList<std::shared_ptr<DocGenFileFound>> OccurrencesInTextOrder(const DocGenFile& file)
{
    QList<std::shared_ptr<DocGenFileFound>> records;
    for (qint32 i = 1; i <= file.FoundCount(); ++i)
        records.append(file.FoundDetails(i));
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return std::pair(a->FoundAt(), a->CharPosiInContent()) < std::pair(b->FoundAt(), b->CharPosiInContent());
    });
    return records;
}

// Gives "Object Name" when the file's unique objects have more than one display name. With zero or
// one object, or a single shared name, the result is empty, so WriteObjectRowHTML derives the
// heading from the first object.
QString SummaryHeading(const DocGenFile& file)
{
    for (qint32 k = 2; k <= file.FoundUniqueCount(); ++k)
        if (file.FoundUnique(k)->ObjectDisplayName() != file.FoundUnique(1)->ObjectDisplayName())
            return QStringLiteral("Object Name");
    return {};
}

namespace {

// The label cell is markup, passed as is; the value is encoded, and an empty value shows as
// "&nbsp;".
void detailRow(QString& page, const QString& labelCell, const QString& value)
{
    AppendLine(page, QStringLiteral("<tr>"), 0);
    AppendLine(page, labelCell, 1);
    AppendLine(page, QStringLiteral("<td>") + HTMLEncode(value, true) + QStringLiteral("</td>"), 1);
    AppendLine(page, QStringLiteral("</tr>"), 0);
}

// The first row's label cell sets the column width of 150; the label text is not encoded.
QString boldLabel(const QString& label, bool first = false)
{
    return (first ? QStringLiteral("<td width=\"150\">") : QStringLiteral("<td>")) + QStringLiteral("<span class=\"bold\">")
        + label + QStringLiteral("</span></td>");
}

const QString kDetailsTable = QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" class=\"details\">");

// Writes one reference row: line number, object, optional owner, and the snippet with the
// occurrence highlighted. The snippet is cut into three parts. PositionStart counts the characters
// before the occurrence, and PositionEnd is 1-based, so the occurrence covers 0-based [start,
// end-1). For "SELECT * FROM EMP WHERE", with start 14 and end 18, the parts are "SELECT * FROM ",
// "EMP" and " WHERE".
void referenceRow(const DocGenProject& project, QString& page, const DocGenFileFound& rec, bool ownerColumn)
{
    AppendLine(page, QStringLiteral("<tr>"), 0);
    AppendLine(page, QStringLiteral("<td class=\"line\">%1</td>").arg(rec.FoundAt()), 1);
    const auto& obj = *rec.ObjectFound();
    AppendLine(page, QStringLiteral("<td>") + HTMLEncode(DocGenNaming::FormatObjectName(project, obj, true), true)
                         + QStringLiteral("</td>"), 1);
    if (ownerColumn)
        AppendLine(page, QStringLiteral("<td>") + HTMLEncode(DocGenNaming::FormatOwnerName(project, obj.Owner()), true)
                             + QStringLiteral("</td>"), 1);
    const QString s = rec.FoundString();
    const qsizetype start = rec.PositionStart();
    const qsizetype end = rec.PositionEnd(); // 1-based: the first character after the match
    AppendLine(page, QStringLiteral("<td class=\"code\">") + HTMLEncode(s.left(start), false)
                         + QStringLiteral("<span class=\"contextobject\">") + HTMLEncode(s.mid(start, end - 1 - start), false)
                         + QStringLiteral("</span>") + HTMLEncode(s.mid(end - 1), false) + QStringLiteral("</td>"), 1);
    AppendLine(page, QStringLiteral("</tr>"), 0);
}

} // namespace

// The START phase writes the title, the h1 heading and the module details. When the module summary
// is enabled, one step per collection lists the objects found in the module. The FILES phase
// writes an anchored file list, then one section per file with its paths, an optional object
// summary and its references in text order. The END phase writes the page.
void WriteModuleDocumentation(frmDocumentGenerationProgress& window,
                              const QList<std::shared_ptr<TAVROObjectTypeCollection>>& collections)
{
    const DocGenProject& project = window.Project();
    const DocGenModule& module = *window.Module();
    const auto files = module.Files().NewEnum();
    const auto found = window.FindObjectsInModule(collections);

    QString page;
    window.NextStep(); // START
    window.SetProgressMax(3);
    window.UpdateProgress(0);
    // The quotes are encoded with the name, so the title is ready for both the title element and
    // the h1 heading.
    const QString title = QStringLiteral("Module ") + HTMLEncode(QLatin1Char('"') + module.Name() + QLatin1Char('"'), false);
    StartHTML(page, title);
    window.UpdateProgress(1);
    AppendLine(page, QStringLiteral("<h1>") + title + QStringLiteral("</h1>"), 0);
    window.UpdateProgress(2);
    AppendLine(page, kDetailsTable, 0);
    detailRow(page, boldLabel(QStringLiteral("Name:"), true), module.Name());
    // Only non-empty values get a row, in this order; the name and the file count are always
    // shown.
    const std::pair<const char*, QString> optional[] = {
        {"Project:", module.Project()},         {"Created By:", module.CreatedBy()},
        {"Created On:", module.CreatedOn()},    {"Developed By:", module.DevelopedBy()},
        {"Description:", module.Description()}, {"Primray Path:", module.Path()},
    };
    for (const auto& [label, value] : optional)
        if (!value.isEmpty())
            detailRow(page, boldLabel(QLatin1String(label)), value);
    detailRow(page, boldLabel(QStringLiteral("Amount of Files:")), QString::number(files.size()));
    AppendLine(page, QStringLiteral("</table>"), 0);
    AppendLine(page, QStringLiteral("<hr>"), 0);
    window.UpdateProgress(3);

    if (project.IncludeModuleSummay()) {
        AppendLine(page, QStringLiteral("<h2>Summary of Objects used</h2>"), 0);
        bool first = true;
        // Collection steps are taken only while the summary is enabled, so the number of steps
        // depends on that setting.
        for (int i = 1; i <= collections.size(); ++i) {
            window.NextStep(); // ADDOBJECTS-
            // found is indexed 1-based by collection and by object within it.
            const qint32 m = found.FoundObjectCount(i);
            if (m == 0) {
                window.SetProgressMax(1);
                window.UpdateProgress(1);
                continue;
            }
            window.SetProgressMax(m + 2);
            qint32 counter = 0;
            window.UpdateProgress(0);
            if (!first)
                AppendLine(page, QStringLiteral("<hr class=\"sub\">"), 0);
            first = false;
            AppendLine(page, QStringLiteral("<h4>") + HTMLEncode(collections[i - 1]->ObjectDisplayName(), true)
                                 + QStringLiteral(":</h4>"), 0);
            bool writeHeader = true;
            window.UpdateProgress(++counter);
            for (qint32 j = 1; j <= m; ++j)
                WriteObjectRowHTML(window, page, *found.Object(i, j), counter, writeHeader, true);
            AppendLine(page, QStringLiteral("</table>"), 0);
        }
    }

    window.NextStep(); // FILES
    // Each file takes one step for its overview row, one for its reference header, one for the end
    // of its section, and one more for its summary when enabled. The 2 extra steps cover the
    // initial step and the closing of the list table. For 5 files with summaries, the maximum is
    // 5*4+2 = 22.
    const qint64 perFile = project.IncludeModuleSummayPerFile() ? 4 : 3;
    window.SetProgressMax(files.size() * perFile + 2);
    window.UpdateProgress(0);
    AppendLine(page, QStringLiteral("<hr>"), 0);
    // Target of the "Back to Overview" link at the end of each file section.
    AppendLine(page, QStringLiteral("<a name=\"filelist\"></a><h2>Files Used</h2>"), 0);
    if (!module.Path().isEmpty()) {
        AppendLine(page, kDetailsTable, 0);
        detailRow(page, boldLabel(QStringLiteral("Module Primary path:"), true), module.Path());
        AppendLine(page, QStringLiteral("</table>"), 0);
    }
    qint64 counter = 1;
    window.UpdateProgress(counter);
    AppendLine(page, QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" class=\"filelist\">"), 0);
    AppendLine(page, QStringLiteral("<tr>"), 0);
    AppendLine(page, QStringLiteral("<th width=\"100%\">Overview</th>"), 1);
    AppendLine(page, QStringLiteral("</tr>"), 0);
    // The anchors file1, file2 and so on are 1-based and match the section anchors written below.
    for (qsizetype n = 0; n < files.size(); ++n) {
        QString note;
        // The note is ignored here; it is shown only in the file's own section.
        const QString display = DocGenNaming::GetFileDisplayName(module.Path(), files[n]->FileName(), note);
        AppendLine(page, QStringLiteral("<tr>"), 0);
        AppendLine(page, QStringLiteral("<td><a href=\"#file%1\">").arg(n + 1) + HTMLEncode(display, true)
                             + QStringLiteral("</a></td>"), 1);
        AppendLine(page, QStringLiteral("</tr>"), 0);
        window.UpdateProgress(++counter);
    }
    AppendLine(page, QStringLiteral("</table>"), 0);
    window.UpdateProgress(++counter);

    const bool ownerColumn = project.OwnerInOwnCol() && project.IncludeOwnerNames();
    for (qsizetype n = 0; n < files.size(); ++n) {
        const DocGenFile& file = *files[n];
        QString note;
        const QString display = DocGenNaming::GetFileDisplayName(module.Path(), file.FileName(), note);
        AppendLine(page, QStringLiteral("<hr class=\"sub\">"), 0);
        AppendLine(page, QStringLiteral("<a name=\"file%1\"></a><h3>").arg(n + 1) + HTMLEncode(display, true)
                             + QStringLiteral("</h3>"), 0);
        AppendLine(page, kDetailsTable, 0);
        detailRow(page, boldLabel(QStringLiteral("Absolute path:"), true), file.Path());
        detailRow(page, boldLabel(QStringLiteral("File Name:")), file.Name());
        if (!note.isEmpty()) {
            AppendLine(page, QStringLiteral("<tr>"), 0);
            AppendLine(page, QStringLiteral("<td colspan=\"2\" class=\"note\">") + HTMLEncode(note, true)
                                 + QStringLiteral("</td>"), 1);
            AppendLine(page, QStringLiteral("</tr>"), 0);
        }
        AppendLine(page, QStringLiteral("</table>"), 0);

        if (project.IncludeModuleSummayPerFile()) {
            bool writeHeader = true;
            // A counter of -1 keeps the row writer from moving the progress bar; the file's
            // summary adds a single step below.
            qint32 scratch = -1;
            const QString heading = SummaryHeading(file);
            AppendLine(page, QStringLiteral("<h4>Object Summary:</h4>"), 0);
            for (qint32 k = 1; k <= file.FoundUniqueCount(); ++k)
                WriteObjectRowHTML(window, page, *file.FoundUnique(k), scratch, writeHeader, false, heading);
            // A file without unique objects never opened a table, so nothing is closed.
            if (!writeHeader)
                AppendLine(page, QStringLiteral("</table>"), 0);
            window.UpdateProgress(++counter);
        }

        AppendLine(page, QStringLiteral("<h4>Object References:</h4>"), 0);
        AppendLine(page, QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\">"), 0);
        AppendLine(page, QStringLiteral("<tr>"), 0);
        AppendLine(page, QStringLiteral("<th width=\"7%\">Line</th>"), 1);
        // Both header layouts fill 100%: 7+23+12+58 and 7+35+58.
        if (ownerColumn) {
            AppendLine(page, QStringLiteral("<th width=\"23%\">Object</th>"), 1);
            AppendLine(page, QStringLiteral("<th width=\"12%\">Owner</th>"), 1);
        } else {
            AppendLine(page, QStringLiteral("<th width=\"35%\">Object</th>"), 1);
        }
        AppendLine(page, QStringLiteral("<th width=\"58%\">Context</th>"), 1);
        AppendLine(page, QStringLiteral("</tr>"), 0);
        window.UpdateProgress(++counter);
        // References come in line and position order, whatever order they were added in.
        for (const auto& rec : OccurrencesInTextOrder(file))
            referenceRow(project, page, *rec, ownerColumn);
        AppendLine(page, QStringLiteral("</table>"), 0);
        AppendLine(page, QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" class=\"back\">"), 0);
        AppendLine(page, QStringLiteral("<tr>"), 0);
        AppendLine(page, QStringLiteral("<td align=\"right\"><a href=\"#filelist\">Back to Overview</a></td>"), 1);
        AppendLine(page, QStringLiteral("</tr>"), 0);
        AppendLine(page, QStringLiteral("</table>"), 0);
        window.UpdateProgress(++counter);
    }
    AppendLine(page, QStringLiteral("<hr>"), 0);
    EndHTML(page);

    window.NextStep(); // END
    window.SetProgressMax(1);
    window.UpdateProgress(0);
    writePage(project.GenerateName(), page);
    window.UpdateProgress(1);
}

// Resets the step index before the module phases start calling NextStep.
void GenerateModuleHTML(frmDocumentGenerationProgress& window)
{
    window.setCurrentStep(0);
    WriteModuleDocumentation(window, window.LoadObjectTypes());
}

// Registers each HTML generator only when its scope has no "HTML" writer yet, so repeated calls
// change nothing and an earlier registration stays.
void RegisterWriters()
{
    using P = frmDocumentGenerationProgress;
    if (!P::HasWriter(P::Scope::Complete, QStringLiteral("HTML")))
        P::RegisterWriter(P::Scope::Complete, QStringLiteral("HTML"), GenerateAllHTML);
    if (!P::HasWriter(P::Scope::Module, QStringLiteral("HTML")))
        P::RegisterWriter(P::Scope::Module, QStringLiteral("HTML"), GenerateModuleHTML);
}

} // namespace DocGenHtml
