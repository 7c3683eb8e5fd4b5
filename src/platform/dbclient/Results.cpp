#include "platform/dbclient/Results.h"

#include <cmath>

namespace dbclient {

QString scaledText(const QVariant& value, int scale, bool grouped)
{
    if (scale < 0 || value.isNull() || value.typeId() == QMetaType::QString)
        return value.toString();
    bool number = false;
    const double d = value.toDouble(&number);
    if (!number)
        return value.toString();
    QString text = QString::number(d, 'f', scale);
    if (text.startsWith(u'-') && text.mid(1).count(u'0') + text.count(u'.') == text.size() - 1)
        text.remove(0, 1); // no "-0.00"
    if (grouped)
        groupThousands(text);
    return text;
}

QString realText(double value)
{
    const float f = static_cast<float>(value);
    if (!std::isfinite(f))
        return QString::number(value);
    auto trimmed = [](QString digits) {
        while (digits.endsWith(u'0') && !digits.endsWith(QLatin1String(".0")))
            digits.chop(1);
        return digits;
    };
    // Eight significant digits, with a point and at least one digit after it; below 0.1 and from 10^8 on,
    // with a power of ten (0.15000001, 1.0, 5.0000001E-2).
    const QString e = QString::number(f, 'e', 7);
    const qsizetype at = e.indexOf(u'e');
    const int exponent = f == 0 ? 0 : e.mid(at + 1).toInt();
    if (exponent >= -1 && exponent < 8)
        return trimmed(QString::number(f, 'f', 7 - exponent));
    return trimmed(e.left(at)) + (exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+"))
           + QString::number(std::abs(exponent));
}

void groupThousands(QString& text)
{
    const qsizetype sign = text.startsWith(u'-') ? 1 : 0;
    qsizetype point = text.indexOf(u'.');
    if (point < 0)
        point = text.size();
    for (qsizetype i = point - 3; i > sign; i -= 3)
        text.insert(i, u',');
}

namespace {
// Values in one block: 32 KB. A block of 64 KB or more would, when freed, make the
// heap gather its free memory and hand it back to the system, so that the next
// result faults every page of it in again; smaller blocks are used again.
constexpr std::size_t kBlockValues = (32 * 1024) / sizeof(QVariant);
} // namespace

Recordset::Values::Values(std::size_t width)
    : m_width(width), m_rowsPerBlock(std::max<std::size_t>(1, kBlockValues / std::max<std::size_t>(1, width))),
      m_blockSize(m_rowsPerBlock * width)
{
}

void Recordset::Values::startBlock()
{
    m_blocks.emplace_back();
    // The first block grows with the result; the later ones are known to fill.
    if (m_blocks.size() > 1)
        m_blocks.back().reserve(m_blockSize);
}

Recordset::Recordset(std::vector<Column> columns, const std::vector<QVariantList>& rows)
    : m_columns(std::move(columns)), m_width(m_columns.size()), m_count(rows.size())
{
    for (const QVariantList& r : rows)
        m_width = std::max(m_width, static_cast<std::size_t>(r.size()));
    Values values(m_width);
    for (const QVariantList& r : rows)
        for (std::size_t i = 0; i < m_width; ++i)
            values.next() = i < static_cast<std::size_t>(r.size()) ? r[static_cast<qsizetype>(i)] : QVariant();
    m_rowsPerBlock = values.m_rowsPerBlock;
    m_blocks = std::move(values.m_blocks);
}

Recordset Recordset::fromValues(std::vector<Column> columns, Values values, std::size_t rowCount)
{
    Recordset rs;
    rs.m_columns = std::move(columns);
    rs.m_width = values.m_width;
    rs.m_count = rowCount;
    // Rows never filled read null.
    std::size_t have = 0;
    for (const auto& b : values.m_blocks)
        have += b.size();
    for (; have < rowCount * rs.m_width; ++have)
        values.next();
    rs.m_rowsPerBlock = values.m_rowsPerBlock;
    rs.m_blocks = std::move(values.m_blocks);
    return rs;
}

Recordset::Row Recordset::Rows::at(std::size_t i) const
{
    if (i >= m_rs->m_count)
        throw std::out_of_range("Recordset::Rows::at");
    return m_rs->row(i);
}

Recordset::Rows::operator std::vector<QVariantList>() const
{
    std::vector<QVariantList> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        out.push_back(m_rs->row(i).toList());
    return out;
}

int Recordset::fieldIndex(const QString& name) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

QVariant Recordset::Fields(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(3265, QStringLiteral("ADODB.Recordset"),
                    QStringLiteral("Item cannot be found in the collection corresponding to the requested name or "
                                   "ordinal."));
    return Fields(i);
}

QVariant Recordset::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw Error(3265, QStringLiteral("ADODB.Recordset"),
                    QStringLiteral("Item cannot be found in the collection corresponding to the requested name or "
                                   "ordinal."));
    if (Eof())
        throw Error(3021, QStringLiteral("ADODB.Recordset"),
                    QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. Requested "
                                   "operation requires a current record."));
    return row(m_pos).value(index);
}

bool BatchResult::hasError() const
{
    return firstError() != nullptr;
}

const ServerMessage* BatchResult::firstError() const
{
    for (const ResultItem& item : items)
        if (item.kind == ResultItem::Kind::Message && item.message.isError())
            return &item.message;
    return nullptr;
}

const Recordset* BatchResult::firstRecordset() const
{
    for (const ResultItem& item : items)
        if (item.kind == ResultItem::Kind::Rows)
            return &item.rows;
    return nullptr;
}

Error::Error(long number, QString source, QString description, QString sqlState, long nativeError, int line)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description)),
      m_sqlState(std::move(sqlState)), m_nativeError(nativeError), m_line(line),
      m_what(m_description.toStdString())
{
}

Error Error::fromServer(const ServerMessage& m, const QString& source)
{
    return Error(kStatementError, source, m.fromServer ? kServerPrefix + m.text : m.text,
                 m.sqlState.isEmpty() ? QStringLiteral("42000") : m.sqlState, m.number, m.line);
}

} // namespace dbclient
