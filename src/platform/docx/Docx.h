#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

// A word-processing document (.docx) built at its end: styled paragraphs
// and tables appended one after another, saved once as a zip package. A new
// document starts from a blank package or from a template package whose
// styles, settings, parts and body are kept; macros are never copied.
namespace docx {

class DocxError : public std::runtime_error {
public:
    DocxError(long number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
    {
    }
    long number() const { return m_number; }
    const QString& description() const { return m_description; }

private:
    long m_number;
    QString m_description;
};

enum class BuiltinStyle { Normal, Heading1, Heading2, Heading3, Heading4 };

// Colours are given as RRGGBB hex text.
QString ColorFromBgr(quint32 bgr);

// Run formatting: unset members leave the paragraph style's look.
struct RunFormat {
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<QString> color;
    bool noProof = false;
};

struct Run {
    QString text; // no line breaks; a form feed is a page break
    RunFormat format;
};

struct Paragraph {
    QString styleId;
    std::optional<QString> align; // "left", "center"
    int leftIndentTwips = 0;
    RunFormat markFormat; // inherited by the next paragraph and by new runs
    QList<Run> runs;
};

class Table;
class Utf8Text;

struct Cell {
    std::optional<double> widthPct;
    std::optional<QString> shading;
    std::optional<QString> vAlign; // "top", "center"
    bool zeroSideMargins = false;
    bool bordersOff = false;
    // A name: too long for its column it breaks after an underscore or where
    // its case changes, nowhere else.
    bool nameBreaks = false;
    std::shared_ptr<Table> nested; // written before the cell's paragraphs
    QList<Paragraph> paragraphs;   // never empty

    // Replaces the text (line breaks start new paragraphs of the same look).
    void SetText(const QString& text, const RunFormat& extra = {});
    // Appends text at the end of the cell's last paragraph.
    void AppendText(const QString& text, const RunFormat& extra = {});
    QString Text() const;
    // Paragraph style, alignment and run look of every paragraph of the cell.
    void SetStyle(const QString& styleId);
    void SetAlign(const QString& align);
    void SetFormat(const RunFormat& format);
};

class Table {
public:
    Table(int rows, int columns, const QString& paragraphStyle);

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    int ColumnCount() const { return m_columns; }
    // 1-based, as Word counts.
    Cell& At(int row, int column);
    QList<Cell>& Row(int row);
    // A new row at the end with the look of the last row and no text.
    void AddRow();
    void SetColumnWidth(int column, double pct);
    // A column of running text (a description): it breaks a long word of its
    // own rather than take the room the other columns need for theirs, and
    // keeps at least a third of the table where names must break. The header
    // in the first row keeps its words whole.
    void SetColumnYields(int column) { m_yielding.insert(column - 1); }
    void SetBordersOff() { m_bordersOff = true; }
    void SetWidthPct(double pct) { m_widthPct = pct; }
    bool BordersOff() const { return m_bordersOff; }

    // Columns narrower than their longest word are widened at the cost of the
    // others, so that Word breaks lines only at blanks; where the page is too
    // narrow for that, only names break, between their parts.
    void Write(QString& xml) const;
    // The same, with the rows written in parts side by side handed out as
    // pieces: xml so far, then each part, xml left empty for what follows.
    void Write(QString& xml, std::vector<QString>& pieces) const;
    // The narrowest the table can be without breaking a word (with NameParts,
    // without breaking a name other than between its parts), in twips.
    double MinimumTwips(bool NameParts = false) const;

private:
    // SharedLeast, SharedParts: the narrowest each column may be, as the tables beside this one
    // need, with whole words and with names in parts.
    template <typename Out>
    void write(Out& xml, double availableTwips, const std::vector<double>& SharedLeast,
               const std::vector<double>& SharedParts, std::vector<Out>* pieces = nullptr) const;
    // Write(xml, pieces) into any text the writer knows (also the UTF-8 of the package).
    template <typename Out>
    void writeWhole(Out& xml, std::vector<Out>& pieces) const;
    friend class Document;
    std::vector<double> minimumColumnTwips(bool NameParts) const;
    // Widens least to the least widths the rows [begin, end) need.
    void leastOfRows(qsizetype begin, qsizetype end, bool NameParts, std::vector<double>& least) const;

    int m_columns;
    double m_widthPct = 0;
    bool m_bordersOff = false;
    QSet<int> m_yielding; // 0-based
    QList<QList<Cell>> m_rows;
};

class Document {
public:
    // A blank document for an empty name, else one from the template package.
    // Throws DocxError (number 1 or more) when the template cannot be used.
    static std::unique_ptr<Document> Create(const QString& templatePath);
    ~Document();

    // The style id for a built-in style, added when the document lacks it.
    QString StyleId(BuiltinStyle style);
    // The id of the paragraph style with this name, or empty.
    QString FindStyle(const QString& name) const;
    // Adds a paragraph style unless one of that name exists; returns its id.
    QString AddParagraphStyle(const QString& name, const QString& styleXmlBody);
    // The font colour (RRGGBB) of a style, or empty.
    QString StyleColor(const QString& styleId) const;

    // The end paragraph: the last, still empty paragraph of the body.
    Paragraph& End();
    // Fills the end paragraph with style and text and opens a new end
    // paragraph inheriting its look; line breaks in text make more paragraphs.
    void AppendParagraph(const QString& styleId, const QString& text, const RunFormat& format = {});
    // Text appended to the end paragraph without closing it.
    void AppendToEnd(const QString& text, const RunFormat& format = {});
    // A new table before the end paragraph; its cells take the end paragraph's style.
    Table& AddTable(int rows, int columns);

    // Writes the package; an existing file is replaced only when the write succeeds.
    void Save(const QString& path) const;
    // Writes the package as Save does and frees the document, given back while
    // the package is compressed.
    static void SaveAndFree(std::unique_ptr<Document> doc, const QString& path);

    QString DocumentXml() const;
    // The document part as written into the package: the same text in UTF-8.
    QByteArray DocumentUtf8() const;
    QString StylesXml() const { return m_styles; }

private:
    Document() = default;
    QString addStyle(const QString& name, const QString& preferredId, const QString& styleXmlBody);
    void appendText(const QString& text, const RunFormat& format);
    template <typename Out>
    std::vector<Out> documentPieces() const;
    // The package's parts in order: a name and its bytes, in one buffer or in
    // several laid end to end.
    std::vector<std::pair<QString, std::vector<QByteArray>>> packageParts() const;

    QList<std::pair<QString, QByteArray>> m_parts; // package parts other than body and styles, in order
    QString m_documentHead;                         // root start tag and template body content
    QString m_sectPr;
    QString m_styles;
    QList<std::variant<Paragraph, std::shared_ptr<Table>>> m_body;
};

// Escapes a text for XML, leaving out the characters IsLeftOutChar names.
QString XmlText(const QString& text);
// Characters document text leaves out: the control characters other than
// tab, line feed and carriage return (C0, DEL, C1) and U+FFFE, U+FFFF.
constexpr bool IsLeftOutChar(char16_t u)
{
    return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || (u >= 0x7F && u <= 0x9F) || u == 0xFFFE
        || u == 0xFFFF;
}

} // namespace docx
