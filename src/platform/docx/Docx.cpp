#include "platform/docx/Docx.h"

#include "platform/base/FileWrite.h"
#include "platform/base/Parts.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>
#include <utility>

namespace docx {

namespace {

const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const char* const kDocumentType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const char* const kStylesType = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
const char* const kRelStyles = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";

// Error numbers for the template, as a word processor reports them (1 or more).
constexpr long kErrTemplateMissing = 5151;
constexpr long kErrTemplateDamaged = 5152;
constexpr long kErrWrite = 5153;

const char* const kBlankContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/settings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
    "</Types>";
const char* const kBlankRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";
const char* const kBlankDocumentRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
    "Target=\"settings.xml\"/></Relationships>";
const char* const kBlankSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:defaultTabStop w:val=\"708\"/><w:compat><w:compatSetting w:name=\"compatibilityMode\" "
    "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat></w:settings>";
const char* const kBlankStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
    "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/><w:lang w:val=\"en-US\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"60\"/></w:pPr></w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
    "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
    "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
    "</w:tblCellMar></w:tblPr></w:style>"
    "</w:styles>";
const char* const kBlankDocumentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
const char* const kBlankSectPr =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1134\" "
    "w:left=\"1417\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";

struct BuiltinDef {
    const char* name;
    const char* id;
    int level; // 0 for Normal
    int size;  // half points
};
const BuiltinDef kBuiltins[] = {
    {"Normal", "Normal", 0, 0},     {"heading 1", "Heading1", 1, 32}, {"heading 2", "Heading2", 2, 28},
    {"heading 3", "Heading3", 3, 24}, {"heading 4", "Heading4", 4, 22},
};

bool isMacroPart(const QString& name)
{
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("vbaproject")) || lower.contains(QLatin1String("vbadata"));
}

// Advance widths of Arial, the documents' font, in 1/1000 em, for ' ' to '~'.
constexpr short kArialWidths[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};
constexpr double kFontTwips = 200;  // the blank document's 10 points
constexpr double kCellMargin = 108; // Word's left and right cell margins, twips
// The least a column of running text keeps for itself: about ten letters.
constexpr double kYieldingTwips = 1100;
// The widths of text are taken this much larger, for a reader that shows it in a font of its own.
constexpr double kReaderRoom = 1.1;
// Text width of an A4 page with the blank document's margins, in twips.
constexpr double kTextWidth = 9072;

// Whether a name may break before position i of its text: after an underscore or
// where the case changes ("Region|And", "XML|Parser").
bool nameBreakBefore(const QString& text, qsizetype i)
{
    if (i <= 0 || i >= text.size())
        return false;
    const QChar before = text[i - 1], at = text[i];
    if (before == u'_')
        return at != u'_';
    if (!at.isUpper())
        return false;
    return before.isLower() || (before.isUpper() && i + 1 < text.size() && text[i + 1].isLower());
}

// The width of the longest run of text without a blank in the paragraphs: a
// cell narrower than that breaks a word. With NameParts, a name's parts count
// as words of their own.
double longestWordTwips(const QList<Paragraph>& paragraphs, bool NameParts = false)
{
    double longest = 0;
    for (const Paragraph& p : paragraphs) {
        double word = 0;
        for (const Run& r : p.runs) {
            // Bold Arial is up to a tenth wider; a tenth more leaves room for a
            // reader that shows the text in a font of its own.
            const double scale = (r.format.bold.value_or(p.markFormat.bold.value_or(false)) ? 1.1 : 1.0) * kReaderRoom;
            for (qsizetype i = 0; i < r.text.size(); ++i) {
                const QChar ch = r.text[i];
                if (ch.isSpace() && ch != QChar::Nbsp) {
                    word = 0;
                    continue;
                }
                if (NameParts && nameBreakBefore(r.text, i))
                    word = 0;
                const ushort u = ch == QChar::Nbsp ? u' ' : ch.unicode();
                word += (u >= 32 && u <= 126 ? kArialWidths[u - 32] : 1000) * scale * kFontTwips / 1000.0;
                longest = std::max(longest, word);
            }
        }
    }
    return longest;
}

// The paragraphs with a break opportunity (a zero-width space) between the parts
// of each word wider than Twips, so that a reader breaks such a name between its
// parts and nowhere else.
QList<Paragraph> withNameBreaks(QList<Paragraph> paragraphs, double Twips)
{
    // No word of any run is wider than the widest run of text without a blank.
    if (longestWordTwips(paragraphs) <= Twips)
        return paragraphs;
    for (Paragraph& p : paragraphs) {
        for (Run& r : p.runs) {
            QString out;
            qsizetype start = 0;
            const auto flush = [&](qsizetype end) {
                const QString word = r.text.mid(start, end - start);
                Paragraph alone{QString(), std::nullopt, 0, p.markFormat, {Run{word, r.format}}};
                if (longestWordTwips({alone}) > Twips) {
                    for (qsizetype i = 0; i < word.size(); ++i) {
                        if (nameBreakBefore(word, i))
                            out += QChar(0x200B);
                        out += word[i];
                    }
                } else {
                    out += word;
                }
            };
            for (qsizetype i = 0; i < r.text.size(); ++i) {
                if (!r.text[i].isSpace() || r.text[i] == QChar::Nbsp)
                    continue;
                flush(i);
                out += r.text[i];
                start = i + 1;
            }
            flush(r.text.size());
            r.text = out;
        }
    }
    return paragraphs;
}

// Appends the text in UTF-8: runs of ASCII copied unit by unit, the runs
// between them converted whole (a surrogate pair is never cut).
void appendUtf8(QByteArray& out, QStringView text)
{
    const char16_t* d = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype end = i;
        while (end < n && d[end] < 0x80)
            ++end;
        if (end > i) {
            const qsizetype at = out.size();
            out.resize(at + (end - i));
            char* to = out.data() + at;
            for (qsizetype k = i; k < end; ++k)
                *to++ = static_cast<char>(d[k]);
            i = end;
        }
        while (end < n && d[end] >= 0x80)
            ++end;
        if (end > i) {
            out += text.mid(i, end - i).toUtf8();
            i = end;
        }
    }
}

} // namespace

// The document part as it is written into the package: markup and text put
// straight into UTF-8, the same bytes as the text written as such and converted.
class Utf8Text {
public:
    Utf8Text& operator+=(QLatin1String s)
    {
        m_bytes.append(s.data(), s.size());
        return *this;
    }
    Utf8Text& operator+=(QStringView s)
    {
        appendUtf8(m_bytes, s);
        return *this;
    }
    Utf8Text& operator+=(const QString& s) { return *this += QStringView(s); }
    Utf8Text& operator+=(const Utf8Text& s)
    {
        m_bytes += s.m_bytes;
        return *this;
    }
    template <typename T>
    Utf8Text& append(const T& s)
    {
        return *this += s;
    }
    qsizetype size() const { return m_bytes.size(); }
    void reserve(qsizetype n) { m_bytes.reserve(n); }
    QByteArray& bytes() { return m_bytes; }
    // ASCII characters, one byte each.
    void appendAscii(const char16_t* from, qsizetype n)
    {
        const qsizetype at = m_bytes.size();
        m_bytes.resize(at + n);
        char* to = m_bytes.data() + at;
        for (qsizetype k = 0; k < n; ++k)
            *to++ = static_cast<char>(from[k]);
    }

private:
    QByteArray m_bytes;
};

