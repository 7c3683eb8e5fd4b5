#include "platform/versionstore/Connection.h"

namespace versionstore {

namespace {

bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

} // namespace

// Names become local file names in the user's working folder (also with "tmp."
// in front), so every accepted name must be one harmless file name there.
void checkName(const QString& name)
{
    const auto invalid = [&] {
        raise(err::InvalidName, QStringLiteral("'%1' contains characters that are not allowed").arg(name));
    };
    if (name.trimmed().isEmpty() || name.front().isSpace() || name.back().isSpace())
        invalid();
    if (name == u"." || name == u".." || name.startsWith(u'$') || std::any_of(name.begin(), name.end(), isSeparator))
        raise(err::NameStructure,
              QStringLiteral("'%1' is not a valid item name (path separator or reserved form)").arg(name));
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.category() == QChar::Other_Control || QStringView(u":*?\"<>|").contains(c))
            invalid();
        // An unpaired surrogate has no UTF-8 form and would change on the way to disk.
        if (c.isHighSurrogate() && !(i + 1 < name.size() && name[i + 1].isLowSurrogate()))
            invalid();
        if (c.isLowSurrogate() && !(i > 0 && name[i - 1].isHighSurrogate()))
            invalid();
    }
    if (name.toUtf8().size() > 255)
        invalid();
}

QStringList splitSpec(const QString& spec)
{
    if (!spec.startsWith(u'$') || (spec.size() > 1 && !isSeparator(spec[1])))
        raise(err::NotFound, QStringLiteral("'%1' was not found").arg(spec));
    QStringList names;
    QString current;
    for (qsizetype i = 1; i <= spec.size(); ++i) {
        if (i == spec.size() || isSeparator(spec[i])) {
            if (!current.isEmpty())
                names << current;
            current.clear();
        } else {
            current += spec[i];
        }
    }
    return names;
}

} // namespace versionstore
