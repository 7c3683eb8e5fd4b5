/*
 * Tests for the Word writer: they build documents with docx::Document and docx::Table, or with
 * DocGenWord on the Complete and ModulePage fixtures, then check the result. A saved file is read
 * back with libzip by readPackage, and its document part is parsed by readBody into top-level
 * paragraphs and tables. The helpers rows, cells, rowTexts and cellProp then reach rows, cell
 * texts and cell properties. The checks cover structure, widths, shading, stable bytes through
 * SHA-256 values, templates, error reporting, a full disk and UTF-8 output. writePackage builds
 * zip files by hand for templates and for packages that are not Word documents.
 */
#include "DocFixtures.h"

#include "docgen/DocGenWord.h"
#include "docgen/frmDocumentGenerationProgress.h"
#include "platform/base/FileAttributes.h"
#include "platform/docx/Docx.h"
#include "support/FullDisk.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <zip.h>

using P = frmDocumentGenerationProgress;

namespace {

// ---- reading a package back ----

QMap<QString, QByteArray> readPackage(const QString& path)
{
    // Reads every entry of the zip at path into a map from entry name to bytes. If libzip cannot
    // open the file, the map is empty, so later lookups see empty parts. QMap keeps its keys
    // sorted, so a check on keys() compares against an alphabetical list.
    QMap<QString, QByteArray> parts;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        // The buffer is sized from the entry's uncompressed size and is then filled by one read of
        // that many bytes.
        QByteArray data(static_cast<qsizetype>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        parts.insert(QString::fromUtf8(st.name), data);
    }
    zip_close(za);
    return parts;
}

// Writes the name/content pairs as a new zip at path and replaces any file already there. An
// ASSERT_* inside a void helper returns only from this helper, so a failed open stops the write
// but not the calling test.
void writePackage(const QString& path, const QList<std::pair<QString, QByteArray>>& parts)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, data] : parts) {
        // With freep 0, zip_source_buffer borrows the bytes and does not take ownership of them.
        // libzip reads the sources when zip_close writes the archive, so each QByteArray in parts
        // must still exist at that point, and it does because parts is held for the whole call.
        zip_source_t* src = zip_source_buffer(za, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
    }
    // A non-zero result here means the archive was not written.
    ASSERT_EQ(zip_close(za), 0);
}

// Returns the first direct child element with that tag, or a null element. Calls on a null
// QDomElement give null elements and empty attributes, so a chain such as child(child(e, "w:pPr"),
// "w:pStyle") gives an empty string when any level is absent.
QDomElement child(const QDomElement& e, const QString& name)
{
    return e.firstChildElement(name);
}

QString textOf(const QDomElement& e)
{
    // Joins the text of every w:t below e in document order. Tabs and breaks are their own
    // elements (w:tab, w:br), so they add nothing to the string. The search covers all
    // descendants, not only direct runs.
    QString s;
    const auto ts = e.elementsByTagName("w:t");
    for (int i = 0; i < ts.size(); ++i)
        s += ts.at(i).toElement().text();
    return s;
}

// A body read back: top-level paragraphs (style and text) and tables in order.
struct Body {
    QStringList paragraphs; // "style|text"
    // Uses the same order and index as paragraphs, for checks on a paragraph's markup.
    QList<QDomElement> paragraphElements;
    // Holds only tables that are direct children of w:body; a table nested in a cell is reached
    // through that cell.
    QList<QDomElement> tables;
    QStringList order; // "p" or "t"
};

Body readBody(const QByteArray& xml)
{
    // Walks only the direct children of w:body, so paragraphs inside table cells and the closing
    // w:sectPr are not listed. A paragraph with no w:pPr or w:pStyle is recorded with an empty
    // style, as in "|From the template".
    QDomDocument dom;
    QString error;
    int line = 0, column = 0;
    // On a parse error the message shows about 120 bytes around the reported column, which places
    // the error in a part written on one line. Because this is an EXPECT, the function still goes
    // on with whatever DOM was built.
    EXPECT_TRUE(dom.setContent(xml, &error, &line, &column)) << error.toStdString() << " at " << column << ": " << xml.mid(column - 80, 120).toStdString();
    Body b;
    const QDomElement body = child(dom.documentElement(), "w:body");
    for (QDomElement e = body.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == "w:p") {
            // The parser has already decoded the escapes, so a heading written as "Title & <more>"
            // reads back as "Heading1|Title & <more>".
            b.paragraphs << child(child(e, "w:pPr"), "w:pStyle").attribute("w:val") + "|" + textOf(e);
            b.paragraphElements << e;
            b.order << "p";
        } else if (e.tagName() == "w:tbl") {
            b.tables << e;
            b.order << "t";
        }
    }
    return b;
}

QList<QDomElement> rows(const QDomElement& table)
{
    // Takes direct w:tr children only, so the rows of a table nested in a cell are not included.
    QList<QDomElement> out;
    for (QDomElement r = table.firstChildElement("w:tr"); !r.isNull(); r = r.nextSiblingElement("w:tr"))
        out << r;
    return out;
}

QList<QDomElement> cells(const QDomElement& row)
{
    // Takes the direct w:tc children of one row, in column order.
    QList<QDomElement> out;
    for (QDomElement c = row.firstChildElement("w:tc"); !c.isNull(); c = c.nextSiblingElement("w:tc"))
        out << c;
    return out;
}

QStringList rowTexts(const QDomElement& row)
{
    // Gives one string per cell: the texts of the cell's direct paragraphs joined with '\n'. A
    // cell written from "a\r\nb" reads "a\nb", and an empty cell reads "". A nested table's
    // paragraphs are not direct children of w:tc, so they are left out.
    QStringList out;
    for (const auto& c : cells(row)) {
        QStringList ps;
        for (QDomElement p = c.firstChildElement("w:p"); !p.isNull(); p = p.nextSiblingElement("w:p"))
            ps << textOf(p);
        out << ps.join('\n');
    }
    return out;
}

QString cellProp(const QDomElement& cell, const QString& prop, const QString& attr)
{
    // Reads an attribute of a w:tcPr property, for example w:tcW/w:w for the width or w:shd/w:fill
    // for the shading. The result is empty when either element is absent.
    return child(child(cell, "w:tcPr"), prop).attribute(attr);
}

int styleCount(const QByteArray& styles, const QString& name)
{
    // Counts the exact serialized form <w:name w:val="name"/>. The tests use it to show that a
    // style is present exactly once.
    return QString::fromUtf8(styles).count(QStringLiteral("<w:name w:val=\"%1\"/>").arg(name));
}

// The style ids differ from the names ("Standard" is named "Normal"), so a lookup of a built-in
// style has to go through w:name to find this template's id. The Code style carries colour 112233
// for later checks, and there is no "heading 2" style.
const QByteArray kTemplateStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Standard\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"berschrift1\"><w:name w:val=\"heading 1\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Code\"><w:name w:val=\"Code\"/><w:rPr><w:color w:val=\"112233\"/></w:rPr></w:style>"
    "</w:styles>";

