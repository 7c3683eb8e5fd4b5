/*
 * Builds the displayed forms of object, owner and file names from the project's naming options.
 */
#include "docgen/DocGenNaming.h"

#include "core/TAVRODBObject.h"
#include "docgen/DocGenProject.h"

namespace DocGenNaming {

QString FormatObjectName(const DocGenProject& project, const TAVRODBObject& obj, bool inTableWithOwnerColumn)
{
    QString name = obj.Name();
    if (project.EncapsObjects())
        name = QLatin1Char('[') + name + QLatin1Char(']');
    // The owner prefix is dropped only when the table shows owners in a column of its own; with
    // all four options on, object X of owner dbo is "[X]" there and "[dbo].[X]" elsewhere.
    if (project.IncludeOwnerNames() && !(inTableWithOwnerColumn && project.OwnerInOwnCol()))
        name = FormatOwnerName(project, obj.Owner()) + QLatin1Char('.') + name;
    return name;
}

QString FormatOwnerName(const DocGenProject& project, const QString& owner)
{
    return project.EncapsOwnerNames() ? QLatin1Char('[') + owner + QLatin1Char(']') : owner;
}

QString GetFileDisplayName(const QString& modulePath, const QString& fileName, QString& note)
{
    if (modulePath.isEmpty())
        return fileName;
    QString rest;
    if (fileName.startsWith(modulePath)) {
        note.clear();
        rest = fileName.mid(modulePath.size());
        rest.replace(QLatin1Char('/'), QLatin1Char(':'));
    } else {
        note = kOutsideNote;
        // Only the last path part is kept for a file outside the module path.
        rest = QLatin1Char('@') + fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return rest + QLatin1Char(':');
}

} // namespace DocGenNaming