namespace {

// The entity a character is written as, "" for one left out, nullptr for one copied as is.
const char* xmlEscapeOf(char16_t u)
{
    switch (u) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    default:
        return IsLeftOutChar(u) ? "" : nullptr;
    }
}

// Appends the text escaped for XML, leaving out the characters IsLeftOutChar
// names: runs that need nothing are copied whole.
void appendXmlText(QString& out, QStringView text)
{
    const char16_t* d = text.utf16();
    const qsizetype n = text.size();
    qsizetype plain = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char* entity = xmlEscapeOf(d[i]);
        if (!entity)
            continue;
        out += text.mid(plain, i - plain);
        out += QLatin1String(entity);
        plain = i + 1;
    }
    out += text.mid(plain);
}

void appendXmlText(Utf8Text& out, QStringView text)
{
    const char16_t* d = text.utf16();
    const qsizetype n = text.size();
    if (std::any_of(d, d + n, [](char16_t u) { return u >= 0x80; })) {
        // Left-out characters may stand between the halves of a pair: converted once escaped.
        QString escaped;
        appendXmlText(escaped, text);
        out += escaped;
        return;
    }
    qsizetype plain = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char* entity = xmlEscapeOf(d[i]);
        if (!entity)
            continue;
        out.appendAscii(d + plain, i - plain);
        out += QLatin1String(entity);
        plain = i + 1;
    }
    out.appendAscii(d + plain, n - plain);
}

QString fmtPct(double pct)
{
    return QString::number(qRound(pct * 50));
}

template <typename Out>
void writeRunProps(Out& xml, const RunFormat& f)
{
    if (!f.bold && !f.italic && !f.color && !f.noProof)
        return;
    xml += QLatin1String("<w:rPr>");
    if (f.bold)
        xml += *f.bold ? QLatin1String("<w:b/>") : QLatin1String("<w:b w:val=\"0\"/>");
    if (f.italic)
        xml += *f.italic ? QLatin1String("<w:i/>") : QLatin1String("<w:i w:val=\"0\"/>");
    if (f.noProof)
        xml += QLatin1String("<w:noProof/>");
    if (f.color)
        xml.append(QLatin1String("<w:color w:val=\"")).append(*f.color).append(QLatin1String("\"/>"));
    xml += QLatin1String("</w:rPr>");
}

RunFormat merged(RunFormat base, const RunFormat& extra)
{
    if (extra.bold)
        base.bold = extra.bold;
    if (extra.italic)
        base.italic = extra.italic;
    if (extra.color)
        base.color = extra.color;
    base.noProof = base.noProof || extra.noProof;
    return base;
}

template <typename Out>
void writeParagraph(Out& xml, const Paragraph& p)
{
    xml += QLatin1String("<w:p>");
    const bool props = !p.styleId.isEmpty() || p.align || p.leftIndentTwips != 0 || p.markFormat.bold
        || p.markFormat.italic || p.markFormat.color || p.markFormat.noProof;
    if (props) {
        xml += QLatin1String("<w:pPr>");
        if (!p.styleId.isEmpty()) {
            xml += QLatin1String("<w:pStyle w:val=\"");
            appendXmlText(xml, p.styleId);
            xml += QLatin1String("\"/>");
        }
        if (p.leftIndentTwips != 0)
            xml.append(QLatin1String("<w:ind w:left=\"")).append(QString::number(p.leftIndentTwips)).append(QLatin1String("\"/>"));
        if (p.align)
            xml.append(QLatin1String("<w:jc w:val=\"")).append(*p.align).append(QLatin1String("\"/>"));
        writeRunProps(xml, p.markFormat);
        xml += QLatin1String("</w:pPr>");
    }
    for (const Run& r : p.runs) {
        xml += QLatin1String("<w:r>");
        writeRunProps(xml, r.format);
        // Pieces between page breaks and tabs, each written when not empty.
        const QStringView text(r.text);
        qsizetype from = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const char16_t u = i < text.size() ? text[i].unicode() : 0;
            if (i < text.size() && u != 12 && u != u'\t')
                continue;
            if (i > from) {
                xml += QLatin1String("<w:t xml:space=\"preserve\">");
                appendXmlText(xml, text.mid(from, i - from));
                xml += QLatin1String("</w:t>");
            }
            if (i < text.size())
                xml += u == 12 ? QLatin1String("<w:br w:type=\"page\"/>") : QLatin1String("<w:tab/>");
            from = i + 1;
        }
        xml += QLatin1String("</w:r>");
    }
    xml += QLatin1String("</w:p>");
}

// Splits a text at CR LF, CR and LF.
QStringList lines(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

void appendToParagraphs(QList<Paragraph>& paragraphs, const QString& text, const RunFormat& extra)
{
    // Most texts are one line: added as they are.
    if (!text.contains(u'\n') && !text.contains(u'\r')) {
        Paragraph& p = paragraphs.last();
        if (!text.isEmpty())
            p.runs.append(Run{text, merged(p.markFormat, extra)});
        return;
    }
    const QStringList parts = lines(text);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            Paragraph next = paragraphs.last();
            next.runs.clear();
            paragraphs.append(next);
        }
        Paragraph& p = paragraphs.last();
        if (!parts[i].isEmpty())
            p.runs.append(Run{parts[i], merged(p.markFormat, extra)});
    }
}

// Reads a styles part: id, name and font colour of each style.
struct StyleInfo {
    QString id;
    QString name;
    QString color;
};

QList<StyleInfo> readStyles(const QString& xml)
{
    QList<StyleInfo> out;
    QXmlStreamReader r(xml);
    int depthInStyle = 0;
    bool inRunProps = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (depthInStyle > 0)
                ++depthInStyle;
            if (r.namespaceUri() != kW)
                continue;
            const auto name = r.name();
            if (name == QLatin1String("style")) {
                depthInStyle = 1;
                out.append(StyleInfo{r.attributes().value(kW, QStringLiteral("styleId")).toString(), {}, {}});
            } else if (depthInStyle == 2 && name == QLatin1String("name")) {
                out.last().name = r.attributes().value(kW, QStringLiteral("val")).toString();
            } else if (depthInStyle == 2 && name == QLatin1String("rPr")) {
                inRunProps = true;
            } else if (inRunProps && depthInStyle == 3 && name == QLatin1String("color")) {
                out.last().color = r.attributes().value(kW, QStringLiteral("val")).toString();
            }
        } else if (r.isEndElement() && depthInStyle > 0) {
            if (depthInStyle == 2)
                inRunProps = false;
            --depthInStyle;
        }
    }
    if (r.hasError())
        throw DocxError(kErrTemplateDamaged, QStringLiteral("The styles of the template cannot be read: %1").arg(r.errorString()));
    return out;
}

