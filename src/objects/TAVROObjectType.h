#pragma once

#include "core/modParser.h"

#include <QString>
#include <QStringList>

#include <array>

// The four versioned object types. They share one design and differ only in the
// values of their TAVROObjectType.
enum class VersionedObjectKind { StoredProcedure, Trigger, UserDefinedFunction, View };

// Which privileges an object's permissions cover.
enum ObjectPermissionMode : qint16 {
    PermissionModeAll = 0,           // SELECT, INSERT, UPDATE, DELETE, REFERENCES
    PermissionModeExecuteOnly = 1,   // EXECUTE
    PermissionModeExecAndRefOnly = 2 // EXECUTE, REFERENCES
};

// The type table: everything an item writes into its engine at construction and
// its collection answers about the type, with the type's SQL texts. The texts
// are exact (their blanks matter: literals made by sqlFMTOUT start with a blank
// of their own, so a query reads "so.id =  42"). An item configures its engine
// from this table alone; name, owner, id, state and connections come later from
// its collection.
class TAVROObjectType {
public:
    static const TAVROObjectType& Get(VersionedObjectKind kind);
    // By item type code ("StoredProcedure") or collection type code
    // ("StoredProcedures"), letter case counting; nullptr for any other text.
    static const TAVROObjectType* FromObjectType(const QString& code);
    static const TAVROObjectType* FromCollectionType(const QString& code);
    // Stored procedure, trigger, user-defined function, view.
    static const std::array<VersionedObjectKind, 4>& Kinds();

    VersionedObjectKind Kind() const { return m_kind; }

    // ---- The item ----
    QString ObjectType() const;
    QString ObjectDisplayName() const;
    // The collection's type code; also the tree key and tag of the type node.
    QString ParentObjectType() const;
    QString DocumentMiddleName() const;
    // The statement words of the drop script, with a blank at either end.
    QString DropWords() const;
    // The version store file extension, with its dot.
    QString VSSExt() const;
    // The icon-key prefix: the type word and ":".
    QString IconPrefix() const;
    ObjectPermissionMode PermissionMode() const;
    bool ObjectPermissionExecuteOnly() const { return PermissionMode() == PermissionModeExecuteOnly; }
    bool ObjectPermissionExecAndRefOnly() const { return PermissionMode() == PermissionModeExecAndRefOnly; }
    bool HasPermissions() const;
    // The field name shown for a nameless parameter row (a function's return value).
    QString BlankFieldDisplayName() const;
    // The CREATE keyword table: word(position 1..2, alternative 1..n).
    modParser::ObjectKeywordPatterns Parse() const;
    // The catalogue's xtype values of the type, and the OBJECTPROPERTY that tests
    // it ("" for functions, which are tested by xtype).
    QStringList XTypes() const;
    QString ObjectPropertyName() const;

    // ---- SQL fragments ----
    static QString ParameterQuery1();
    static QString ParameterQuery2();
    static QString ExistsSQL1();
    QString ExistsSQL2() const;
    static QString DropSQL1() { return ExistsSQL1(); }
    // ExistsSQL2, CR LF, a tab and the drop words.
    QString DropSQL2() const;
    // The look-up of one object of the type, up to its first condition.
    QString DBQueryStart() const;
    static QString DBQueryByName();
    static QString DBQueryByOwner();
    static QString DBQueryByID();

    // ---- The collection ----
    QString CollectionDisplayName() const;
    QString CollectionIconToUse() const;
    bool IsRootNode() const;
    // The catalogue list of the type: id and name (triggers also parent_obj), by name.
    QString ListQuery() const;
    // The same list (same rows, same order) with each object's owner uid and category.
    QString ListWithOwnersQuery() const;
    // The keys the collection registers, in registration order.
    QStringList IconKeys() const;

    // ---- Statements built from the fragments ----
    // Drops the object if it exists. Names are bracketed with every "]" doubled;
    // inside the N'' literal every "'" is doubled too. No owner: the name alone.
    QString DropScript(const QString& owner, const QString& name) const;
    // The object of the type with this id (columns id, name, UserName).
    QString LookupByIDQuery(const QString& DBID) const;
    // The objects of the type with this name, and this owner unless it is "".
    QString LookupByNameQuery(const QString& name, const QString& owner) const;
    // The parameters (a view's columns) of the object with this id.
    static QString FieldsQuery(const QString& DBID);
    // The same rows for several objects, each object's id in a column "ColObject", by id.
    static QString FieldsQuery(const QStringList& DBIDs);
    // The same rows without the join to the types: the column's user type in a
    // column "ColUserType" and no "ColType"; FieldTypesQuery names the types
    // (columns xusertype and ColType) the join keeps.
    static QString FieldsWithoutTypesQuery(const QStringList& DBIDs);
    static QString FieldTypesQuery();
    // The id of the object of the type that OBJECT_ID resolves the name to; the
    // name may carry an owner, bracketed or not.
    QString ObjectIDByNameQuery(const QString& name) const;

    // An id as it may stand unquoted in a statement: the id when it is all
    // digits, else NULL, which matches no object.
    static QString IdLiteral(const QString& DBID);

private:
    explicit TAVROObjectType(VersionedObjectKind kind) : m_kind(kind) {}
    VersionedObjectKind m_kind;
};