// A macro-enabled template with a paragraph, a "Code" style and localised style ids.
void writeTemplate(const QString& path)
{
    // The content types declare a macro-enabled main part and a vbaProject.bin, and the document
    // relationships point at that bin, so the template test can check that every trace of it is
    // dropped. The body holds one unstyled paragraph and a w:sectPr page size, which is checked
    // after the save.
    writePackage(path, {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>"
         "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.ms-word.template.macroEnabledTemplate.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "</Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/></Relationships>"},
        {"word/_rels/document.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
         "<Relationship Id=\"rId9\" Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" Target=\"vbaProject.bin\"/>"
         "</Relationships>"},
        {"word/document.xml",
         "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
         "<w:p><w:r><w:t>From the template</w:t></w:r></w:p><w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>"
         "</w:body></w:document>"},
        {"word/styles.xml", kTemplateStyles},
        {"word/vbaProject.bin", "MACROS"},
    });
}

TEST(Docx, BlankDocumentSavesAWellFormedPackage)
{
    // A blank document, created with an empty template path, is saved and read back. The package
    // must list exactly six parts, each part must parse as XML, and the body must hold the
    // heading, the table and two paragraphs after it, in that order.
    QTemporaryDir dir;
    auto doc = docx::Document::Create("");
    const QString h1 = doc->StyleId(docx::BuiltinStyle::Heading1);
    doc->AppendParagraph(h1, "Title & <more>");
    doc->End().styleId = doc->StyleId(docx::BuiltinStyle::Normal);
    docx::Table& t = doc->AddTable(1, 2);
    t.SetWidthPct(100);
    // ColorFromBgr takes a BGR value; 0x333333 reads the same either way round.
    t.At(1, 1).shading = docx::ColorFromBgr(0x333333);
    // The CRLF splits the cell into two paragraphs, which read back as "a\nb".
    t.At(1, 1).SetText("a\r\nb");
    // Widths are written in fiftieths of a percent: 55.1 % becomes 55.1 × 50 = 2755, and
    // SetWidthPct(100) gives a table width of 5000.
    t.SetColumnWidth(2, 55.1);
    t.AddRow();
    // A form feed is written as a w:br; the test expects it to share one paragraph with the
    // Heading2 text added next.
    doc->AppendToEnd(QString(QChar(12)));
    // The \x01 is left out and the tab becomes a w:tab element, so the paragraph's w:t text reads
    // back as "ctlxy".
    doc->AppendParagraph(doc->StyleId(docx::BuiltinStyle::Heading2), QString("ctl\x01x\ty"));
    const QString out = dir.filePath("x.doc");
    doc->Save(out);

    const auto parts = readPackage(out);
    // The keys come sorted, so the expected list is alphabetical: '[' sorts before '_', which
    // sorts before 'w'.
    EXPECT_EQ(parts.keys(), (QStringList{"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                                         "word/document.xml", "word/settings.xml", "word/styles.xml"}));
    for (auto it = parts.begin(); it != parts.end(); ++it)
        EXPECT_TRUE(QDomDocument().setContent(it.value())) << qPrintable(it.key());
    const Body b = readBody(parts["word/document.xml"]);
    EXPECT_EQ(b.order, (QStringList{"p", "t", "p", "p"}));
    // There are three paragraphs: the heading before the table, the heading that holds the page
    // break, and an empty Heading2 paragraph at the end.
    EXPECT_EQ(b.paragraphs, (QStringList{"Heading1|Title & <more>", "Heading2|ctlxy", "Heading2|"}));
    // The page break and the heading share one paragraph; the tab stays a tab.
    EXPECT_EQ(b.paragraphElements[1].elementsByTagName("w:br").size(), 1);
    EXPECT_EQ(b.paragraphElements[1].elementsByTagName("w:tab").size(), 1);
    const auto rs = rows(b.tables[0]);
    ASSERT_EQ(rs.size(), 2);
    EXPECT_EQ(rowTexts(rs[0]), (QStringList{"a\nb", ""}));
    EXPECT_EQ(rowTexts(rs[1]), (QStringList{"", ""})); // a new row copies the look, not the text
    EXPECT_EQ(cellProp(cells(rs[1])[0], "w:shd", "w:fill"), "333333");
    EXPECT_EQ(cellProp(cells(rs[0])[1], "w:tcW", "w:w"), "2755");
    EXPECT_EQ(child(child(b.tables[0], "w:tblPr"), "w:tblW").attribute("w:w"), "5000");
    EXPECT_EQ(styleCount(parts["word/styles.xml"], "heading 1"), 1);

    // The same document gives the same bytes.
    QFile first(out);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray bytes = first.readAll();
    doc->Save(dir.filePath("y.doc"));
    QFile second(dir.filePath("y.doc"));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), bytes);

    struct Case {
        quint32 bgr;
        QString rgb;
    } colours[] = {{0x333333, "333333"}, {0xCCFFFF, "FFFFCC"}, {210, "D20000"}, {0, "000000"}, {0x808080, "808080"}};
    for (const auto& c : colours)
        EXPECT_EQ(docx::ColorFromBgr(c.bgr), c.rgb);
}

// A document with every kind of markup the writer makes gives the same bytes
// as it always did: escaped and left-out characters, tabs and page breaks, run
// and paragraph formats, widths, shading, borders, a nested table and names
// broken between their parts in a narrow column.
TEST(Docx, DocumentBytesStayTheSame)
{
    QTemporaryDir dir;
    auto doc = docx::Document::Create("");
    const QString normal = doc->StyleId(docx::BuiltinStyle::Normal);
    doc->AppendParagraph(doc->StyleId(docx::BuiltinStyle::Heading1), "Title & <more> \"quoted\"");
    doc->End().styleId = normal;
    docx::RunFormat bold;
    bold.bold = true;
    bold.color = docx::ColorFromBgr(210);
    docx::RunFormat plain;
    plain.bold = false;
    plain.italic = true;
    plain.noProof = true;
    docx::Table& t = doc->AddTable(1, 3);
    t.SetWidthPct(100);
    t.SetColumnWidth(1, 20);
    t.SetColumnWidth(2, 50);
    t.SetColumnWidth(3, 30);
    t.SetColumnYields(3);
    // Row(1) yields the header row's cells, so every header cell gets the same shading, vertical
    // and horizontal alignment, and bold run format.
    for (auto& cell : t.Row(1)) {
        cell.shading = docx::ColorFromBgr(0x333333);
        cell.vAlign = QStringLiteral("top");
        cell.SetAlign(QStringLiteral("center"));
        cell.SetFormat(bold);
    }
    t.At(1, 1).SetText("Name");
    t.At(1, 2).SetText("Columns");
    t.At(1, 3).SetText("Description");
    t.AddRow();
    t.At(2, 1).SetText("usp_ReadTheCustomerOrdersAndTheirShippingAddressesForTheRegion", plain);
    t.At(2, 1).nameBreaks = true;
    // One cell mixes a tab, a CRLF, a left-out \x01 and an ampersand in a bold run, then gets a
    // second run in the plain format.
    t.At(2, 3).SetText("one\ttwo\r\nthree \x01 & four", bold);
    t.At(2, 3).AppendText(" tail", plain);
    docx::Cell& inner = t.At(2, 2);
    // The nested parameters table is built on its own with the Normal style id and is handed to
    // the cell through a shared_ptr. The cell is given zero side margins.
    inner.zeroSideMargins = true;
    auto nested = std::make_shared<docx::Table>(2, 2, normal);
    nested->SetBordersOff();
    nested->SetWidthPct(100);
    nested->SetColumnWidth(1, 65);
    nested->SetColumnWidth(2, 35);
    nested->At(1, 1).SetText("@CustomerID");
    // The spaces in the type are turned into non-breaking spaces.
    nested->At(1, 2).SetText(QString("decimal(18, 4)").replace(u' ', QChar::Nbsp));
    nested->At(2, 1).SetText("@Region<>");
    nested->At(2, 2).bordersOff = true;
    inner.nested = nested;
    t.AddRow();
    t.At(3, 1).SetText("short");
    // The indent and bold are set on the end paragraph before its text goes in, then reset before
    // the form feed and the next heading are added.
    doc->End().leftIndentTwips = 708;
    doc->End().markFormat.bold = true;
    doc->AppendParagraph(normal, "indented");
    doc->End().markFormat.bold.reset();
    doc->End().leftIndentTwips = 0;
    doc->AppendToEnd(QString(QChar(12)));
    // A form feed sits in the middle of the heading's text, with a tab on either side.
    doc->AppendParagraph(doc->StyleId(docx::BuiltinStyle::Heading2), QString("ctl\x01x\ty\x0c\tz"));
    const QString out = dir.filePath("x.docx");
    doc->Save(out);

    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // These are golden SHA-256 values, one for the document part and one for the whole file. Any
    // change to the markup written, or to how the package is zipped, changes them and fails the
    // test.
    const auto sha = [](const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex().toStdString(); };
    EXPECT_EQ(sha(readPackage(out)["word/document.xml"]), "013ac57abf9fb06399ab3a59b73b0afefb27eac62b0676c9e13384be02f9ee75");
    EXPECT_EQ(bytes.size(), 2975);
    EXPECT_EQ(sha(bytes), "f57591f9fa072bca41877fcb06154a00962771cbebc1b67c573698bfe272a3b9");
}

// A table long enough to be written in parts gives the text it gave written in
// one go: rows with and without nested tables, names broken between their
// parts in some rows, escaped text, widths refitted for the widest word.
TEST(Docx, LongTableBytesStayTheSame)
{
    QTemporaryDir dir;
    auto doc = docx::Document::Create("");
    const QString normal = doc->StyleId(docx::BuiltinStyle::Normal);
    docx::Table& t = doc->AddTable(1, 3);
    t.SetWidthPct(100);
    t.SetColumnWidth(1, 45);
    t.SetColumnWidth(2, 35);
    t.SetColumnWidth(3, 20);
    t.SetColumnYields(3);
    t.At(1, 1).SetText("Name");
    t.At(1, 3).SetText("Description");
    // Rows run from 2 to 1500. Every 7th row has a long name, and every 5th has a description with
    // escapes and a tab. Every 3rd row holds a nested table, whose first name is long in rows also
    // divisible by 11.
    for (int r = 2; r <= 1500; ++r) {
        t.AddRow();
        const QString name = r % 7 == 0 ? QString("usp_ReadTheCustomerOrdersAndTheirShippingAddresses_%1").arg(r)
                                         : QString("P_%1").arg(r);
        t.At(r, 1).SetText(name);
        t.At(r, 1).nameBreaks = true;
        t.At(r, 3).SetText(r % 5 == 0 ? QString("row %1 & <more>\tend").arg(r) : QString());
        if (r % 3 == 0) {
            docx::Cell& cell = t.At(r, 2);
            cell.zeroSideMargins = true;
            auto nested = std::make_shared<docx::Table>(2, 2, normal);
            nested->SetBordersOff();
            nested->SetWidthPct(100);
            nested->SetColumnWidth(1, 65);
            nested->SetColumnWidth(2, 35);
            nested->At(1, 1).SetText(r % 11 == 0 ? QString("@AVeryLongParameterNameOfRow%1").arg(r) : QString("@Id"));
            nested->At(1, 1).nameBreaks = true;
            nested->At(1, 2).SetText("int");
            nested->At(2, 1).SetText("@Note");
            nested->At(2, 2).SetText(QString("varchar(40)"));
            cell.nested = nested;
        }
    }
    const QString out = dir.filePath("long.docx");
    doc->Save(out);
    const QByteArray xml = readPackage(out)["word/document.xml"];
    // The count includes nested rows: 1500 outer rows (the header plus 1499), and two rows for
    // each of the 500 multiples of 3 from 3 to 1500. That gives 1500 + 1000 = 2500.
    EXPECT_EQ(xml.count("<w:tr>"), 1500 + 2 * 500);
    EXPECT_EQ(QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex().toStdString(), "41783c2908aafc34be4d33d0ce88046eba075a7653d989e3f717aabaf722ed1b");
}

// A long table's widths are worked out in parts side by side: the one long
// name and the one long parameter count wherever their row stands, as in a
// short table holding only that row.
TEST(Docx, LongTableWidthsCountEveryRow)
{
    // The widths of the header row and of the last row's nested table.
    const auto widths = [](int rows, int wide) {
        // Every data row holds a one-row nested parameters table, so the last w:tbl opening in the
        // text belongs to the last row.
        auto doc = docx::Document::Create("");
        const QString normal = doc->StyleId(docx::BuiltinStyle::Normal);
        docx::Table& t = doc->AddTable(1, 3);
        t.SetWidthPct(100);
        t.SetColumnWidth(1, 45);
        t.SetColumnWidth(2, 35);
        t.SetColumnWidth(3, 20);
        t.SetColumnYields(3);
        t.At(1, 1).SetText("Name");
        t.At(1, 3).SetText("Description");
        for (int r = 2; r <= rows; ++r) {
            t.AddRow();
            // Only row wide gets the long name and the long parameter. A wide of 0 matches no row,
            // which gives the widths without any long word.
            const bool w = r == wide;
            t.At(r, 1).SetText(w ? "usp_ReadTheCustomerOrdersAndTheirShippingAddressesOfTheYear" : "P");
            t.At(r, 1).nameBreaks = true;
            auto nested = std::make_shared<docx::Table>(1, 2, normal);
            nested->SetWidthPct(100);
            nested->SetColumnWidth(1, 65);
            nested->SetColumnWidth(2, 35);
            nested->At(1, 1).SetText(w ? "@AVeryLongParameterNameThatNeedsTheRoomOfTwo" : "@Id");
            nested->At(1, 1).nameBreaks = true;
            nested->At(1, 2).SetText("int");
            t.At(r, 2).zeroSideMargins = true;
            t.At(r, 2).nested = nested;
        }
        // DocumentXml returns the document part as text, so no save is needed here.
        const QString xml = doc->DocumentXml();
        // The first w:tr is the outer header row. Its widths are collected, then those of the last
        // nested table, each list followed by "|".
        const qsizetype header = xml.indexOf("<w:tr>");
        const qsizetype nested = xml.lastIndexOf("<w:tbl>");
        QStringList out;
        static const QRegularExpression width("<w:tcW w:w=\"(\\d+)\"");
        for (const QString& part : {xml.mid(header, xml.indexOf("</w:tr>", header) - header),
                                    xml.mid(nested, xml.indexOf("</w:tbl>", nested) - nested)}) {
            for (const auto& m : width.globalMatch(part))
                out << m.captured(1);
            out << "|";
        }
        return out.join(' ');
    };
    // A three-row table with the long row at 2 is the reference. The same row at the start, the
    // middle or the end of 1500 rows must give the same widths.
    const QString alone = widths(3, 2);
    EXPECT_NE(alone, widths(3, 0)); // the long words widen their columns
    for (const int wide : {2, 700, 1500})
        EXPECT_EQ(widths(1500, wide), alone) << wide;
}

// A document part of a few megabytes, deflated in pieces side by side, reads
// back whole with its checksum, as does one under that size deflated in one go:
// text past ASCII, escaped text and rows on both sides of each piece's edge.
// Many long tables are written in many short pieces: a piece deflated then
// starts inside one and is primed with the end of several before it.
TEST(Docx, BigDocumentPartsReadBackWhole)
{
    struct Case {
        int tables;
        int rows; // of each table
        int filler; // at most this many more characters in a row
        qsizetype atLeast; // bytes of the document part
    };
    // The first case stays small (atLeast 0). The other two need a document part of at least 3 <<
    // 20 = 3,145,728 bytes: one as a single 9000-row table, and one as 60 tables of 260 short
    // rows.
    for (const Case c : {Case{1, 200, 97, 0}, Case{1, 9000, 97, 3 << 20}, Case{60, 260, 7, 3 << 20}}) {
        QTemporaryDir dir;
        auto doc = docx::Document::Create("");
        for (int k = 0; k < c.tables; ++k) {
            docx::Table& t = doc->AddTable(1, 2);
            t.SetWidthPct(100);
            for (int r = 1; r <= c.rows; ++r) {
                if (r > 1)
                    t.AddRow();
                // The names hold ü, ß and €, so the part is longer in UTF-8 bytes than in
                // characters.
                t.At(r, 1).SetText(QString("Gr\u00FC\u00DFe_%1_\u20ACuro").arg(r));
                t.At(r, 2).SetText(
                    QString("row %1 & <more> na\u00EFve caf\u00E9 %2").arg(r).arg(QString(r % c.filler, u'x')));
            }
            doc->AppendParagraph(doc->StyleId(docx::BuiltinStyle::Normal), QString("after table %1").arg(k));
        }
        const QString out = dir.filePath("big.docx");
        doc->Save(out);
        // DocumentXml must be read here, before SaveAndFree moves the document away below.
        const QByteArray expected = doc->DocumentXml().toUtf8();
        EXPECT_GE(expected.size(), c.atLeast) << c.tables << "x" << c.rows;

        int err = 0;
        // ZIP_CHECKCONS makes zip_open check the archive's consistency, so a package that fails
        // the check is caught here, with err set.
        zip_t* za = zip_open(QFile::encodeName(out).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
        ASSERT_NE(za, nullptr) << c.tables << "x" << c.rows << " error " << err;
        const zip_int64_t index = zip_name_locate(za, "word/document.xml", 0);
        ASSERT_GE(index, 0) << c.tables << "x" << c.rows;
        // The buffer is one byte longer than the expected part, so a part longer than expected
        // shows in got instead of being cut to the expected size.
        QByteArray data(expected.size() + 1, '\0');
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(index), 0);
        ASSERT_NE(f, nullptr) << c.tables << "x" << c.rows;
        qsizetype got = 0;
        // zip_fread returns the number of bytes read, 0 at the end and -1 on error; both 0 and -1
        // end the loop.
        for (zip_int64_t n; (n = zip_fread(f, data.data() + got, zip_uint64_t(data.size() - got))) > 0;)
            got += qsizetype(n);
        EXPECT_EQ(zip_fclose(f), 0) << c.tables << "x" << c.rows; // the checksum matched
        zip_close(za);
        data.truncate(got);
        EXPECT_TRUE(data == expected) << c.tables << "x" << c.rows << ": " << got << " of " << expected.size() << " bytes";

        // Saved while the document is freed: the same package.
        const QString freed = dir.filePath("freed.docx");
        docx::Document::SaveAndFree(std::move(doc), freed);
        QFile a(out), b(freed);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_TRUE(a.readAll() == b.readAll()) << c.tables << "x" << c.rows;
    }
}

TEST(Docx, TemplatesKeepTheirStylesAndBodyButNoMacros)
{
    QTemporaryDir dir;
    const QString tpl = dir.filePath("t.dotm");
    writeTemplate(tpl);
    // The template's styles are loaded, so StyleId returns the template's own ids.
    auto doc = docx::Document::Create(tpl);
    EXPECT_EQ(doc->StyleId(docx::BuiltinStyle::Normal), "Standard");
    EXPECT_EQ(doc->StyleId(docx::BuiltinStyle::Heading1), "berschrift1");
    // Asking for "code" returns the template's "Code", so the name lookup ignores case, and
    // styles.xml still holds one Code style.
    EXPECT_EQ(doc->AddParagraphStyle("code", "<w:basedOn w:val=\"Standard\"/>"), "Code"); // reused
    EXPECT_EQ(doc->StyleColor("Code"), "112233");
    // Heading2 is not in the template, so styles.xml gains a single "heading 2" style.
    doc->AppendParagraph(doc->StyleId(docx::BuiltinStyle::Heading2), "Ours");
    doc->Save(dir.filePath("out.docx"));

    const auto parts = readPackage(dir.filePath("out.docx"));
    for (const auto& name : parts.keys())
        EXPECT_FALSE(name.contains("vba", Qt::CaseInsensitive)) << qPrintable(name);
    const QString types = QString::fromUtf8(parts["[Content_Types].xml"]);
    EXPECT_TRUE(types.contains("wordprocessingml.document.main+xml"));
    EXPECT_FALSE(types.contains("vba", Qt::CaseInsensitive));
    EXPECT_FALSE(types.contains("macroEnabled", Qt::CaseInsensitive));
    EXPECT_FALSE(parts["word/_rels/document.xml.rels"].contains("vba"));
    const Body b = readBody(parts["word/document.xml"]);
    // The template's unstyled paragraph comes first, then ours, then the empty Heading2 paragraph
    // at the end.
    EXPECT_EQ(b.paragraphs, (QStringList{"|From the template", "Heading2|Ours", "Heading2|"}));
    EXPECT_TRUE(parts["word/document.xml"].contains("<w:pgSz w:w=\"12240\""));
    EXPECT_EQ(styleCount(parts["word/styles.xml"], "Code"), 1);
    EXPECT_EQ(styleCount(parts["word/styles.xml"], "heading 2"), 1);

    // Templates that cannot be used fail with an error numbered 1 or more.
    QFile binary(dir.filePath("old.dot"));
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    // These bytes are not a zip package.
    binary.write("\xD0\xCF\x11\xE0 not a package");
    binary.close();
    // This is a valid zip that holds no Word parts.
    writePackage(dir.filePath("empty.dotx"), {{"readme.txt", "x"}});
    // A missing file, a file that is not a package, and a package without a document must each
    // throw DocxError. Reaching ADD_FAILURE means Create returned instead of throwing.
    for (const QString& name : {dir.filePath("missing.dotx"), dir.filePath("old.dot"), dir.filePath("empty.dotx")}) {
        try {
            docx::Document::Create(name);
            ADD_FAILURE() << qPrintable(name);
        } catch (const docx::DocxError& e) {
            EXPECT_GE(e.number(), 1);
            EXPECT_TRUE(e.description().contains(name)) << qPrintable(e.description());
        }
    }
}

TEST_F(Complete, WordDocumentHoldsTheSectionsAndReplacesAReadOnlyFile)
{
    const QString out = dir.filePath("all.doc");
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // A file already at the output path is marked read-only; the test expects the generated
    // package to replace it.
    platform::setReadOnly(out, true);
    project->setGenerateName(out);
    P w(db, project, nullptr);
    w.PrepareSteps(true);
    w.setCurrentStep(4);
    DocGenWord::WriteCompleteDocumentation(w, fixture());
    const QStringList steps = w.StepRows();
    // Once the writer returns, step row 9 reports 100 %.
    EXPECT_TRUE(steps[9].contains("|Progress: 100%|"));

    const auto parts = readPackage(out);
    const Body b = readBody(parts["word/document.xml"]);
    // The body holds a title heading, then two sections, each a heading followed by its table,
    // then a Normal paragraph at the end.
    EXPECT_EQ(b.order, (QStringList{"p", "p", "t", "p", "t", "p"}));
    EXPECT_EQ(b.paragraphs, (QStringList{"Heading1|Database Object Documentation", "Heading2|Stored Procedures",
                                         "Heading2|Triggers", "Normal|"}));
    const auto sp = rows(b.tables[0]);
    ASSERT_EQ(sp.size(), 2);
    EXPECT_EQ(rowTexts(sp[0]), (QStringList{"Stored Procedure Name", "Parameters", "Description"}));
    // Header cells are shaded 333333 and data cells FFFFFF.
    EXPECT_EQ(cellProp(cells(sp[0])[0], "w:shd", "w:fill"), "333333");
    EXPECT_EQ(cellProp(cells(sp[1])[0], "w:shd", "w:fill"), "FFFFFF");
    EXPECT_EQ(rowTexts(sp[1])[0], "usp_GetInvoice");
    // The description keeps its line break as two paragraphs, and its markup characters as plain
    // text.
    EXPECT_EQ(rowTexts(sp[1])[2], "Reads one invoice.\nUsed by <Billing> & \"Print\".");
    // The parameters sit in a borderless table of their own inside the cell.
    const QDomElement nested = child(cells(sp[1])[1], "w:tbl");
    ASSERT_FALSE(nested.isNull());
    EXPECT_EQ(rowTexts(rows(nested)[1]), (QStringList{"@Note", "varchar(50)"}));
    // A nil top border in the nested table's w:tblBorders is what the test reads as borderless.
    EXPECT_EQ(child(child(child(nested, "w:tblPr"), "w:tblBorders"), "w:top").attribute("w:val"), "nil");
    const auto trg = rows(b.tables[1]);
    EXPECT_EQ(rowTexts(trg[0])[0], "Trigger Name");
    EXPECT_EQ(rowTexts(rows(child(cells(trg[1])[1], "w:tbl"))[1]), (QStringList{"UPDATE", ""}));
}

TEST_F(Complete, WordRowsAdvanceTheCounterAndFollowTheOwnerOptions)
{
    using F = FakeVersionedObject;
    F obj("View", "v", "o", "", {});
    struct Case {
        bool owner, ownCol, deps;
        QStringList widths; // pct × 50; the description never less than a third (1667)
    } cases[] = {
        {true, true, true, {"1377", "580", "1377", "1667"}},
        {true, true, false, {"1950", "600", "2450"}},
        {false, true, true, {"1712", "1622", "1667"}},
        {true, false, false, {"2250", "2750"}},
    };
    // The owner options change the columns. The owner gets its own column only when owner names
    // are shown and ownCol is set, and deps adds a parameters column. With the owner not in its
    // own column, the name reads "o.v". Each width list adds up to 5000 or 5001.
    for (const Case& c : cases) {
        project->setIncludeOwnerNames(c.owner);
        project->setOwnerInOwnCol(c.ownCol);
        P w(db, project, nullptr);
        w.PrepareSteps(true);
        w.NextStep();
        w.SetProgressMax(10);
        auto doc = docx::Document::Create("");
        docx::Table* table = nullptr;
        qint32 counter = 0;
        bool header = true;
        // The three calls share table and header. The first call creates the table, and the later
        // calls add to it.
        for (int i = 0; i < 3; ++i)
            DocGenWord::WriteObjectRowWord(w, *doc, table, obj, counter, header, c.deps);
        // After the header and three rows, the counter and the progress value both stand at 4.
        EXPECT_EQ(counter, 4);
        EXPECT_EQ(w.ProgressValue(), 4);
        const Body b = readBody(doc->DocumentXml().toUtf8());
        ASSERT_EQ(b.tables.size(), 1);
        const auto rs = rows(b.tables[0]);
        EXPECT_EQ(rs.size(), 4);
        QStringList widths;
        for (const auto& cell : cells(rs[3]))
            widths << cellProp(cell, "w:tcW", "w:w");
        // These are the last row's widths. For example, four columns give 1377 + 580 + 1377 + 1667
        // = 5001, with the description at 1667, a third of 5000.
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(rowTexts(rs[3])[0], c.owner && !c.ownCol ? "o.v" : "v");
    }
    P w(db, project, nullptr);
    auto doc = docx::Document::Create("");
    docx::Table* table = nullptr;
    // A counter of -1 is left as it is, while the table still gets its header and the one row.
    qint32 counter = -1;
    bool header = true;
    DocGenWord::WriteObjectRowWord(w, *doc, table, obj, counter, header, true);
    EXPECT_EQ(counter, -1);
    EXPECT_EQ(table->RowCount(), 2);
}

// A cell's width in twips, of the width it stands in.
double cellTwips(const QDomElement& cell, double of)
{
    // tcW is in fiftieths of a percent, so 5000 is the whole width of. For example, 1667 of 9072
    // twips is 1667 / 5000 × 9072 ≈ 3024.6 twips.
    return cellProp(cell, "w:tcW", "w:w").toDouble() / 5000.0 * of;
}

// Arial's letters and digits are half an em wide on average: a cell under 0.4 em a character (80 twips at
// 10 points) breaks a word.
double roomFor(const QString& word)
{
    // For example, "@FromWarehouseID" has 16 characters and needs 16 × 80 = 1280 twips.
    return word.size() * 80.0;
}

// These are the width the summary tables are measured against, and the margins taken off a cell's
// width before its text is measured.
constexpr double kPageTwips = 9072, kCellMargins = 216;

// The row the Word summary table gives one object under the owner options, with its table.
struct WordRow {
    Body body;
    QDomElement row;
    QList<QDomElement> cells;
    QDomElement parameters;   // the nested table of the parameters' cell
    double parametersTwips{}; // that cell's width, which the nested table fills without side margins
};

WordRow wordRowOf(TAVRODatabase& db, const std::shared_ptr<DocGenProject>& project, FakeVersionedObject& object,
                  bool owner, bool ownCol)
{
    // Writes one object's row with the counter at -1 and deps on, then reads back the first data
    // row (the one after the header) and the nested table in its parameters column.
    project->setIncludeOwnerNames(owner);
    project->setOwnerInOwnCol(ownCol);
    P w(db, project, nullptr);
    auto doc = docx::Document::Create("");
    docx::Table* table = nullptr;
    qint32 counter = -1;
    bool header = true;
    DocGenWord::WriteObjectRowWord(w, *doc, table, object, counter, header, true);
    WordRow r;
    r.body = readBody(doc->DocumentXml().toUtf8());
    // When the table count is not one, the fields stay null and zero; callers assert on the count
    // first.
    if (r.body.tables.size() == 1) {
        r.row = rows(r.body.tables[0])[1];
        r.cells = cells(r.row);
        // The parameters column comes after the name and the owner when the owner has its own
        // column (index 2); otherwise it comes straight after the name (index 1).
        const int dep = owner && ownCol ? 2 : 1;
        r.parameters = child(r.cells[dep], "w:tbl");
        r.parametersTwips = cellTwips(r.cells[dep], kPageTwips);
    }
    return r;
}


TEST_F(Complete, WordColumnsOfNamesAndTypesAreWideEnoughForTheirLongestWord)
{
    using F = FakeVersionedObject;
    F proc("Stored Procedure", "usp_TransferStockBetweenWarehouses", "dbo", "Moves stock.",
           {{"@FromWarehouseID", "nvarchar(100)"}, {"@Quantity", "decimal(18,4)"}, {"@Note", "varchar(50)"}});
    struct Case {
        bool owner, ownCol;
    } cases[] = {{true, true}, {false, true}, {true, false}};
    for (const Case& c : cases) {
        const WordRow written = wordRowOf(db, project, proc, c.owner, c.ownCol);
        ASSERT_EQ(written.body.tables.size(), 1);
        const QDomElement& row = written.row;
        const QList<QDomElement>& cs = written.cells;
        const auto room = roomFor;
        const auto twips = cellTwips;
        const double page = kPageTwips, margins = kCellMargins;
        // Where all four columns cannot hold their words whole, names (not types) break between
        // their parts, marked with zero-width spaces: then each part fits.
        const auto fits = [&](const QString& text, double width) {
            for (const QString& part : text.split(QChar(0x200B)))
                EXPECT_GE(width, room(part)) << part.toStdString() << " of " << text.toStdString() << " owner "
                                             << c.owner << c.ownCol;
        };
        // The name cell is measured against the page, and the parameter cells against the width of
        // the parameters cell.
        fits(rowTexts(row)[0], twips(cs[0], page) - margins);
        ASSERT_FALSE(written.parameters.isNull());
        const double depTwips = written.parametersTwips;
        for (const QDomElement& r : rows(written.parameters)) {
            const QList<QDomElement> inner = cells(r);
            const QStringList texts = rowTexts(r);
            fits(texts[0], twips(inner[0], depTwips) - margins);
            // A type must never carry a break mark.
            EXPECT_FALSE(texts[1].contains(QChar(0x200B))) << texts[1].toStdString();
            fits(texts[1], twips(inner[1], depTwips) - margins);
        }
    }
}

// A name too long for the page (72 of the 128 characters a name may have):
// headers and types keep their words whole, the description keeps a third of
// the table, and the names break only between their parts (after an
// underscore or where the case changes).
TEST_F(Complete, WordNamesTooLongForThePageBreakOnlyBetweenTheirParts)
{
    using F = FakeVersionedObject;
    const QString longName = "usp_CalculateQuarterlySalesTotalsForEachRegionAndWarehouseForTheMonthEnd";
    // At 80 twips a character, the whole name would need 72 × 80 = 5760 twips.
    ASSERT_EQ(longName.size(), 72);
    F proc("Stored Procedure", longName, "dbo", QString("Totals the sales of the month. ").repeated(10),
           {{"@CustomerCodeOfTheOrderingCustomerAccount", "nvarchar(100)"},
            {"@WarehouseIdentifierForTheShipment", "decimal(18,4)"}});
    struct Case {
        bool owner, ownCol;
    } cases[] = {{true, true}, {false, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("owner %1 own column %2").arg(c.owner).arg(c.ownCol).toStdString());
        const WordRow written = wordRowOf(db, project, proc, c.owner, c.ownCol);
        const Body& b = written.body;
        ASSERT_EQ(b.tables.size(), 1);
        const QList<QDomElement> heads = cells(rows(b.tables[0])[0]);
        const QDomElement& row = written.row;
        const QList<QDomElement>& cs = written.cells;
        const auto room = roomFor;
        const auto twips = cellTwips;
        const double page = kPageTwips, margins = kCellMargins;
        // Each header word gets 10 % more room than roomFor gives, so header words stay whole.
        for (qsizetype i = 0; i < heads.size(); ++i)
            for (const QString& word : rowTexts(rows(b.tables[0])[0])[i].split(' '))
                EXPECT_GE(twips(heads[i], page) - margins, room(word) * 1.1) << "header " << word.toStdString();
        // The description must get at least 9072 / 3 − 1 = 3023 twips, and 1667 fiftieths give
        // about 3024.6.
        EXPECT_GE(twips(cs.last(), page), page / 3 - 1) << "the description's share";

        // Each name is whole once the break marks are taken out, broken only between its parts, and
        // each part fits.
        const auto brokenBetweenParts = [&](const QString& shown, const QString& name, double width) {
            EXPECT_EQ(QString(shown).remove(QChar(0x200B)), name);
            for (const QString& part : shown.split(QChar(0x200B))) {
                EXPECT_GE(width, room(part)) << part.toStdString();
                // Every part after the first must start with a capital or follow an underscore in
                // the name. indexOf finds the first place the part occurs.
                if (part != shown.split(QChar(0x200B)).first()) {
                    EXPECT_TRUE(part[0].isUpper() || name[name.indexOf(part) - 1] == '_') << part.toStdString();
                }
            }
        };
        const QString shownName = rowTexts(row)[0];
        // endsWith is used rather than equality, since the shown text may start with the owner
        // when the owner is not in its own column.
        EXPECT_TRUE(QString(shownName).remove(QChar(0x200B)).endsWith(longName)) << shownName.toStdString();
        // The shown text with its marks removed serves as the whole name, so any owner prefix is
        // checked along with it.
        brokenBetweenParts(shownName, QString(shownName).remove(QChar(0x200B)), twips(cs[0], page) - margins);
        ASSERT_FALSE(written.parameters.isNull());
        const double depTwips = written.parametersTwips;
        for (const QDomElement& r : rows(written.parameters)) {
            const QList<QDomElement> inner = cells(r);
            const QStringList texts = rowTexts(r);
            brokenBetweenParts(texts[0], QString(texts[0]).remove(QChar(0x200B)), twips(inner[0], depTwips) - margins);
            EXPECT_FALSE(texts[1].contains(QChar(0x200B))) << "a type is never broken";
            EXPECT_GE(twips(inner[1], depTwips) - margins, room(texts[1])) << texts[1].toStdString();
        }
    }
}

// The description keeps a third of every summary table, whatever the type, its
// names and the owner options: the other columns give the room.
TEST_F(Complete, WordDescriptionKeepsAThirdOfEveryTable)
{
    using F = FakeVersionedObject;
    const struct {
        const char* type;
        const char* name;
        QList<F::Field> fields;
    } objects[] = {
        {"Stored Procedure", "usp_TransferStockBetweenWarehouses", {{"@FromWarehouseID", "nvarchar(100)"}}},
        {"User Defined Function", "fn_CustomerBalanceAtDate", {{"@CustomerID", "int"}, {"@AtDate", "datetime"}}},
        {"View", "vw_OpenOrdersByRegion", {{"OrderID", "int"}, {"RegionName", "nvarchar(50)"}}},
        {"View", "v", {}},
        {"Trigger", "trg_Orders_AuditUpdate", {{"UPDATE", ""}, {"INSERT", ""}}},
    };
    const struct {
        bool owner, ownCol;
    } options[] = {{true, true}, {false, true}, {true, false}};
    for (const auto& o : objects) {
        for (const auto& c : options) {
            SCOPED_TRACE(QString("%1 %2, owner %3 own column %4").arg(o.type, o.name).arg(c.owner).arg(c.ownCol)
                             .toStdString());
            F object(o.type, o.name, "dbo", "What it is for.", o.fields);
            const WordRow written = wordRowOf(db, project, object, c.owner, c.ownCol);
            ASSERT_EQ(written.body.tables.size(), 1);
            const QList<QDomElement> heads = cells(rows(written.body.tables[0])[0]);
            // Both the header's last cell and the row's last cell, the description, must keep at
            // least 3023 twips.
            EXPECT_GE(cellTwips(heads.last(), kPageTwips), kPageTwips / 3 - 1);
            EXPECT_GE(cellTwips(written.cells.last(), kPageTwips), kPageTwips / 3 - 1);
            double sum = 0;
            for (const QDomElement& cell : written.cells)
                sum += cellTwips(cell, kPageTwips);
            // The row's cells must fill the table to within 5 twips; for example, widths totalling
            // 5001 give 9073.8 twips.
            EXPECT_NEAR(sum, kPageTwips, 5);
        }
    }
}

TEST_F(ModulePage, WordDocumentHoldsEverySection)
{
    project->setGenerateName(dir.filePath("module.doc"));
    P w(db, project, module);
    // PrepareSteps(false) prepares the module run; the loop below expects step rows 4 to 13 to end
    // "|Completed|2".
    w.PrepareSteps(false);
    w.setCurrentStep(4);
    DocGenWord::WriteModuleDocumentation(w, collections());
    const QStringList steps = w.StepRows();
    ASSERT_EQ(steps.size(), 15);
    for (int i = 4; i < 14; ++i)
        EXPECT_TRUE(steps[i].endsWith("|Completed|2")) << qPrintable(steps[i]);
    EXPECT_TRUE(steps[14].contains("|Progress: 100%|"));

    const auto parts = readPackage(project->GenerateName());
    EXPECT_EQ(styleCount(parts["word/styles.xml"], "Code"), 1);
    const Body b = readBody(parts["word/document.xml"]);
    EXPECT_EQ(b.paragraphs,
              (QStringList{"Heading1|Module \"Billing\"", "Heading2|Summary of Objects used", "Heading3|Stored Procedures",
                           "Heading2|Files used by Module", "Heading3|forms:frmInvoice.frm:",
                           "Heading4|Object Summary:", "Normal|", "Heading4|Object References:", "Heading3|@util.bas:",
                           "Normal|Note: this object resides outside the module path!", "Heading4|Object Summary:",
                           "Normal|", "Heading4|Object References:", "Normal|"}));
    EXPECT_EQ(b.paragraphElements[3].elementsByTagName("w:br").size(), 1); // page break before the files
    const QDomElement notePPr = child(b.paragraphElements[9], "w:pPr");
    // The note about the path is indented 708 twips. The heading after it has no w:ind, so its
    // attribute reads empty.
    EXPECT_EQ(child(notePPr, "w:ind").attribute("w:left"), "708");
    EXPECT_EQ(child(b.paragraphElements[10], "w:pPr").firstChildElement("w:ind").attribute("w:left"), "");
    // The note's bold stays with the note: headings after it keep their style's bold.
    for (int i = 0; i < b.paragraphs.size(); ++i)
        if (b.paragraphs[i].startsWith("Heading")) {
            EXPECT_EQ(b.paragraphElements[i].elementsByTagName("w:b").size(), 0) << qPrintable(b.paragraphs[i]);
        }

    // Details, summaries, primary path, then per file: paths, summary, references.
    ASSERT_EQ(b.tables.size(), 9);
    const auto details = rows(b.tables[0]);
    ASSERT_EQ(details.size(), 6);
    // The two-line description comes back as two paragraphs in the value cell.
    EXPECT_EQ(rowTexts(details[3]), (QStringList{"Description:", "Invoices\nand credit notes"}));
    EXPECT_EQ(rowTexts(details[5]), (QStringList{"Amount of Files:", "2"}));
    EXPECT_EQ(rowTexts(rows(b.tables[2])[0]), (QStringList{"Module Primary path:", module->Path()}));
    const auto refs = rows(b.tables[5]);
    ASSERT_EQ(refs.size(), 3); // no empty rows at the end
    EXPECT_EQ(rowTexts(refs[0]), (QStringList{"Line", "Object", "Context"}));
    EXPECT_EQ(rowTexts(refs[1]).mid(0, 2), (QStringList{"3", "usp_GetInvoice"}));
    // The context cell's paragraphs are joined by newlines, and the trailing "\n" means its last
    // paragraph is empty.
    EXPECT_EQ(rowTexts(refs[2])[2], "...   cn.Execute \"EXEC [dbo].[usp_GetInvoice] 1\"\nEnd Sub\n");
    const QDomElement context = cells(refs[1])[2];
    EXPECT_EQ(child(child(context.firstChildElement("w:p"), "w:pPr"), "w:pStyle").attribute("w:val"), "Code");
    const auto runs = context.elementsByTagName("w:r");
    ASSERT_GE(runs.size(), 3);
    // In the Code-styled context, the second run holds the object name in D20000, the value
    // ColorFromBgr(210) gives, and the third run is 808080.
    EXPECT_EQ(textOf(runs.at(1).toElement()), "usp_GetInvoice");
    EXPECT_EQ(runs.at(1).toElement().elementsByTagName("w:color").at(0).toElement().attribute("w:val"), "D20000");
    EXPECT_EQ(runs.at(2).toElement().elementsByTagName("w:color").at(0).toElement().attribute("w:val"), "808080");
    EXPECT_EQ(rows(b.tables[8]).size(), 2);
}

TEST_F(ModulePage, WordTemplateWithACodeStyleIsUsedAndABadTemplateFailsTheRun)
{
    const QString tpl = dir.filePath("t.dotm");
    writeTemplate(tpl);
    // This is the template from writeTemplate, so its Code style is expected once in styles.xml.
    project->setTemplateName(tpl);
    project->setGenerateName(dir.filePath("module.doc"));
    {
        P w(db, project, module);
        w.PrepareSteps(false);
        w.setCurrentStep(4);
        DocGenWord::WriteModuleDocumentation(w, collections());
    }
    const auto parts = readPackage(project->GenerateName());
    EXPECT_EQ(styleCount(parts["word/styles.xml"], "Code"), 1);
    // The template's own colour is the colour of the text after a match.
    EXPECT_TRUE(parts["word/document.xml"].contains("<w:color w:val=\"112233\"/>"));

    QFile binary(dir.filePath("old.dot"));
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    // Only these four bytes are written, which is not a zip package.
    binary.write("\xD0\xCF\x11\xE0");
    binary.close();
    project->setTemplateName(binary.fileName());
    project->setDocumentType("WORD");
    // GenerateModule runs this writer. The test expects the template's failure to leave the
    // earlier output file untouched, and to show one box whose text names the template.
    P::RegisterWriter(P::Scope::Module, "WORD", [&](P& w) {
        w.setCurrentStep(4);
        DocGenWord::WriteModuleDocumentation(w, collections());
    });
    const QByteArray before = read(project->GenerateName());
    P::GenerateModule(db, project, module);
    EXPECT_EQ(read(project->GenerateName()), before);
    ASSERT_EQ(boxes->boxes.size(), 1);
    EXPECT_TRUE(boxes->boxes[0].text.startsWith("An error occured: The template '" + binary.fileName()))
        << qPrintable(boxes->boxes[0].text);
}

} // namespace