QByteArray readEntry(zip_t* za, zip_int64_t index)
{
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        return {};
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
    if (!f)
        throw DocxError(kErrTemplateDamaged, QString::fromUtf8(zip_strerror(za)));
    QByteArray data(static_cast<qsizetype>(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
        throw DocxError(kErrTemplateDamaged, QStringLiteral("A part of the template cannot be read."));
    return data;
}

} // namespace

QString ColorFromBgr(quint32 bgr)
{
    const quint32 rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    return QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

QString XmlText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    appendXmlText(out, text);
    return out;
}

// ---- cells and tables ----

void Cell::SetText(const QString& text, const RunFormat& extra)
{
    // The first paragraph's look kept, its text and the other paragraphs dropped.
    if (paragraphs.size() == 1) {
        paragraphs.first().runs.clear();
    } else {
        Paragraph first = paragraphs.first();
        first.runs.clear();
        paragraphs = {first};
    }
    AppendText(text, extra);
}

void Cell::AppendText(const QString& text, const RunFormat& extra)
{
    appendToParagraphs(paragraphs, text, extra);
}

QString Cell::Text() const
{
    QStringList out;
    for (const auto& p : paragraphs) {
        QString s;
        for (const auto& r : p.runs)
            s += r.text;
        out.append(s);
    }
    return out.join(QLatin1Char('\n'));
}

void Cell::SetStyle(const QString& styleId)
{
    for (auto& p : paragraphs)
        p.styleId = styleId;
}

void Cell::SetAlign(const QString& align)
{
    for (auto& p : paragraphs)
        p.align = align;
}

void Cell::SetFormat(const RunFormat& format)
{
    for (auto& p : paragraphs) {
        p.markFormat = merged(p.markFormat, format);
        for (auto& r : p.runs)
            r.format = merged(r.format, format);
    }
}

Table::Table(int rows, int columns, const QString& paragraphStyle) : m_columns(columns)
{
    Cell blank;
    blank.paragraphs.append(Paragraph{paragraphStyle, {}, 0, {}, {}});
    for (int r = 0; r < rows; ++r)
        m_rows.append(QList<Cell>(columns, blank));
}

Cell& Table::At(int row, int column)
{
    if (row < 1 || row > RowCount() || column < 1 || column > m_columns)
        throw DocxError(5941, QStringLiteral("The requested member of the collection does not exist."));
    return m_rows[row - 1][column - 1];
}

QList<Cell>& Table::Row(int row)
{
    if (row < 1 || row > RowCount())
        throw DocxError(5941, QStringLiteral("The requested member of the collection does not exist."));
    return m_rows[row - 1];
}

void Table::AddRow()
{
    QList<Cell> row = m_rows.last();
    for (Cell& c : row) {
        c.nested.reset();
        if (c.paragraphs.size() == 1) {
            c.paragraphs.first().runs.clear();
        } else {
            Paragraph p = c.paragraphs.first();
            p.runs.clear();
            c.paragraphs = {p};
        }
    }
    m_rows.append(std::move(row));
}

void Table::SetColumnWidth(int column, double pct)
{
    for (auto& row : m_rows)
        if (column >= 1 && column <= row.size())
            row[column - 1].widthPct = pct;
}

double Table::MinimumTwips(bool NameParts) const
{
    double sum = 0;
    for (const double w : minimumColumnTwips(NameParts))
        sum += w;
    return sum;
}

namespace {

// While a table is written its tables do not change: the least widths of each
// are worked out once, though the table, the table around it and its own
// columns' sharing all ask for them.
using LeastWidths = std::map<std::pair<const Table*, bool>, std::vector<double>>;
thread_local LeastWidths* tWritten = nullptr;
// While rows are written side by side: the widths known then, only read.
thread_local const LeastWidths* tKnown = nullptr;

// Puts the thread's widths back as they were when it goes out of scope.
struct RestoreWidths {
    LeastWidths* const written = tWritten;
    const LeastWidths* const known = tKnown;
    ~RestoreWidths()
    {
        tWritten = written;
        tKnown = known;
    }
};

} // namespace

std::vector<double> Table::minimumColumnTwips(bool NameParts) const
{
    for (const LeastWidths* cache : {static_cast<const LeastWidths*>(tWritten), tKnown}) {
        if (!cache)
            continue;
        const auto known = cache->find({this, NameParts});
        if (known != cache->end())
            return known->second;
    }
    std::vector<double> least(std::size_t(m_columns), 0.0);
    leastOfRows(0, m_rows.size(), NameParts, least);
    if (tWritten)
        tWritten->emplace(std::make_pair(this, NameParts), least);
    return least;
}

void Table::leastOfRows(qsizetype begin, qsizetype end, bool NameParts, std::vector<double>& least) const
{
    for (qsizetype r = begin; r < end; ++r) {
        const auto& row = m_rows[r];
        for (int c = 0; c < row.size() && c < m_columns; ++c) {
            const Cell& cell = row[c];
            double content = longestWordTwips(cell.paragraphs, NameParts && cell.nameBreaks);
            // A yielding column asks only for room for a short word; its header keeps its words whole.
            if (m_yielding.contains(c) && r > 0)
                content = std::min(content, kYieldingTwips);
            if (cell.nested)
                content = std::max(content, cell.nested->MinimumTwips(NameParts));
            const double margins = cell.zeroSideMargins ? 0 : 2 * kCellMargin;
            least[std::size_t(c)] = std::max(least[std::size_t(c)], content + margins);
        }
    }
}

void Table::Write(QString& xml) const
{
    std::vector<QString> pieces;
    Write(xml, pieces);
    QString whole;
    qsizetype size = xml.size();
    for (const QString& piece : pieces)
        size += piece.size();
    if (pieces.empty())
        return;
    whole.reserve(size);
    for (const QString& piece : pieces)
        whole += piece;
    whole += xml;
    xml = std::move(whole);
}

void Table::Write(QString& xml, std::vector<QString>& pieces) const
{
    writeWhole(xml, pieces);
}

template <typename Out>
void Table::writeWhole(Out& xml, std::vector<Out>& pieces) const
{
    LeastWidths widths;
    LeastWidths* const outer = std::exchange(tWritten, tWritten ? tWritten : &widths);
    struct Restore {
        LeastWidths* outer;
        ~Restore() { tWritten = outer; }
    } restore{outer};
    write(xml, kTextWidth, {}, {}, &pieces);
}

template <typename Out>
void Table::write(Out& xml, double availableTwips, const std::vector<double>& sharedLeast,
                  const std::vector<double>& sharedParts, std::vector<Out>* pieces) const
{
    const double tableTwips = m_widthPct > 0 ? availableTwips * m_widthPct / 100.0 : availableTwips;
    // The columns as asked for, widened where a word would not fit, at the
    // cost of the columns with room to spare.
    std::vector<double> pct(std::size_t(m_columns), 100.0 / m_columns);
    for (int c = 0; c < m_columns; ++c)
        if (!m_rows.isEmpty() && m_rows.first()[c].widthPct)
            pct[std::size_t(c)] = *m_rows.first()[c].widthPct;
    // The least of each column with its words whole, and with names broken between their parts.
    std::vector<double> least;
    std::vector<double> parts;
    // The tables nested in one column line their columns up: each is as wide
    // as the widest word of that column in any of them needs.
    using Nested = std::vector<std::vector<double>>;
    Nested nestedLeast(static_cast<std::size_t>(m_columns));
    Nested nestedParts(static_cast<std::size_t>(m_columns));
    const auto widest = [](std::vector<double>& into, const std::vector<double>& from) {
        into.resize(std::max(into.size(), from.size()), 0.0);
        for (std::size_t i = 0; i < from.size(); ++i)
            into[i] = std::max(into[i], from[i]);
    };
    const auto nestedOfRows = [&](qsizetype begin, qsizetype end, Nested& nl, Nested& np) {
        for (qsizetype r = begin; r < end; ++r) {
            const auto& row = m_rows[r];
            for (int c = 0; c < row.size() && c < m_columns; ++c) {
                if (!row[c].nested)
                    continue;
                for (const bool names : {false, true})
                    widest((names ? np : nl)[std::size_t(c)], row[c].nested->minimumColumnTwips(names));
            }
        }
    };
    // A long table's rows are written in parts side by side (below); its widths
    // are worked out in parts as well, each part's widest taken.
    constexpr qsizetype kRowsPerPart = 128;
    const qsizetype rowCount = m_rows.size();
    const auto cached = [&](bool names) {
        for (const LeastWidths* cache : {static_cast<const LeastWidths*>(tWritten), tKnown})
            if (cache && cache->count({this, names}))
                return true;
        return false;
    };
    const int widthParts = cached(false) && cached(true) ? 1 : platform::partsOf(rowCount, kRowsPerPart);
    if (widthParts == 1) {
        least = minimumColumnTwips(false);
        parts = minimumColumnTwips(true);
        nestedOfRows(0, rowCount, nestedLeast, nestedParts);
    } else {
        struct Found {
            std::vector<double> least, parts;
            Nested nestedLeast, nestedParts;
            LeastWidths nested; // the widths of the nested tables of the part's rows
        };
        std::vector<Found> found(static_cast<std::size_t>(widthParts));
        // Every part reads the widths known so far and keeps what it works out to itself.
        const LeastWidths* const known = tWritten ? tWritten : tKnown;
        platform::runInParts(widthParts, rowCount, [&](int k, qint64 begin, qint64 end) {
            Found& f = found[std::size_t(k)];
            const RestoreWidths restore;
            tWritten = &f.nested;
            tKnown = known;
            f.least.assign(std::size_t(m_columns), 0.0);
            f.parts.assign(std::size_t(m_columns), 0.0);
            leastOfRows(qsizetype(begin), qsizetype(end), false, f.least);
            leastOfRows(qsizetype(begin), qsizetype(end), true, f.parts);
            f.nestedLeast.resize(std::size_t(m_columns));
            f.nestedParts.resize(std::size_t(m_columns));
            nestedOfRows(qsizetype(begin), qsizetype(end), f.nestedLeast, f.nestedParts);
        });
        least.assign(std::size_t(m_columns), 0.0);
        parts.assign(std::size_t(m_columns), 0.0);
        for (Found& f : found) {
            widest(least, f.least);
            widest(parts, f.parts);
            for (std::size_t c = 0; c < std::size_t(m_columns); ++c) {
                widest(nestedLeast[c], f.nestedLeast[c]);
                widest(nestedParts[c], f.nestedParts[c]);
            }
            if (tWritten)
                tWritten->merge(f.nested);
        }
        if (tWritten) {
            tWritten->emplace(std::make_pair(this, false), least);
            tWritten->emplace(std::make_pair(this, true), parts);
        }
    }
    for (std::size_t c = 0; c < least.size() && c < sharedLeast.size(); ++c)
        least[c] = std::max(least[c], sharedLeast[c]);
    for (std::size_t c = 0; c < parts.size() && c < sharedParts.size(); ++c)
        parts[c] = std::max(parts[c], sharedParts[c]);
    for (int c = 0; c < m_columns; ++c) {
        double sum = 0, partSum = 0;
        for (const double w : nestedLeast[std::size_t(c)])
            sum += w;
        for (const double w : nestedParts[std::size_t(c)])
            partSum += w;
        least[std::size_t(c)] = std::max(least[std::size_t(c)], sum);
        parts[std::size_t(c)] = std::max(parts[std::size_t(c)], partSum);
        // Where names must break, a column of running text keeps at least a third of the table.
        if (m_yielding.contains(c))
            parts[std::size_t(c)] = std::max(parts[std::size_t(c)], tableTwips / 3.0);
    }
    double deficit = 0, spare = 0, leastSum = 0, partsSum = 0, nameRoom = 0;
    for (std::size_t c = 0; c < pct.size(); ++c) {
        const double w = pct[c] / 100.0 * tableTwips;
        deficit += std::max(0.0, least[c] - w);
        spare += std::max(0.0, w - least[c]);
        leastSum += least[c];
        partsSum += parts[c];
        nameRoom += std::max(0.0, least[c] - parts[c]);
    }
    const bool refit = deficit > 0.5 && tableTwips > 0;
    if (refit) {
        for (std::size_t c = 0; c < pct.size(); ++c) {
            double w = pct[c] / 100.0 * tableTwips;
            if (spare >= deficit)
                w = w < least[c] ? least[c] : w - (w - least[c]) * deficit / spare;
            else if (leastSum <= tableTwips * kReaderRoom)
                w = least[c] * tableTwips / leastSum; // short by less than the room left for readers: each gives alike
            else if (partsSum <= tableTwips && nameRoom > 0)
                // Too narrow for whole words: the names break between their parts, and only they.
                w = parts[c] + std::max(0.0, least[c] - parts[c]) * (tableTwips - partsSum) / nameRoom;
            else
                w = least[c] * tableTwips / leastSum; // too narrow for all: each gives alike
            pct[c] = w / tableTwips * 100.0;
        }
    }
    // A column of running text keeps a third of the table whatever was asked: the
    // others give first what they have beyond their words whole, then beyond their
    // names' parts, and only then alike.
    bool widened = false;
    if (m_columns > 1 && tableTwips > 0) {
        for (const int y : m_yielding) {
            if (y < 0 || y >= m_columns)
                continue;
            double need = 100.0 / 3.0 - pct[std::size_t(y)];
            if (need <= 0.005)
                continue;
            const std::vector<double>* floors[] = {&least, &parts, nullptr};
            for (const std::vector<double>* floor : floors) {
                double room = 0;
                std::vector<double> above(pct.size(), 0.0);
                for (std::size_t o = 0; o < pct.size(); ++o) {
                    if (int(o) == y)
                        continue;
                    above[o] = std::max(0.0, pct[o] - (floor ? (*floor)[o] / tableTwips * 100.0 : 0.0));
                    room += above[o];
                }
                if (room <= 0)
                    continue;
                const double take = std::min(need, room);
                for (std::size_t o = 0; o < pct.size(); ++o)
                    pct[o] -= above[o] * take / room;
                pct[std::size_t(y)] += take;
                need -= take;
                if (need <= 0.005)
                    break;
            }
            widened = true;
        }
    }

    xml += QLatin1String("<w:tbl><w:tblPr>");
    if (m_widthPct > 0)
        xml.append(QLatin1String("<w:tblW w:w=\"")).append(fmtPct(m_widthPct)).append(QLatin1String("\" w:type=\"pct\"/>"));
    else
        xml += QLatin1String("<w:tblW w:w=\"0\" w:type=\"auto\"/>");
    xml += QLatin1String("<w:tblBorders>");
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        xml.append(QLatin1String("<w:"))
            .append(QLatin1String(side))
            .append(m_bordersOff ? QLatin1String(" w:val=\"nil\"/>")
                                 : QLatin1String(" w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"));
    }
    // Widths that were asked for are kept as written: a reader that fits the
    // columns to their content gives a long description the room of the names.
    const bool widthsSet = !m_rows.isEmpty() && std::any_of(m_rows.first().begin(), m_rows.first().end(),
                                                            [](const Cell& c) { return c.widthPct.has_value(); });
    xml += widthsSet ? QLatin1String("</w:tblBorders><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>")
                     : QLatin1String("</w:tblBorders><w:tblLayout w:type=\"autofit\"/></w:tblPr><w:tblGrid>");
    for (int c = 0; c < m_columns; ++c)
        xml.append(QLatin1String("<w:gridCol w:w=\""))
            .append(QString::number(qRound(tableTwips * pct[std::size_t(c)] / 100.0)))
            .append(QLatin1String("\"/>"));
    xml += QLatin1String("</w:tblGrid>");
    const auto writeRows = [&](Out& out, qsizetype from, qsizetype to) {
        for (qsizetype r = from; r < to; ++r) {
            const auto& row = m_rows[r];
            out += QLatin1String("<w:tr>");
            for (int col = 0; col < row.size(); ++col) {
                const Cell& c = row[col];
                out += QLatin1String("<w:tc><w:tcPr>");
                if (c.widthPct)
                    out.append(QLatin1String("<w:tcW w:w=\""))
                        .append(fmtPct((refit || widened) && col < m_columns ? pct[std::size_t(col)] : *c.widthPct))
                        .append(QLatin1String("\" w:type=\"pct\"/>"));
                if (c.bordersOff)
                    out += QLatin1String("<w:tcBorders><w:top w:val=\"nil\"/><w:left w:val=\"nil\"/>"
                                         "<w:bottom w:val=\"nil\"/><w:right w:val=\"nil\"/></w:tcBorders>");
                if (c.shading)
                    out.append(QLatin1String("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\""))
                        .append(*c.shading)
                        .append(QLatin1String("\"/>"));
                if (c.zeroSideMargins)
                    out += QLatin1String("<w:tcMar><w:left w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"0\" w:type=\"dxa\"/></w:tcMar>");
                if (c.vAlign)
                    out.append(QLatin1String("<w:vAlign w:val=\"")).append(*c.vAlign).append(QLatin1String("\"/>"));
                out += QLatin1String("</w:tcPr>");
                const double cellTwips = col < m_columns ? tableTwips * pct[std::size_t(col)] / 100.0 : tableTwips;
                const double contentTwips = cellTwips - (c.zeroSideMargins ? 0 : 2 * kCellMargin);
                static const std::vector<double> kNone;
                if (c.nested)
                    c.nested->write(out, contentTwips, col < m_columns ? nestedLeast[std::size_t(col)] : kNone,
                                    col < m_columns ? nestedParts[std::size_t(col)] : kNone);
                for (const auto& p : c.nameBreaks ? withNameBreaks(c.paragraphs, contentTwips) : c.paragraphs)
                    writeParagraph(out, p);
                out += QLatin1String("</w:tc>");
            }
            out += QLatin1String("</w:tr>");
        }
    };
    // A long table's rows are written in parts side by side, each into its own
    // text, and joined in order: the same text as written in one go.
    const int partCount = platform::partsOf(rowCount, kRowsPerPart);
    std::vector<Out> written(std::size_t(partCount - 1));
    // Every part reads the widths known so far (those of the nested tables among
    // them); none adds to them while the parts run.
    const LeastWidths* const known = partCount > 1 ? (tWritten ? tWritten : tKnown) : nullptr;
    platform::runInParts(partCount, rowCount, [&](int k, qint64 begin, qint64 end) {
        const RestoreWidths restore;
        if (known) {
            tWritten = nullptr;
            tKnown = known;
        }
        writeRows(k == 0 ? xml : written[std::size_t(k - 1)], qsizetype(begin), qsizetype(end));
    });
    if (pieces && !written.empty()) {
        pieces->push_back(std::move(xml));
        for (Out& part : written)
            pieces->push_back(std::move(part));
        xml = Out();
    } else {
        for (const Out& part : written)
            xml += part;
    }
    xml += QLatin1String("</w:tbl>");
}

