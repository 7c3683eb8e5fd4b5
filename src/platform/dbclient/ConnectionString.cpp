/*
 * Parses, queries, edits and writes back key=value connection strings, kept as an ordered list of
 * pairs. parse walks the text once, splitting on "=" and ";" and reading braced values with
 * doubled closing braces, then stores each pair through set, so a repeated key keeps its first
 * position and takes its last value. Every lookup compares keys without regard to case. toString
 * braces a value only where parse would otherwise cut or trim it, and redacted writes a copy with
 * the password keys masked.
 */
#include "platform/dbclient/ConnectionString.h"

namespace dbclient {

ConnectionString ConnectionString::parse(const QString& text)
{
    ConnectionString cs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // key
        qsizetype eq = text.indexOf(u'=', i);
        qsizetype semi = text.indexOf(u';', i);
        // A ";" before the next "=", or no "=" at all, means the part has no key: for "abc;k=v"
        // the part "abc" is dropped and parsing resumes at "k".
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // a part without "=": skipped
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        // value
        QString value;
        qsizetype j = i;
        // Leading spaces are skipped only to find an opening brace; an unbraced value is trimmed
        // below anyway.
        while (j < n && text[j] == u' ')
            ++j;
        if (j < n && text[j] == u'{') {
            ++j;
            while (j < n) {
                if (text[j] == u'}') {
                    // Inside braces "}}" gives one "}", so "{a}}b}" yields "a}b"; a brace never
                    // closed runs to the end of the text.
                    if (j + 1 < n && text[j + 1] == u'}') {
                        value += u'}';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text[j++];
            }
            // anything up to the next ";" after the closing brace is ignored
            const qsizetype next = text.indexOf(u';', j);
            i = next < 0 ? n : next + 1;
        } else {
            const qsizetype next = text.indexOf(u';', i);
            value = text.mid(i, (next < 0 ? n : next) - i).trimmed();
            i = next < 0 ? n : next + 1;
        }
        // A pair with an empty key, as in "=v;", is read past and dropped.
        if (!key.isEmpty())
            cs.set(key, value);
    }
    return cs;
}

QString ConnectionString::value(const QString& key) const
{
    for (const auto& p : m_pairs)
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return p.second;
    return {};
}

bool ConnectionString::has(const QString& key) const
{
    for (const auto& p : m_pairs)
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ConnectionString::set(const QString& key, const QString& value)
{
    for (auto& p : m_pairs)
        if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    // A new key keeps the spelling it was given and goes after all existing pairs.
    m_pairs.append({key, value});
}

// Accepts "yes", "true" (any case) or "1" after trimming; a missing key or any other value is
// false.
bool ConnectionString::trusted() const
{
    const QString v = value(QStringLiteral("Trusted_Connection")).trimmed();
    return v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
           || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}

namespace {

QString formatValue(const QString& key, const QString& v)
{
    // The driver name is always braced, as in "Driver={SQL Server}"; any other
    // value only when it would otherwise be cut or trimmed.
    const bool braces = (key.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0 && !v.isEmpty())
                        || v.contains(u';') || v.contains(u'{') || v.contains(u'}') || v.startsWith(u' ')
                        || v.endsWith(u' ');
    if (!braces)
        return v;
    // Each "}" is doubled so parse reads the value back: "a;b}" becomes "{a;b}}}".
    return u'{' + QString(v).replace(QStringLiteral("}"), QStringLiteral("}}")) + u'}';
}

} // namespace

QString ConnectionString::toString() const
{
    QString out;
    for (const auto& p : m_pairs)
        out += p.first + u'=' + formatValue(p.first, p.second) + u';';
    return out;
}

QString ConnectionString::redacted() const
{
    ConnectionString copy = *this;
    // The has checks keep redacted from adding a password key the string never had; set keeps the
    // key's existing spelling.
    if (copy.has(QStringLiteral("Pwd")))
        copy.set(QStringLiteral("Pwd"), QStringLiteral("***"));
    if (copy.has(QStringLiteral("Password")))
        copy.set(QStringLiteral("Password"), QStringLiteral("***"));
    return copy.toString();
}

} // namespace dbclient
