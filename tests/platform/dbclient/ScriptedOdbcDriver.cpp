// A minimal ODBC driver for tests, loaded by the real driver manager. The SQL
// text is a script of results, one per line, played back the way a TDS driver
// reports a batch: each line is one result reached by SQLMoreResults.
//
//   rows a,b|1,x|NULL,y    a row set (NULL is a null value)
//   count 5                rows affected
//   print TEXT             an informational message (severity 0)
//   error NUMBER LINE TEXT an error of severity 16 at LINE
//   lost                   the link to the server breaks
//
// Messages carry the vendor prefix "[FreeTDS][SQL Server]" and answer the
// driver-specific fields for severity, state and line.

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One diagnostic record. The SQLSTATE and text come back through SQLGetDiagRec, and severity and
// line through the driver-specific fields of SQLGetDiagField.
struct Diag {
    std::string state;
    int native = 0;
    int severity = 0;
    int line = 0;
    std::string text;
};

// One scripted result. rc is what entering the step returns, columns stays empty unless the step
// is a row set, and count stays -1 unless the line was "count".
struct Step {
    SQLRETURN rc = SQL_SUCCESS;
    std::vector<std::string> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
    SQLLEN count = -1;
    std::vector<Diag> diags;
};

// Every handle kind derives from this, so the diagnostic functions read diags through Handle
// whatever kind of handle they are given.
struct Handle {
    std::vector<Diag> diags;
};
struct Env : Handle {};
struct Dbc : Handle {
    bool connected = false;
};
// steps holds the script of the last SQLExecDirect and step indexes the current result. row is 0
// before the first fetch, and dummyDesc's address is handed out as a descriptor.
struct Stmt : Handle {
    std::vector<Step> steps;
    std::size_t step = 0;
    std::size_t row = 0; // 1-based current row
    int dummyDesc = 0;
};

// getline yields no piece after a final separator, so one empty piece is added: "a,b," gives
// {"a","b",""}. An empty string gives no pieces.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        out.push_back(part);
    if (!s.empty() && s.back() == sep)
        out.emplace_back();
    return out;
}

// Each non-empty line becomes one step, and an unknown first word gives a plain success with no
// rows and count -1. "rows a,b|1,x|NULL,y" gives columns {a,b} and rows {1,x} and {null,y}.
std::vector<Step> parseScript(const std::string& text)
{
    std::vector<Step> steps;
    for (const std::string& line : split(text, '\n')) {
        if (line.empty())
            continue;
        const std::size_t blank = line.find(' ');
        const std::string word = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        Step s;
        if (word == "rows") {
            const auto parts = split(rest, '|');
            s.columns = split(parts.at(0), ',');
            for (std::size_t i = 1; i < parts.size(); ++i) {
                std::vector<std::optional<std::string>> row;
                for (const std::string& v : split(parts[i], ','))
                    row.push_back(v == "NULL" ? std::nullopt : std::optional<std::string>(v));
                s.rows.push_back(row);
            }
        } else if (word == "count") {
            // The rest must be a number; std::stol throws otherwise.
            s.count = std::stol(rest);
        } else if (word == "print") {
            s.rc = SQL_SUCCESS_WITH_INFO;
            s.diags.push_back({"01000", 0, 0, 1, "[FreeTDS][SQL Server]" + rest});
        } else if (word == "error") {
            std::istringstream in(rest);
            int number = 0;
            int lineNo = 0;
            in >> number >> lineNo;
            std::string msg;
            std::getline(in >> std::ws, msg);
            s.rc = SQL_ERROR;
            s.diags.push_back({"42000", number, 16, lineNo, "[FreeTDS][SQL Server]" + msg});
        } else if (word == "lost") {
            s.rc = SQL_ERROR;
            s.diags.push_back({"08S01", 20006, 0, 0, "[FreeTDS][SQL Server]Write to the server failed"});
        }
        steps.push_back(s);
    }
    return steps;
}

// Makes the current step's diagnostics the statement's, and starts its rows before the first. Past
// the last step it returns SQL_NO_DATA, which ends the caller's loop over SQLMoreResults.
SQLRETURN enter(Stmt* st)
{
    if (st->step >= st->steps.size())
        return SQL_NO_DATA;
    st->row = 0;
    st->diags = st->steps[st->step].diags;
    return st->steps[st->step].rc;
}