// ---- document ----

Document::~Document() = default;

std::unique_ptr<Document> Document::Create(const QString& templatePath)
{
    std::unique_ptr<Document> doc(new Document);
    if (templatePath.isEmpty()) {
        doc->m_parts = {{QStringLiteral("[Content_Types].xml"), kBlankContentTypes},
                        {QStringLiteral("_rels/.rels"), kBlankRels},
                        {QStringLiteral("word/_rels/document.xml.rels"), kBlankDocumentRels},
                        {QStringLiteral("word/settings.xml"), kBlankSettings}};
        doc->m_documentHead = QString::fromUtf8(kBlankDocumentHead);
        doc->m_sectPr = QString::fromUtf8(kBlankSectPr);
        doc->m_styles = QString::fromUtf8(kBlankStyles);
    } else {
        if (!QFileInfo(templatePath).isFile())
            throw DocxError(kErrTemplateMissing, QStringLiteral("The template '%1' does not exist.").arg(templatePath));
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(templatePath).constData(), ZIP_RDONLY, &err);
        if (!za)
            throw DocxError(kErrTemplateDamaged,
                            QStringLiteral("The template '%1' is not a Word document package (.dotx, .docx) and cannot "
                                           "be used.").arg(templatePath));
        std::unique_ptr<zip_t, int (*)(zip_t*)> guard(za, zip_close);
        QByteArray document;
        QByteArray styles;
        const zip_int64_t count = zip_get_num_entries(za, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const QString name = QString::fromUtf8(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
            if (name.endsWith(QLatin1Char('/')) || isMacroPart(name))
                continue;
            QByteArray data = readEntry(za, i);
            if (name == QLatin1String("word/document.xml")) {
                document = data;
            } else if (name == QLatin1String("word/styles.xml")) {
                styles = data;
            } else {
                if (name == QLatin1String("[Content_Types].xml")) {
                    QString t = QString::fromUtf8(data);
                    static const QRegularExpression vba(QStringLiteral("<(Default|Override)[^>]*vba[^>]*/>"),
                                                        QRegularExpression::CaseInsensitiveOption);
                    static const QRegularExpression mainType(
                        QStringLiteral("application/vnd\\.(ms-word|openxmlformats-officedocument\\.wordprocessingml)\\."
                                       "[A-Za-z.]*main\\+xml"));
                    t.remove(vba);
                    t.replace(mainType, QLatin1String(kDocumentType));
                    if (!t.contains(QLatin1String("/word/styles.xml")))
                        t.replace(QLatin1String("</Types>"), QStringLiteral("<Override PartName=\"/word/styles.xml\" "
                                                                             "ContentType=\"%1\"/></Types>")
                                                                 .arg(QLatin1String(kStylesType)));
                    data = t.toUtf8();
                } else if (name.endsWith(QLatin1String(".rels"))) {
                    QString t = QString::fromUtf8(data);
                    static const QRegularExpression vba(QStringLiteral("<Relationship[^>]*vba[^>]*/>"),
                                                        QRegularExpression::CaseInsensitiveOption);
                    t.remove(vba);
                    if (name == QLatin1String("word/_rels/document.xml.rels") && !t.contains(QLatin1String(kRelStyles)))
                        t.replace(QLatin1String("</Relationships>"),
                                  QStringLiteral("<Relationship Id=\"rIdStyles\" Type=\"%1\" Target=\"styles.xml\"/>"
                                                 "</Relationships>").arg(QLatin1String(kRelStyles)));
                    data = t.toUtf8();
                }
                doc->m_parts.append({name, data});
            }
        }
        if (document.isEmpty())
            throw DocxError(kErrTemplateDamaged,
                            QStringLiteral("The template '%1' holds no document part.").arg(templatePath));
        const QString xml = QString::fromUtf8(document);
        QXmlStreamReader check(xml);
        while (!check.atEnd())
            check.readNext();
        const qsizetype body = xml.indexOf(QLatin1String("<w:body>"));
        const qsizetype bodyEnd = xml.lastIndexOf(QLatin1String("</w:body>"));
        if (check.hasError() || body < 0 || bodyEnd < body)
            throw DocxError(kErrTemplateDamaged,
                            QStringLiteral("The document part of the template '%1' cannot be read.").arg(templatePath));
        const qsizetype bodyStart = body + 8;
        qsizetype sect = xml.lastIndexOf(QLatin1String("<w:sectPr"), bodyEnd);
        if (sect < bodyStart)
            sect = bodyEnd;
        else if (const qsizetype p = xml.indexOf(QLatin1String("</w:p>"), sect); p >= 0 && p < bodyEnd)
            sect = bodyEnd; // the last section mark belongs to a paragraph
        doc->m_documentHead = xml.left(sect);
        doc->m_sectPr = xml.mid(sect, bodyEnd - sect);
        if (!xml.left(body).contains(QLatin1String("xmlns:w=\"") + kW))
            throw DocxError(kErrTemplateDamaged,
                            QStringLiteral("The document part of the template '%1' is not a Word document.").arg(templatePath));
        doc->m_styles = styles.isEmpty() ? QString::fromUtf8(kBlankStyles) : QString::fromUtf8(styles);
        readStyles(doc->m_styles);
    }
    doc->m_body.append(Paragraph{});
    doc->End().styleId = doc->StyleId(BuiltinStyle::Normal);
    return doc;
}

