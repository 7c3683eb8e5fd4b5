#pragma once

// What a server sends back: detached row sets, row counts, messages and
// errors, in the order the batch produced them. Shared by both back ends.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace dbclient {

// The error numbers the system tests for.
constexpr long kStatementError = -2147217900;  // 0x80040E14: the server rejected a statement
constexpr long kConnectionError = -2147467259; // 0x80004005: the server could not be reached or logged in to

// The prefix of every text that comes from the server, whichever back end produced it.
inline const QString kServerPrefix = QStringLiteral("[Microsoft][ODBC SQL Server Driver][SQL Server]");

// A column of a row set. `type` is the server's type name ("int", "varchar", ...) where known.
struct Column {
    QString name; // "" for an unnamed column
    QString type;
    int scale = -1; // digits after the point a money or decimal value is shown with; -1: as it comes
};

// A number as the server writes a value of a type with `scale` digits after the point ("7.9000" for money);
// with thousands separators when `grouped` ("1,234.50"). Any other value, or scale -1: the value's own text.
QString scaledText(const QVariant& value, int scale, bool grouped = false);
// A real (single-precision) value as the server's client shows it: eight significant digits of the
// single-precision value, not those of its double (0.85000002, 0.15000001, 1.0, 5.0000001E-2).
QString realText(double value);
// Puts a comma between each three digits before the point of a number's text ("-1234.5" -> "-1,234.5").
void groupThousands(QString& text);

// A read-only, forward-only row set with every row copied: it keeps no link to
// the connection. A NULL is a null QVariant; "" is an empty, non-null text.
// The values lie row after row in one block.
class Recordset {
public:
    // One row's values, a view into the row set (valid while it lives unchanged).
    class Row {
    public:
        using value_type = QVariant;
        using const_iterator = const QVariant*;
        using iterator = const QVariant*;
        Row(const QVariant* values, int size) : m_values(values), m_size(size) {}
        int size() const { return m_size; }
        bool isEmpty() const { return m_size == 0; }
        const QVariant& operator[](int i) const { return m_values[i]; }
        const QVariant& at(int i) const { return m_values[i]; }
        const QVariant& front() const { return m_values[0]; }
        // A null value for a column out of range.
        QVariant value(int i) const { return i >= 0 && i < m_size ? m_values[i] : QVariant(); }
        const QVariant* begin() const { return m_values; }
        const QVariant* end() const { return m_values + m_size; }
        QVariantList toList() const { return QVariantList(begin(), end()); }
        operator QVariantList() const { return toList(); }
        friend bool operator==(const Row& a, const QVariantList& b)
        {
            return std::equal(a.begin(), a.end(), b.cbegin(), b.cend());
        }

    private:
        const QVariant* m_values;
        int m_size;
    };

    // The rows in order; converts to a vector of lists.
    class Rows {
    public:
        class const_iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Row;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = Row;
            const_iterator(const Recordset* rs, std::size_t i) : m_rs(rs), m_i(i) {}
            Row operator*() const { return m_rs->row(m_i); }
            const_iterator& operator++()
            {
                ++m_i;
                return *this;
            }
            bool operator==(const const_iterator& o) const { return m_i == o.m_i; }

        private:
            const Recordset* m_rs;
            std::size_t m_i;
        };
        using iterator = const_iterator;
        using value_type = Row;

        explicit Rows(const Recordset* rs) : m_rs(rs) {}
        std::size_t size() const { return m_rs->m_count; }
        bool empty() const { return m_rs->m_count == 0; }
        Row operator[](std::size_t i) const { return m_rs->row(i); }
        Row at(std::size_t i) const;
        Row front() const { return m_rs->row(0); }
        Row back() const { return m_rs->row(m_rs->m_count - 1); }
        const_iterator begin() const { return {m_rs, 0}; }
        const_iterator end() const { return {m_rs, m_rs->m_count}; }
        operator std::vector<QVariantList>() const;

