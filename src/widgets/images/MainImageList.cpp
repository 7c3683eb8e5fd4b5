#include "widgets/images/MainImageList.h"

#include <QHash>

#include <array>

// The resources live in a static library: register them explicitly so the
// linker keeps them.
static void initImageResources()
{
    Q_INIT_RESOURCE(images);
}

namespace MainImageList {

namespace {

struct Entry {
    const char* key;
    const char* file;   // under :/tavro/images/
};

// Image-list order; the file is the key in lower case with ':' as '_'.
constexpr std::array<Entry, 84> kEntries{{
    {"NEW", "new.svg"},
    {"STOREDPROCEDURES", "storedprocedures.svg"},
    {"STOREDPROCEDURE:NEW", "storedprocedure_new.svg"},
    {"STOREDPROCEDURE", "storedprocedure.svg"},
    {"STOREDPROCEDURE:VSSBROKEN", "storedprocedure_vssbroken.svg"},
    {"STOREDPROCEDURE:SQLBROKEN", "storedprocedure_sqlbroken.svg"},
    {"STOREDPROCEDURE:CHECKEDIN", "storedprocedure_checkedin.svg"},
    {"STOREDPROCEDURE:CHECKEDINOUT", "storedprocedure_checkedinout.svg"},
    {"STOREDPROCEDURE:CHECKEDOUT", "storedprocedure_checkedout.svg"},
    {"TABLES", "tables.svg"},
    {"TABLE", "table.svg"},
    {"USERDEFINEDFUNCTIONS", "userdefinedfunctions.svg"},
    {"USERDEFINEDFUNCTION:NEW", "userdefinedfunction_new.svg"},
    {"USERDEFINEDFUNCTION", "userdefinedfunction.svg"},
    {"USERDEFINEDFUNCTION:VSSBROKEN", "userdefinedfunction_vssbroken.svg"},
    {"USERDEFINEDFUNCTION:SQLBROKEN", "userdefinedfunction_sqlbroken.svg"},
    {"USERDEFINEDFUNCTION:CHECKEDIN", "userdefinedfunction_checkedin.svg"},
    {"USERDEFINEDFUNCTION:CHECKEDINOUT", "userdefinedfunction_checkedinout.svg"},
    {"USERDEFINEDFUNCTION:CHECKEDOUT", "userdefinedfunction_checkedout.svg"},
    {"VIEWS", "views.svg"},
    {"VIEW:NEW", "view_new.svg"},
    {"VIEW", "view.svg"},
    {"VIEW:VSSBROKEN", "view_vssbroken.svg"},
    {"VIEW:SQLBROKEN", "view_sqlbroken.svg"},
    {"VIEW:CHECKEDIN", "view_checkedin.svg"},
    {"VIEW:CHECKEDINOUT", "view_checkedinout.svg"},
    {"VIEW:CHECKEDOUT", "view_checkedout.svg"},
    {"TRIGGERS", "triggers.svg"},
    {"TRIGGER:NEW", "trigger_new.svg"},
    {"TRIGGER", "trigger.svg"},
    {"TRIGGER:VSSBROKEN", "trigger_vssbroken.svg"},
    {"TRIGGER:SQLBROKEN", "trigger_sqlbroken.svg"},
    {"TRIGGER:CHECKEDIN", "trigger_checkedin.svg"},
    {"TRIGGER:CHECKEDINOUT", "trigger_checkedinout.svg"},
    {"TRIGGER:CHECKEDOUT", "trigger_checkedout.svg"},
    {"TRIGGER:INSERT", "trigger_insert.svg"},
    {"TRIGGER:UPDATE", "trigger_update.svg"},
    {"TRIGGER:DELETE", "trigger_delete.svg"},
    {"FIELD", "field.svg"},
    {"FIELDDATA", "fielddata.svg"},
    {"SYNC:ADDVSS", "sync_addvss.svg"},
    {"SYNC:REMOVEVSS", "sync_removevss.svg"},
    {"SYNC:ADDSQL", "sync_addsql.svg"},
    {"SYNC:REMOVESQL", "sync_removesql.svg"},
    {"SYNC", "sync.svg"},
    {"SYNC:NONE", "sync_none.svg"},
    {"SYNC:SQL", "sync_sql.svg"},
    {"SYNC:VSS", "sync_vss.svg"},
    {"DIFFERENCE", "difference.svg"},
    {"OWNER", "owner.svg"},
    {"CHECKEDOUTBY", "checkedoutby.svg"},
    {"PERMISSIONS", "permissions.svg"},
    {"PERMISSION:USER", "permission_user.svg"},
    {"PERMISSION:ROLE", "permission_role.svg"},
    {"PERMISSION:NONE", "permission_none.svg"},
    {"PERMISSION:GRANT", "permission_grant.svg"},
    {"PERMISSION:OWNER", "permission_owner.svg"},
    {"PERMISSION:DENY", "permission_deny.svg"},
    {"REFRESH", "refresh.svg"},
    {"VSS:GETLATESTVERSION", "vss_getlatestversion.svg"},
    {"VSS:CHECKOUT", "vss_checkout.svg"},
    {"VSS:CHECKIN", "vss_checkin.svg"},
    {"VSS:UNDOCHECKOUT", "vss_undocheckout.svg"},
    {"VSS:HISTORY", "vss_history.svg"},
    {"EDIT:OPENFILE", "edit_openfile.svg"},
    {"EDIT:SAVEFILE", "edit_savefile.svg"},
    {"EDIT:TEST", "edit_test.svg"},
    {"DESCRIPTION", "description.svg"},
    {"SEARCH:FIND", "search_find.svg"},
    {"EDIT:UNDO", "edit_undo.svg"},
    {"EDIT:REDO", "edit_redo.svg"},
    {"EDIT:CUT", "edit_cut.svg"},
    {"EDIT:COPY", "edit_copy.svg"},
    {"EDIT:PASTE", "edit_paste.svg"},
    {"OPTIONS", "options.svg"},
    {"SQLQUERY", "sqlquery.svg"},
    {"SQLQUERY:PARSE", "sqlquery_parse.svg"},
    {"SQLQUERY:EXECUTE", "sqlquery_execute.svg"},
    {"SQLQUERY:PANEL", "sqlquery_panel.svg"},
    {"HELP", "help.svg"},
    {"SPACER", "spacer.svg"},
    {"RENAME", "rename.svg"},
    {"EDIT", "edit.svg"},
    {"DELETE", "delete.svg"},
}};

} // namespace

const QStringList& Keys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const Entry& e : kEntries)
            list << QString::fromLatin1(e.key);
        return list;
    }();
    return keys;
}

qint32 GetIconIndex(const QStringList& Keys, const QString& Key, bool ZeroBased)
{
    const QString wanted = Key.toUpper();
    for (qsizetype i = 0; i < Keys.size(); ++i) {
        if (Keys.at(i).toUpper() == wanted)
            return static_cast<qint32>(ZeroBased ? i : i + 1);
    }
    return -1;
}

qint32 GetIconIndex(const QString& Key, bool ZeroBased)
{
    return GetIconIndex(Keys(), Key, ZeroBased);
}

QString ImagePath(const QString& Key)
{
    static const bool registered = (initImageResources(), true);
    Q_UNUSED(registered);
    const qint32 index = GetIconIndex(Key, true);
    if (index < 0)
        return {};
    return QStringLiteral(":/tavro/images/") + QString::fromLatin1(kEntries[static_cast<size_t>(index)].file);
}

QIcon iconForKey(const QString& Key)
{
    const QString path = ImagePath(Key);
    if (path.isEmpty())
        return {};
    // One icon per image, so the rendered sizes are cached once per program.
    static QHash<QString, QIcon> cache;
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.insert(path, QIcon(path));
    return *it;
}

} // namespace MainImageList