QString Document::FindStyle(const QString& name) const
{
    for (const auto& s : readStyles(m_styles))
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s.id;
    return {};
}

QString Document::StyleColor(const QString& styleId) const
{
    for (const auto& s : readStyles(m_styles))
        if (s.id == styleId)
            return s.color;
    return {};
}

QString Document::AddParagraphStyle(const QString& name, const QString& styleXmlBody)
{
    return addStyle(name, {}, styleXmlBody);
}

QString Document::addStyle(const QString& name, const QString& preferredId, const QString& styleXmlBody)
{
    if (const QString existing = FindStyle(name); !existing.isEmpty())
        return existing;
    QString id = preferredId;
    if (id.isEmpty())
        for (const QChar c : name)
            if (c.isLetterOrNumber())
                id += c;
    if (id.isEmpty())
        id = QStringLiteral("Style");
    const auto styles = readStyles(m_styles);
    const QString base = id;
    for (int n = 1; std::any_of(styles.begin(), styles.end(), [&](const StyleInfo& s) { return s.id == id; }); ++n)
        id = base + QString::number(n);
    const qsizetype at = m_styles.lastIndexOf(QLatin1String("</w:styles>"));
    if (at < 0)
        throw DocxError(kErrTemplateDamaged, QStringLiteral("The styles of the document cannot be changed."));
    m_styles.insert(at, QStringLiteral("<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"%1\">"
                                       "<w:name w:val=\"%2\"/>%3</w:style>")
                            .arg(id, XmlText(name), styleXmlBody));
    return id;
}