TEST(Docx, ASaveOnAFullDiskKeepsTheOldDocument)
{
    // The disk is filled after the first save. Then 200 paragraphs of about 500 characters each
    // are added, so the second save needs more room than is left.
    FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    const QString out = disk.filePath("doc.docx");
    auto doc = docx::Document::Create("");
    doc->AppendParagraph(doc->StyleId(docx::BuiltinStyle::Heading1), "Old");
    doc->Save(out);
    const auto before = readPackage(out);
    disk.fill();
    for (int i = 0; i < 200; ++i)
        doc->AppendParagraph(doc->StyleId(docx::BuiltinStyle::Normal), QString::number(i) + QString(500, u'x'));
    try {
        doc->Save(out);
        FAIL() << "a full disk must fail the save";
    } catch (const docx::DocxError& e) {
        // The error names the target path and the system's reason.
        EXPECT_EQ(e.description(), QString("The document could not be saved as '%1': No space left on device").arg(out));
    }
    // The earlier package must still read back whole and unchanged after the failed save.
    EXPECT_EQ(readPackage(out), before);
}

// The document part as saved is the document's text in UTF-8, whatever lies
// beyond ASCII: pairs of surrogates, surrogates left alone, text ending past
// ASCII, markup characters and left-out characters (also between the halves of a pair).
TEST(Docx, DocumentUtf8IsTheTextInUtf8)
{
    // The texts include C1 controls 0x85 and 0x9F, DEL 0x7F and \x01, lone high and low
    // surrogates, a high surrogate at the very end, and a pair split by 0x85.
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral("a < b && c > \"d\"\x01\x7F end"),
        QString(QChar(0xD83D)) + QChar(0x85) + QChar(0xDE00) + QStringLiteral(" & ") + QChar(0x9F),
        QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC" "uro"),
        QString::fromUtf8("a \xF0\x9F\x98\x80 b \xF0\x9F\x98\x80"),
        QString(QChar(0xD83D)) + QStringLiteral("x"),
        QStringLiteral("x") + QChar(0xDE00) + QStringLiteral("y"),
        QStringLiteral("ends with ") + QChar(0xD83D),
    };
    for (const QString& text : texts) {
        auto doc = docx::Document::Create("");
        doc->AppendParagraph(doc->StyleId(docx::BuiltinStyle::Normal), text);
        // The same text also fills 300 rows of a table, so it appears many times in the part.
        docx::Table& t = doc->AddTable(300, 1);
        for (int r = 1; r <= 300; ++r)
            t.At(r, 1).SetText(text);
        // DocumentUtf8 must equal Qt's own UTF-8 encoding of DocumentXml byte for byte, lone
        // surrogates included.
        EXPECT_EQ(doc->DocumentUtf8(), doc->DocumentXml().toUtf8()) << text.toStdString();
    }
}
