#pragma once

#include <QString>

class DocGenProject;
class TAVRODBObject;

// How every generated document writes object, owner and file names, by the
// naming options of the run's project.
namespace DocGenNaming {

// The name, in brackets with EncapsObjects, after the owner and "." with
// IncludeOwnerNames, unless the table has an owner column of its own
// (inTableWithOwnerColumn and OwnerInOwnCol).
QString FormatObjectName(const DocGenProject& project, const TAVRODBObject& obj, bool inTableWithOwnerColumn);
// The owner, in brackets with EncapsOwnerNames.
QString FormatOwnerName(const DocGenProject& project, const QString& owner);

// The short name under which a module document lists a file, ending with ":".
// A file under the module's primary path (a leading match, letter case
// counting) is named by the rest of its path with ":" between folders; any
// other file is "@" and its name, and note becomes the outside-path note.
// With an empty primary path the name is returned unchanged.
QString GetFileDisplayName(const QString& modulePath, const QString& fileName, QString& note);

inline const QString kOutsideNote = QStringLiteral("Note: this object resides outside the module path!");

} // namespace DocGenNaming