QString Document::StyleId(BuiltinStyle style)
{
    const BuiltinDef& def = kBuiltins[static_cast<int>(style)];
    if (const QString id = FindStyle(QLatin1String(def.name)); !id.isEmpty())
        return id;
    if (def.level == 0)
        return addStyle(QLatin1String(def.name), QLatin1String(def.id), QStringLiteral("<w:qFormat/>"));
    const QString normal = StyleId(BuiltinStyle::Normal);
    return addStyle(
        QLatin1String(def.name), QLatin1String(def.id),
        QStringLiteral("<w:basedOn w:val=\"%1\"/><w:next w:val=\"%1\"/><w:qFormat/><w:pPr><w:keepNext/>"
                       "<w:spacing w:before=\"240\" w:after=\"60\"/><w:outlineLvl w:val=\"%2\"/></w:pPr>"
                       "<w:rPr><w:b/><w:sz w:val=\"%3\"/><w:szCs w:val=\"%3\"/></w:rPr>")
            .arg(normal)
            .arg(def.level - 1)
            .arg(def.size));
}

Paragraph& Document::End()
{
    return std::get<Paragraph>(m_body.last());
}

void Document::appendText(const QString& text, const RunFormat& format)
{
    const QStringList parts = lines(text);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            Paragraph next = End();
            next.runs.clear();
            m_body.append(next);
        }
        Paragraph& end = End();
        if (!parts[i].isEmpty())
            end.runs.append(Run{parts[i], merged(end.markFormat, format)});
    }
}