Handle* handleOf(SQLSMALLINT, SQLHANDLE h)
{
    return static_cast<Handle*>(h);
}

// len always gets the full length, even when the text is cut. At most max-1 bytes are copied,
// followed by a terminator: "varchar" with max 4 gives "var" and a length of 7.
void copyText(const std::string& s, SQLCHAR* out, SQLSMALLINT max, SQLSMALLINT* len)
{
    if (len)
        *len = SQLSMALLINT(s.size());
    if (out && max > 0) {
        const std::size_t n = std::min<std::size_t>(s.size(), std::size_t(max - 1));
        std::memcpy(out, s.data(), n);
        out[n] = 0;
    }
}

} // namespace

extern "C" {

// The parent handle is ignored; each kind is a separate heap object freed by SQLFreeHandle.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE, SQLHANDLE* out)
{
    switch (type) {
    case SQL_HANDLE_ENV:
        *out = new Env;
        return SQL_SUCCESS;
    case SQL_HANDLE_DBC:
        *out = new Dbc;
        return SQL_SUCCESS;
    case SQL_HANDLE_STMT:
        *out = new Stmt;
        return SQL_SUCCESS;
    default:
        return SQL_ERROR;
    }
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE h)
{
    switch (type) {
    case SQL_HANDLE_ENV:
        delete static_cast<Env*>(h);
        return SQL_SUCCESS;
    case SQL_HANDLE_DBC:
        delete static_cast<Dbc*>(h);
        return SQL_SUCCESS;
    case SQL_HANDLE_STMT:
        delete static_cast<Stmt*>(h);
        return SQL_SUCCESS;
    default:
        return SQL_ERROR;
    }
}

// The statement and attribute calls below accept anything and change nothing.
SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT, SQLUSMALLINT)
{
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER value, SQLINTEGER max, SQLINTEGER* len)
{
    if (value && max > 0)
        static_cast<char*>(value)[0] = 0;
    if (len)
        *len = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}

// Writes the address of dummyDesc for every attribute, as a pointer, so any descriptor handle
// asked for comes back non-null.
SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT h, SQLINTEGER, SQLPOINTER value, SQLINTEGER, SQLINTEGER*)
{
    // descriptors asked for by the driver manager
    *static_cast<SQLPOINTER*>(value) = &static_cast<Stmt*>(h)->dummyDesc;
    return SQL_SUCCESS;
}

// Only the ODBC version is answered, as "03.00". The DBMS and driver names come back as empty
// text, and every other info type gets four zero bytes.
SQLRETURN SQL_API SQLGetInfo(SQLHDBC, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT max, SQLSMALLINT* len)
{
    const std::string text = type == SQL_DRIVER_ODBC_VER ? "03.00" : "";
    if (type == SQL_DRIVER_ODBC_VER || type == SQL_DBMS_NAME || type == SQL_DRIVER_NAME) {
        copyText(text, static_cast<SQLCHAR*>(value), max, len);
        return SQL_SUCCESS;
    }
    if (value && max >= 4)
        std::memset(value, 0, 4);
    return SQL_SUCCESS;
}

// The connection string is not read, so every connect succeeds.
SQLRETURN SQL_API SQLDriverConnect(SQLHDBC h, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                   SQLUSMALLINT)
{
    static_cast<Dbc*>(h)->connected = true;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC h)
{
    static_cast<Dbc*>(h)->connected = false;
    return SQL_SUCCESS;
}

// A new script replaces the old one and playback starts at its first step; the first result's
// return code is the call's.
SQLRETURN SQL_API SQLExecDirect(SQLHSTMT h, SQLCHAR* text, SQLINTEGER len)
{
    auto* st = static_cast<Stmt*>(h);
    const char* p = reinterpret_cast<const char*>(text);
    st->steps = parseScript(len == SQL_NTS ? std::string(p) : std::string(p, std::size_t(len)));
    st->step = 0;
    return enter(st);
}

