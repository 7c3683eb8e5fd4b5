#include "model/TAVROObjectNonVSS.h"

#include "core/TAVROContextMenu.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROError.h"
#include "core/TAVROFields.h"
#include "core/TAVROIcons.h"
#include "core/TAVROSQL.h"
#include "model/TAVROPermissions.h"

#include <QSet>

#include <algorithm>

namespace {

// The id as it may stand unquoted in the column query: all digits, else NULL,
// which matches no column.
QString idLiteral(const QString& id)
{
    const bool digits = !id.isEmpty() && std::all_of(id.cbegin(), id.cend(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    return digits ? id : QStringLiteral("NULL");
}

QString typeText(const dbclient::Recordset& rs)
{
    return FieldTypeText(rs.Fields(QStringLiteral("ColType")).toString(),
                         rs.Fields(QStringLiteral("ColLength")).toLongLong(),
                         rs.Fields(QStringLiteral("ColXprec")).toString(), rs.Fields(QStringLiteral("ColScale")).toString());
}

// False when the name is already in the set, ignoring case.
bool insertFolded(QSet<QString>& names, const QString& name)
{
    const QString folded = name.toCaseFolded();
    if (names.contains(folded))
        return false;
    names.insert(folded);
    return true;
}

} // namespace

TAVROObjectNonVSS::TAVROObjectNonVSS() = default;
TAVROObjectNonVSS::~TAVROObjectNonVSS() = default;

dbclient::Recordset TAVROObjectNonVSS::query(const QString& sql) const
{
    std::optional<dbclient::Recordset> rs;
    if (m_sql)
        rs = m_sql->OpenRecordset(sql);
    if (!rs)
        throw TAVROError(1000, QStringLiteral("TAVROSQL"), QStringLiteral("Connection is not open"));
    return std::move(*rs);
}

const TAVROIcons& TAVROObjectNonVSS::icons() const
{
    // Without a registry every name reads as an unregistered one ("-").
    static const TAVROIcons none;
    return m_icons ? *m_icons : none;
}

std::shared_ptr<TAVROFields> TAVROObjectNonVSS::GetFields()
{
    dbclient::Recordset rs = query(m_parameterQuery1 + idLiteral(m_dbid) + m_parameterQuery2);
    auto fields = std::make_shared<TAVROFields>();
    QSet<QString> names;
    for (; !rs.Eof(); rs.MoveNext()) {
        QString name = rs.Fields(QStringLiteral("ColName")).toString();
        const bool blank = name.isEmpty();
        if (blank)
            name = m_blankFieldDisplayName;
        if (name.isEmpty())
            continue;
        // Under a case-sensitive collation two columns may differ only in
        // letter case; fields are keyed ignoring case, so the first one is shown.
        if (!insertFolded(names, name))
            continue;
        auto field = fields->Add(name);
        field->Children()->Add(typeText(rs));
        if (!blank)
            field->Children()->Add(rs.Fields(QStringLiteral("ColNullable")).toInt() != 0
                                       ? QStringLiteral("Nullable")
                                       : QStringLiteral("Not Nullable"));
    }
    return fields;
}

std::shared_ptr<TAVRODBTItems> TAVROObjectNonVSS::GetItemInfo(bool bDisplayOwner)
{
    auto items = std::make_shared<TAVRODBTItems>();
    if (bDisplayOwner) {
        auto owner = items->Add(TreeKeyFormats::OwnerKey(m_dbid));
        owner->setText(m_owner);
        owner->setImageName(QStringLiteral("OWNER"));
    }
    const QString fieldImage = icons().Item(QStringLiteral("FIELD"))->Name();
    const QString detailImage = icons().Item(QStringLiteral("FIELDDATA"))->Name();
    int n = 0;
    const std::shared_ptr<TAVROFields> fields = GetFields();
    for (const auto& field : *fields) {
        auto node = items->Add(TreeKeyFormats::FieldKey(m_dbid, ++n));
        node->setText(field->Name());
        node->setImageName(fieldImage);
        int m = 0;
        for (const auto& detail : *field->Children()) {
            auto child = node->Children()->Add(TreeKeyFormats::FieldDetailKey(node->Key(), ++m));
            child->setText(detail->Name());
            child->setImageName(detailImage);
        }
    }
    auto perm = items->Add(TreeKeyFormats::PermissionsKey(m_dbid));
    perm->setText(QStringLiteral("Permission"));
    perm->setTag(TreeKeyFormats::PermissionTag);
    perm->setImageName(icons().Item(QStringLiteral("PERMISSIONS"))->Name());
    TreeKeyFormats::AddPlaceholder(*perm);
    return items;
}

std::shared_ptr<TAVRODBTItem> TAVROObjectNonVSS::Refresh(bool bShowOwnerInName)
{
    auto node = std::make_shared<TAVRODBTItem>();
    dbclient::Recordset rs = query(m_dbQuery + TAVROSQL::sqlFMTOUT(m_dbid, sqlNumber));
    if (!rs.Eof()) {
        m_name = rs.Fields(QStringLiteral("name")).toString();
        m_owner = rs.Fields(QStringLiteral("UserName")).toString();
    } else {
        // The id is no longer in use: the object may have been created again
        // under the same name (and owner).
        QString byName = m_dbQueryByName + TAVROSQL::sqlFMTOUT(m_name, sqlText);
        if (!m_owner.isEmpty())
            byName += m_dbQueryByOwner + TAVROSQL::sqlFMTOUT(m_owner, sqlText);
        rs = query(byName);
        if (!rs.Eof()) {
            node->setKeyChanged(m_dbid);
            m_dbid = rs.Fields(QStringLiteral("id")).toString();
            m_name = rs.Fields(QStringLiteral("name")).toString();
            m_owner = rs.Fields(QStringLiteral("UserName")).toString();
        } else {
            node->setRemoveItem(true);
        }
    }
    node->setTag(m_objectType);
    node->setKey(TreeKeyFormats::ObjectKey(m_dbid));
    if (m_icons)
        node->setImageName(m_icons->Item(m_iconToUse)->Name());
    node->setText(bShowOwnerInName && !m_owner.isEmpty() ? m_owner + u'.' + m_name : m_name);
    return node;
}

std::shared_ptr<TAVROContextMenu> TAVROObjectNonVSS::GetContextMenu()
{
    auto menu = std::make_shared<TAVROContextMenu>();
    menu->setEditPermissions(m_hasPermissions);
    return menu;
}

std::shared_ptr<TAVROPermissions> TAVROObjectNonVSS::GetPermissions(bool bOnlyShowSetPermissions, qint32 ListFilter)
{
    auto permissions = std::make_shared<TAVROPermissions>();
    if (!m_hasPermissions)
        return permissions;
    permissions->setActiveDBConnection(m_sql);
    permissions->setDatabaseID(m_dbid);
    permissions->setHasExecuteOnly(m_permissionMode == 1);
    permissions->setHasExecAndRefOnly(m_permissionMode == 2);
    permissions->setQuickList(bOnlyShowSetPermissions);
    permissions->setShow(ListFilter);
    permissions->GetItemPermissions();
    return permissions;
}
