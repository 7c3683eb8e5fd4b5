// SELECT ... FOR XML RAW and FOR XML AUTO: the rows of the query written as XML
// text, sent as the server sends it, one ntext column in pieces.

#include "platform/dbclient/Results.h"
#include "platform/dbserver/SqlError.h"
#include "platform/dbserver/Translator.h"

#include <QDateTime>

#include <algorithm>

#include <cmath>
#include <cstdio>

namespace dbserver {

namespace {

// The server's pieces of the XML text, one a row.
constexpr qsizetype kXmlPiece = 2033;

// A name as an XML name: characters a name cannot hold as _xHHHH_.
QString xmlName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool ok = c.isLetter() || c == u'_'
                        || (i > 0 && (c.isDigit() || c == u'.' || c == u'-'));
        if (ok)
            out += c;
        else
            out += QStringLiteral("_x%1_").arg(c.unicode(), 4, 16, QChar(u'0')).toUpper().replace(u'X', u'x');
    }
    return out;
}

void escape(QString& out, const QString& text, bool attribute)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"':
            if (attribute)
                out += QLatin1String("&quot;");
            else
                out += c;
            break;
        case u'\t':
        case u'\n':
        case u'\r':
            if (attribute)
                out += QStringLiteral("&#x%1;").arg(c.unicode(), 0, 16).toUpper().replace(u'X', u'x');
            else
                out += c;
            break;
        default: out += c;
        }
    }
}

QString floatText(double v, int digits)
{
    // Scientific, with a three-digit exponent: 1.500000000000000e+000.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", digits, v);
    QString s = QString::fromLatin1(buf);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
        QString exp = s.mid(e + 2);
        while (exp.size() < 3)
            exp.prepend(u'0');
        s = s.left(e + 2) + exp;
    }
    return s;
}

// The text of a non-null value as the XML holds it.
QString valueText(const QVariant& v, const OutColumn& c, bool base64, int line)
{
    switch (c.type.kind()) {
    case ValueKind::Binary:
        if (!base64)
            throw SqlError(6829, 16, line,
                           QStringLiteral("FOR XML EXPLICIT and RAW modes currently do not support addressing binary "
                                          "data as URLs in column '%1'. Remove the column, or use the BINARY BASE64 "
                                          "mode, or create the URL directly using the "
                                          "'dbobject/TABLE[@PK1=\"V1\"]/@COLUMN' syntax.")
                               .arg(c.name),
                           false, 1);
        return QString::fromLatin1(v.toByteArray().toBase64());
    case ValueKind::DateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return v.toString();
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    case ValueKind::Float: return floatText(v.toDouble(), c.type.name == u"real" ? 7 : 15);
    default: break;
    }
    if (c.scale >= 0)
        return dbclient::scaledText(v, c.scale);
    return v.toString();
}

} // namespace

dbclient::Recordset xmlResult(const SelectStmt& s, const std::vector<OutColumn>& cols,
                              const std::vector<QString>& tables, const dbclient::Recordset& rows)
{
    const int line = s.line;
    const bool raw = s.forXml == u"RAW";
    for (const OutColumn& c : cols)
        if (c.name.isEmpty())
            throw err::unsupported(line, QStringLiteral("FOR XML with a column that has no name"));
    // AUTO: each table an element, nested in the order its first column comes in the select list;
    // a column of no table goes to the deepest element open where it stands.
    std::vector<int> level(cols.size(), 0);
    std::vector<QString> elements;
    if (raw) {
        elements.push_back(QStringLiteral("row"));
    } else {
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const QString& table = i < tables.size() ? tables[i] : QString();
            if (table.isEmpty()) {
                level[i] = std::max(0, static_cast<int>(elements.size()) - 1);
                continue;
            }
            auto it = std::find(elements.begin(), elements.end(), table);
            if (it == elements.end())
                it = elements.insert(elements.end(), table);
            level[i] = static_cast<int>(it - elements.begin());
        }
        if (elements.empty())
            throw err::unsupported(line, QStringLiteral("FOR XML AUTO without a table"));
        if (!s.xmlBase64)
            for (const OutColumn& c : cols)
                if (c.type.kind() == ValueKind::Binary)
                    throw err::unsupported(line, QStringLiteral("FOR XML AUTO with a binary column without BINARY BASE64"));
    }
    for (QString& e : elements)
        e = xmlName(e);
    std::vector<QString> names;
    for (const OutColumn& c : cols)
        names.push_back(xmlName(c.name));

    const std::size_t depth = elements.size();
    QString xml;
    std::vector<QVariantList> previous(depth); // the values of each element open, to nest the next row in it
    std::vector<bool> childWritten(depth);
    std::size_t open = 0;
    auto close = [&](std::size_t to) {
        while (open > to) {
            --open;
            if (childWritten[open])
                xml += QLatin1String("</") + elements[open] + u'>';
            else
                xml += QLatin1String("/>");
        }
    };
    const std::size_t count = static_cast<std::size_t>(rows.RecordCount());
    for (std::size_t r = 0; r < count; ++r) {
        std::vector<QVariantList> current(depth);
        for (std::size_t i = 0; i < cols.size(); ++i)
            current[static_cast<std::size_t>(level[i])].push_back(rows.value(r, i));
        // The first element whose values differ from the row before starts anew; the last always does.
        std::size_t same = 0;
        while (same + 1 < depth && same < open && current[same] == previous[same])
            ++same;
        close(same);
        for (std::size_t l = same; l < depth; ++l) {
            bool any = false;
            for (const QVariant& v : current[l])
                any = any || !v.isNull();
            if (l > 0 && !any)
                break; // no row of this table (an outer join): no element
            if (open > 0 && !childWritten[open - 1]) {
                xml += u'>';
                childWritten[open - 1] = true;
            }
            xml += u'<' + elements[l];
            QString content;
            for (std::size_t i = 0; i < cols.size(); ++i) {
                if (static_cast<std::size_t>(level[i]) != l || rows.value(r, i).isNull())
                    continue;
                const QString text = valueText(rows.value(r, i), cols[i], s.xmlBase64, line);
                if (s.xmlElements) {
                    content += u'<' + names[i] + u'>';
                    escape(content, text, false);
                    content += QLatin1String("</") + names[i] + u'>';
                } else {
                    xml += u' ' + names[i] + QLatin1String("=\"");
                    escape(xml, text, true);
                    xml += u'"';
                }
            }
            previous[l] = current[l];
            childWritten[l] = !content.isEmpty();
            if (!content.isEmpty())
                xml += u'>' + content;
            open = l + 1;
        }
    }
    close(0);

    std::vector<QVariantList> pieces;
    for (qsizetype i = 0; i < xml.size(); i += kXmlPiece)
        pieces.push_back({xml.mid(i, kXmlPiece)});
    return dbclient::Recordset({{QStringLiteral("XML_F52E2B61-18A1-11d1-B105-00805F49916B"), QStringLiteral("ntext")}},
                               pieces);
}

} // namespace dbserver
