/*
 * Cuts a script into batches in one left-to-right scan, storing the text before each standalone GO
 * word. Strings, bracketed names and comments are jumped over whole, so a GO inside them never
 * cuts.
 */
#include "admin/SqlBatches.h"

namespace admin {

QStringList splitGoBatches(const QString& script)
{
    QStringList batches;
    const qsizetype n = script.size();
    qsizetype batchStart = 0;
    qsizetype i = 0;
    // Reads past the end as 0, so a two-character test such as "--" on the last character fails
    // instead of indexing out of range.
    auto at = [&](qsizetype k) { return k < n ? script[k].unicode() : char16_t(0); };
    // Gives the index just after the first closer at or after from; an unterminated string, name
    // or comment runs to the end of the script.
    auto closingAfter = [&](qsizetype from, QStringView closer) {
        const qsizetype k = script.indexOf(closer, from);
        return k < 0 ? n : k + closer.size();
    };
    while (i < n) {
        const char16_t c = script[i].unicode();
        if (c == u'\'' || c == u'"') {
            i = closingAfter(i + 1, c == u'"' ? u"\"" : u"'"); // '' and "" close and open again
            continue;
        }
        if (c == u'[') {
            i = closingAfter(i + 1, u"]");
            continue;
        }
        if (c == u'-' && at(i + 1) == u'-') {
            i = closingAfter(i + 2, u"\n");
            continue;
        }
        if (c == u'/' && at(i + 1) == u'*') {
            i = closingAfter(i + 2, u"*/");
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'(') {
            ++i;
            continue;
        }
        // A word of code runs to the next blank, parenthesis, quote or comment.
        qsizetype end = i + 1;
        while (end < n) {
            const char16_t d = script[end].unicode();
            if (d == u' ' || d == u'\t' || d == u'\r' || d == u'\n' || d == u'(' || d == u'\'' || d == u'"'
                || d == u'[' || (d == u'-' && at(end + 1) == u'-') || (d == u'/' && at(end + 1) == u'*'))
                break;
            ++end;
        }
        // Only a word of exactly two letters cuts, g then o in either case: in "x GO\nSELECT 1"
        // the GO spans 2..4, "x " is stored and the next batch starts at the line break.
        if (end - i == 2 && (c | 0x20) == u'g' && (script[i + 1].unicode() | 0x20) == u'o') {
            batches << script.mid(batchStart, i - batchStart);
            batchStart = end;
        }
        i = end;
    }
    batches << script.mid(batchStart);
    return batches;
}

} // namespace admin