    private:
        const Recordset* m_rs;
    };

    // The values of a row set in the making, row after row. They lie in blocks
    // of whole rows, each small enough that freeing a result keeps its memory
    // in the heap for the next one rather than handing it back to the system.
    class Values {
    public:
        explicit Values(std::size_t width);
        // The next value to fill: the values of one row, column after column.
        QVariant& next() { return emplace(); }
        // The next value, made in its place from `args` (QVariant's constructor arguments).
        template <class... Args>
        QVariant& emplace(Args&&... args)
        {
            if (m_blocks.empty() || m_blocks.back().size() == m_blockSize)
                startBlock();
            return m_blocks.back().emplace_back(std::forward<Args>(args)...);
        }

    private:
        friend class Recordset;
        void startBlock();
        std::size_t m_width;
        std::size_t m_rowsPerBlock;
        std::size_t m_blockSize; // values
        std::vector<std::vector<QVariant>> m_blocks;
    };

    Recordset() = default;
    // Rows shorter than the widest (or than the columns) read null beyond their end.
    Recordset(std::vector<Column> columns, const std::vector<QVariantList>& rows);
    // rowCount rows of the columns' count of values each; missing values read null.
    static Recordset fromValues(std::vector<Column> columns, Values values, std::size_t rowCount);

    bool Eof() const { return m_pos >= m_count; }
    bool Bof() const { return m_count == 0; }
    void MoveNext() { if (m_pos < m_count) ++m_pos; }
    void MoveFirst() { m_pos = 0; }
    int RecordCount() const { return static_cast<int>(m_count); }
    int FieldCount() const { return static_cast<int>(m_columns.size()); }

    // Field of the current row by name, ignoring case; throws Error when there is
    // no such field or no current row.
    QVariant Fields(const QString& name) const;
    QVariant Fields(int index) const;
    bool HasField(const QString& name) const { return fieldIndex(name) >= 0; }
    int fieldIndex(const QString& name) const;

    const std::vector<Column>& columns() const { return m_columns; }
    Rows rows() const { return Rows(this); }
    Row row(std::size_t i) const { return Row(rowStart(i), static_cast<int>(m_width)); }
    // The value of a row and column, both in range: no copy, no check.
    const QVariant& value(std::size_t row, std::size_t column) const { return rowStart(row)[column]; }
    std::size_t width() const { return m_width; }

private:
    const QVariant* rowStart(std::size_t i) const
    {
        if (m_width == 0)
            return nullptr;
        const std::size_t b = i / m_rowsPerBlock;
        return m_blocks[b].data() + (i - b * m_rowsPerBlock) * m_width;
    }

    std::vector<Column> m_columns;
    std::vector<std::vector<QVariant>> m_blocks;
    std::size_t m_rowsPerBlock = 1;
    std::size_t m_width = 0; // values per row
    std::size_t m_count = 0; // rows
    std::size_t m_pos = 0;
};

// A message from the server: PRINT text (severity 0) or an error (severity 11 and above).
struct ServerMessage {
    long number = 0;
    int severity = 0;
    int state = 1;
    int line = 1;        // line inside the batch, from 1
    QString server;      // the server's name
    QString procedure;   // "" outside procedures
    QString text;        // without any prefix (see fromServer)
    QString sqlState;    // "" when the back end gives none
    // False for a message of the client driver itself (not of the server): its
    // text then already carries the driver's own prefix.
    bool fromServer = true;
    bool isError() const { return severity > 10; }
};

// One result of a batch, in order.
struct ResultItem {
    enum class Kind { Rows, RowCount, Message };
    Kind kind = Kind::Message;
    Recordset rows;        // Kind::Rows
    qint64 count = -1;     // Kind::RowCount (rows affected)
    ServerMessage message; // Kind::Message
};

struct BatchResult {
    std::vector<ResultItem> items;
    bool hasError() const;
    const ServerMessage* firstError() const;
    // The first row set, if any.
    const Recordset* firstRecordset() const;
};

// The one error type of the client. `description` of a server error starts
// with kServerPrefix. The password of a connection never appears in it.
class Error : public std::exception {
public:
    Error(long number, QString source, QString description, QString sqlState = {}, long nativeError = 0,
          int line = 0);

    long number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }
    const QString& sqlState() const { return m_sqlState; }
    long nativeError() const { return m_nativeError; }
    int line() const { return m_line; }
    const char* what() const noexcept override { return m_what.c_str(); }

    // A statement error from a server message: kStatementError, prefix (for
    // messages of the server), native number and line.
    static Error fromServer(const ServerMessage& m, const QString& source = QStringLiteral("Microsoft OLE DB Provider for ODBC Drivers"));

private:
    long m_number;
    QString m_source;
    QString m_description;
    QString m_sqlState;
    long m_nativeError;
    int m_line;
    std::string m_what;
};

} // namespace dbclient