void Document::AppendParagraph(const QString& styleId, const QString& text, const RunFormat& format)
{
    End().styleId = styleId;
    appendText(text + QLatin1String("\r\n"), format);
}

void Document::AppendToEnd(const QString& text, const RunFormat& format)
{
    appendText(text, format);
}

Table& Document::AddTable(int rows, int columns)
{
    auto table = std::make_shared<Table>(rows, columns, End().styleId);
    m_body.insert(m_body.size() - 1, table);
    return *table;
}

template <typename Out>
std::vector<Out> Document::documentPieces() const
{
    std::vector<Out> pieces;
    Out xml;
    xml += m_documentHead;
    for (const auto& block : m_body) {
        if (const auto* p = std::get_if<Paragraph>(&block))
            writeParagraph(xml, *p);
        else
            std::get<std::shared_ptr<Table>>(block)->writeWhole(xml, pieces);
    }
    xml += m_sectPr;
    xml += QLatin1String("</w:body></w:document>");
    pieces.push_back(std::move(xml));
    return pieces;
}

namespace {
// The pieces one after another in one buffer reserved for their characters.
template <typename Out>
Out joinPieces(const std::vector<Out>& pieces)
{
    qsizetype size = 0;
    for (const Out& piece : pieces)
        size += piece.size();
    Out out;
    out.reserve(size);
    for (const Out& piece : pieces)
        out += piece;
    return out;
}
} // namespace

QString Document::DocumentXml() const
{
    return joinPieces(documentPieces<QString>());
}

QByteArray Document::DocumentUtf8() const
{
    // Written in UTF-8 from the start, the parts of long tables side by side.
    return std::move(joinPieces(documentPieces<Utf8Text>()).bytes());
}

namespace {
constexpr qsizetype kBigPart = qsizetype(2) << 20;
constexpr int kBigLevel = 3;
// Each piece of a big part deflated side by side holds at least this much.
constexpr qint64 kDeflatePiece = qint64(1) << 20;
constexpr qsizetype kWindow = qsizetype(1) << 15;
// Past this a part is left to libzip to deflate as it reads: zlib takes and
// gives at most 4 GiB at a call.
constexpr qsizetype kMostDeflatedAhead = qsizetype(1) << 30;

// A part's bytes in buffers laid end to end, read as one text.
class Spans {
public:
    explicit Spans(const std::vector<QByteArray>& buffers)
    {
        for (const QByteArray& b : buffers)
            if (!b.isEmpty()) {
                m_starts.push_back(m_size);
                m_buffers.push_back(b);
                m_size += b.size();
            }
    }
    qint64 size() const { return m_size; }
    // f(bytes, count) over [begin, end), buffer by buffer in order.
    template <typename F>
    void each(qint64 begin, qint64 end, F&& f) const
    {
        std::size_t i = std::size_t(std::upper_bound(m_starts.begin(), m_starts.end(), begin) - m_starts.begin());
        for (i = i > 0 ? i - 1 : 0; i < m_buffers.size() && m_starts[i] < end; ++i) {
            const qint64 from = std::max(begin, m_starts[i]) - m_starts[i];
            const qint64 to = std::min(end - m_starts[i], qint64(m_buffers[i].size()));
            if (to > from)
                f(m_buffers[i].constData() + from, to - from);
        }
    }

private:
    std::vector<QByteArrayView> m_buffers;
    std::vector<qint64> m_starts;
    qint64 m_size = 0;
};

// A part deflated ahead of the archive, handed to libzip as it is.
struct Deflated {
    std::vector<QByteArray> pieces; // laid end to end
    zip_uint64_t size = 0;
    zip_uint64_t compressed = 0;
    zip_uint32_t crc = 0;
    std::size_t piece = 0; // read position
    qsizetype pos = 0;
    zip_error_t error;
};

// Raw deflate of data[begin, end), primed with the window before begin (the
// inflater has it already); ended on a byte boundary, the last piece with the
// final block. Empty on failure.
QByteArray deflatePiece(const Spans& data, qint64 begin, qint64 end, bool last)
{
    z_stream z{};
    // The window and memory level libzip deflates with.
    if (deflateInit2(&z, kBigLevel, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    const qint64 primed = std::min<qint64>(begin, kWindow);
    bool ok = true;
    if (primed > 0) {
        QByteArray window;
        window.reserve(qsizetype(primed));
        data.each(begin - primed, begin, [&](const char* p, qint64 n) { window.append(p, qsizetype(n)); });
        ok = deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(window.constData()), uInt(primed)) == Z_OK;
    }
    QByteArray out(qsizetype(deflateBound(&z, uLong(end - begin)) + 16), Qt::Uninitialized);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // More room at the end when the output is full (it is not, within the bound).
    const auto room = [&] {
        if (z.avail_out > 0)
            return;
        const qsizetype at = qsizetype(z.total_out);
        out.resize(out.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
        z.avail_out = uInt(out.size() - at);
    };
    data.each(begin, end, [&](const char* p, qint64 n) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
        z.avail_in = uInt(n);
        while (ok && z.avail_in > 0) {
            room();
            ok = deflate(&z, Z_NO_FLUSH) == Z_OK;
        }
    });
    // Flushed once the call leaves room in the output.
    while (ok) {
        room();
        const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_out > 0)
            break;
        ok = rc == Z_OK;
    }
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return ok ? out : QByteArray();
}

// Runs work(part, begin, end) over [0, count) cut in parts, each on a thread
// of its own, while the calling thread runs meanwhile(); returns once all ended.
template <typename Work, typename Meanwhile>
void runBeside(int parts, qint64 count, Work&& work, Meanwhile&& meanwhile)
{
    std::vector<std::thread> pool;
    for (int k = 0; k < parts; ++k)
        pool.emplace_back([&, k] { work(k, count * k / parts, count * (k + 1) / parts); });
    meanwhile();
    for (std::thread& t : pool)
        t.join();
}

// The part deflated in pieces side by side; pieces each ended on a byte
// boundary make one deflate stream laid end to end. With work to do
// meanwhile, every piece is deflated off the calling thread, which does it.
// Null on failure.
std::unique_ptr<Deflated> deflateBig(const Spans& data, const std::function<void()>& meanwhile)
{
    const qint64 count = data.size();
    const int parts = platform::partsOf(count, kDeflatePiece);
    auto out = std::make_unique<Deflated>();
    out->pieces.resize(static_cast<size_t>(parts));
    std::vector<uLong> crcs(static_cast<size_t>(parts), 0);
    const auto piece = [&](int k, qint64 begin, qint64 end) {
        out->pieces[size_t(k)] = deflatePiece(data, begin, end, k == parts - 1);
        uLong crc = crc32(0, nullptr, 0);
        data.each(begin, end, [&](const char* p, qint64 n) { crc = crc32(crc, reinterpret_cast<const Bytef*>(p), uInt(n)); });
        crcs[size_t(k)] = crc;
    };
    if (meanwhile)
        runBeside(parts, count, piece, meanwhile);
    else
        platform::runInParts(parts, count, piece);
    uLong crc = crc32(0, nullptr, 0);
    for (int k = 0; k < parts; ++k) {
        if (out->pieces[size_t(k)].isEmpty())
            return nullptr;
        out->compressed += zip_uint64_t(out->pieces[size_t(k)].size());
        crc = crc32_combine(crc, crcs[size_t(k)], z_off_t(count * (k + 1) / parts - count * k / parts));
    }
    out->size = zip_uint64_t(count);
    out->crc = zip_uint32_t(crc);
    zip_error_init(&out->error);
    return out;
}

zip_int64_t readDeflated(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd)
{
    auto* d = static_cast<Deflated*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        d->piece = 0;
        d->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        auto* to = static_cast<char*>(data);
        zip_uint64_t n = 0;
        while (n < length && d->piece < d->pieces.size()) {
            const QByteArray& piece = d->pieces[d->piece];
            const zip_uint64_t take = std::min<zip_uint64_t>(length - n, zip_uint64_t(piece.size() - d->pos));
            std::copy_n(piece.constData() + d->pos, take, to + n);
            n += take;
            d->pos += qsizetype(take);
            if (d->pos == piece.size()) {
                ++d->piece;
                d->pos = 0;
            }
        }
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &d->error);
        if (!st)
            return -1;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = d->size;
        st->comp_size = d->compressed;
        st->crc = d->crc;
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&d->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&d->error);
        delete d;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&d->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A package part: its bytes in one buffer, or laid end to end in several.