// Diagnostics are cleared first, so once past the last step none of the previous result's remain.
SQLRETURN SQL_API SQLMoreResults(SQLHSTMT h)
{
    auto* st = static_cast<Stmt*>(h);
    ++st->step;
    st->diags.clear();
    return enter(st);
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* n)
{
    auto* st = static_cast<Stmt*>(h);
    *n = st->step < st->steps.size() ? SQLSMALLINT(st->steps[st->step].columns.size()) : 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT h, SQLLEN* n)
{
    auto* st = static_cast<Stmt*>(h);
    *n = st->step < st->steps.size() ? st->steps[st->step].count : -1;
    return SQL_SUCCESS;
}

// col is 1-based. Every column is described as a nullable VARCHAR of 255, whatever its values.
SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT h, SQLUSMALLINT col, SQLCHAR* name, SQLSMALLINT max, SQLSMALLINT* len,
                                 SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable)
{
    auto* st = static_cast<Stmt*>(h);
    copyText(st->steps[st->step].columns.at(col - 1), name, max, len);
    *type = SQL_VARCHAR;
    *size = 255;
    *digits = 0;
    *nullable = SQL_NULLABLE;
    return SQL_SUCCESS;
}

// Every attribute asked for gets the text "varchar"; the numeric output is left untouched.
SQLRETURN SQL_API SQLColAttribute(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER text, SQLSMALLINT max,
                                  SQLSMALLINT* len, SQLLEN*)
{
    copyText("varchar", static_cast<SQLCHAR*>(text), max, len);
    return SQL_SUCCESS;
}

// row runs from 1 to the number of rows; the fetch after the last one gives SQL_NO_DATA.
SQLRETURN SQL_API SQLFetch(SQLHSTMT h)
{
    auto* st = static_cast<Stmt*>(h);
    if (st->step >= st->steps.size() || st->row >= st->steps[st->step].rows.size())
        return SQL_NO_DATA;
    ++st->row;
    return SQL_SUCCESS;
}

// Reads column col of the current row. A null value sets SQL_NULL_DATA. Otherwise ind gets the
// whole length, and each call copies from the start of the value: at most max-1 bytes plus a
// terminator.
SQLRETURN SQL_API SQLGetData(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT, SQLPOINTER value, SQLLEN max, SQLLEN* ind)
{
    auto* st = static_cast<Stmt*>(h);
    const auto& v = st->steps[st->step].rows.at(st->row - 1).at(col - 1);
    if (!v) {
        *ind = SQL_NULL_DATA;
        return SQL_SUCCESS;
    }
    *ind = SQLLEN(v->size());
    const std::size_t n = std::min<std::size_t>(v->size(), std::size_t(max - 1));
    std::memcpy(value, v->data(), n);
    static_cast<char*>(value)[n] = 0;
    return SQL_SUCCESS;
}

// rec is 1-based. The state is copied with room for 6 bytes, its five characters and a terminator.
SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT rec, SQLCHAR* state, SQLINTEGER* native,
                                SQLCHAR* text, SQLSMALLINT max, SQLSMALLINT* len)
{
    const Handle* hd = handleOf(type, h);
    if (rec < 1 || std::size_t(rec) > hd->diags.size())
        return SQL_NO_DATA;
    const Diag& d = hd->diags[std::size_t(rec) - 1];
    copyText(d.state, state, 6, nullptr);
    *native = d.native;
    copyText(d.text, text, max, len);
    return SQL_SUCCESS;
}

// SQL_DIAG_NUMBER is answered whatever rec is. Only the three driver-specific fields below are
// answered per record, and any other field gives SQL_ERROR.
SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value,
                                  SQLSMALLINT, SQLSMALLINT*)
{
    const Handle* hd = handleOf(type, h);
    if (field == SQL_DIAG_NUMBER) {
        *static_cast<SQLINTEGER*>(value) = SQLINTEGER(hd->diags.size());
        return SQL_SUCCESS;
    }
    if (rec < 1 || std::size_t(rec) > hd->diags.size())
        return SQL_NO_DATA;
    const Diag& d = hd->diags[std::size_t(rec) - 1];
    switch (field) {
    case -1150: // message state
        *static_cast<SQLINTEGER*>(value) = 2;
        return SQL_SUCCESS;
    case -1151: // severity
        *static_cast<SQLINTEGER*>(value) = d.severity;
        return SQL_SUCCESS;
    case -1154: // line
        *static_cast<SQLINTEGER*>(value) = d.line;
        return SQL_SUCCESS;
    default:
        return SQL_ERROR;
    }
}

} // extern "C"
