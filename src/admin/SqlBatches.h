#pragma once

#include <QStringList>

namespace admin {

// The batches of a script, cut at every word "GO" (any letter case) that stands as code: not
// inside a comment, a '...' or "..." string or a [name]. A quote of one kind inside the other
// kind, or inside a comment, is plain text. The GO is dropped and the text around it, line
// breaks included, stays with its neighbours; a script without GO is one batch.
QStringList splitGoBatches(const QString& script);

} // namespace admin
