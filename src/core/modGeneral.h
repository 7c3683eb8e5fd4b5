#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

namespace modGeneral {

// The text form of every value; index 0 (row 0 and column 0) stays empty.
QStringList ValueArrayToTextArray(const QVariantList& Values);
QList<QStringList> ValueArrayToTextArray(const QList<QVariantList>& Values);

// The text form of one value: "True"/"False" for flags, "" for NULL.
QString ValueText(const QVariant& v);

} // namespace modGeneral
