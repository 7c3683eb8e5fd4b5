// UPDATE and DELETE on a view run its INSTEAD OF trigger: the view's rows the
// statement names are its `deleted`, the same rows with the SET applied its
// `inserted`; nothing is written by the statement itself.

#include "platform/dbserver/Session.h"
#include "platform/dbserver/Translator.h"

namespace dbserver {

void EngineSession::viewRows(Write& w, const Source& view, const QString& fromAndWhere, const QStringList& sets,
                             const QStringList& values)
{
    QStringList before;
    QStringList after;
    for (std::size_t i = 0; i < view.cols().size(); ++i) {
        const QString& column = view.cols()[i].ref;
        before << column;
        const qsizetype k = sets.indexOf(QStringLiteral("\"c%1\"").arg(i + 1));
        after << (k >= 0 ? values[k] : column);
    }
    // Rows of a view have no rowid: "rid" stays NULL.
    w.viewRows = QStringLiteral("SELECT NULL, %1 FROM %2").arg(before.join(QStringLiteral(", ")), fromAndWhere);
    if (w.action == kTriggerUpdate)
        w.viewRowsAfter = QStringLiteral("SELECT NULL, %1 FROM %2").arg(after.join(QStringLiteral(", ")), fromAndWhere);
}

} // namespace dbserver