using SavedPart = std::pair<QString, std::vector<QByteArray>>;

void writePackage(std::vector<SavedPart> parts, const QString& path, std::function<void()> meanwhile);
} // namespace

std::vector<std::pair<QString, std::vector<QByteArray>>> Document::packageParts() const
{
    std::vector<SavedPart> parts;
    bool stylesDone = false;
    auto addMain = [&] {
        // The document part stays in the pieces it was written in (the parts of
        // long tables) unless libzip deflates it from one buffer.
        std::vector<QByteArray> body;
        qint64 size = 0;
        for (Utf8Text& piece : documentPieces<Utf8Text>()) {
            size += piece.size();
            body.push_back(std::move(piece.bytes()));
        }
        if (size < kBigPart || size > kMostDeflatedAhead)
            body = {joinPieces(body)};
        parts.emplace_back(QStringLiteral("word/document.xml"), std::move(body));
        parts.emplace_back(QStringLiteral("word/styles.xml"), std::vector<QByteArray>{m_styles.toUtf8()});
        stylesDone = true;
    };
    for (const auto& part : m_parts) {
        parts.emplace_back(part.first, std::vector<QByteArray>{part.second});
        if (part.first == QLatin1String("_rels/.rels") && !stylesDone)
            addMain();
    }
    if (!stylesDone)
        addMain();
    return parts;
}

void Document::Save(const QString& path) const
{
    writePackage(packageParts(), path, {});
}

void Document::SaveAndFree(std::unique_ptr<Document> doc, const QString& path)
{
    // The parts hold their own bytes: the document is no longer read.
    std::vector<SavedPart> parts = doc->packageParts();
    writePackage(std::move(parts), path, [&doc] { doc.reset(); });
}

namespace {

void writePackage(std::vector<SavedPart> parts, const QString& path, std::function<void()> meanwhile)
{
    // Built in memory and written in one go: a failed save keeps the old file.
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = nullptr;
    auto fail = [&](const QString& why) {
        if (za)
            zip_discard(za);
        if (memory)
            zip_source_free(memory);
        zip_error_fini(&ze);
        throw DocxError(kErrWrite, QStringLiteral("The document could not be saved as '%1': %2").arg(path, why));
    };
    if (!memory)
        fail(QString::fromUtf8(zip_error_strerror(&ze)));
    zip_source_keep(memory); // stays after the archive is closed, to be read
    za = zip_open_from_source(memory, ZIP_TRUNCATE, &ze);
    if (!za)
        fail(QString::fromUtf8(zip_error_strerror(&ze)));
    for (SavedPart& part : parts) {
        // A big part (the document of a large database) deflated ahead in
        // pieces side by side, at a faster level: on its repetitive text it
        // loses next to nothing against the default.
        zip_source_t* src = nullptr;
        const Spans data(part.second);
        const bool big = data.size() >= kBigPart;
        if (big && data.size() <= kMostDeflatedAhead) {
            std::unique_ptr<Deflated> deflated = deflateBig(data, meanwhile);
            meanwhile = nullptr; // done
            if (!deflated)
                fail(QStringLiteral("the part '%1' could not be compressed").arg(part.first));
            part.second.clear(); // no longer read
            src = zip_source_function(za, readDeflated, deflated.get());
            if (src)
                deflated.release(); // freed with the source
        } else {
            const QByteArray& bytes = part.second.front(); // one buffer
            src = zip_source_buffer(za, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        }
        if (!src)
            fail(QString::fromUtf8(zip_strerror(za)));
        const zip_int64_t idx = zip_file_add(za, part.first.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            fail(QString::fromUtf8(zip_strerror(za)));
        }
        // Fixed time stamps: the same document gives the same bytes.
        zip_file_set_mtime(za, static_cast<zip_uint64_t>(idx), 315532800, 0);
        if (big && data.size() > kMostDeflatedAhead
            && zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, zip_uint32_t(kBigLevel)) != 0)
            fail(QString::fromUtf8(zip_strerror(za)));
    }
    if (meanwhile) { // no part deflated ahead
        meanwhile();
        meanwhile = nullptr;
    }
    if (zip_close(za) != 0)
        fail(QString::fromUtf8(zip_strerror(za)));
    za = nullptr;

    QByteArray bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    bool read = zip_source_stat(memory, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(memory) == 0;
    if (read) {
        bytes.resize(static_cast<qsizetype>(st.size));
        read = zip_source_read(memory, bytes.data(), st.size) == static_cast<zip_int64_t>(st.size);
        zip_source_close(memory);
    }
    if (!read)
        fail(QString::fromUtf8(zip_error_strerror(zip_source_error(memory))));
    zip_source_free(memory);
    memory = nullptr;

    QString error;
    if (!platform::writeFileAtomically(path, bytes, &error, {.keepMode = false}))
        fail(error);
}

} // namespace

} // namespace docx
