/*
 * Checks three collections and one holder of flags. TAVROIcons keeps names in upper case and finds
 * them in any case; it refuses a duplicate that differs only in case with 457, and for an unknown
 * name it returns a new, unregistered icon named "-" instead of raising. TAVROFields keeps its
 * fields in order, each with its own list of detail fields. TAVROContextMenu holds twelve
 * independent flags that all start false. projectIconKeys rebuilds the project's registration list
 * so the count and order can be compared.
 */
#include "core/TAVROContextMenu.h"
#include "core/TAVROFields.h"
#include "core/TAVROIcons.h"

#include "core/tree/ErrorNumber.h"

#include <gtest/gtest.h>

namespace {

// The names the database object and its collections register, in their order.
QStringList projectIconKeys()
{
    QStringList keys;
    // Appends the plural collection name, then the type once for each of the seven states: bare
    // for the empty state, "type:STATE" otherwise, eight keys per call.
    const auto versioned = [&](const QString& plural, const QString& type) {
        keys << plural;
        for (const char* state : {"NEW", "", "VSSBROKEN", "SQLBROKEN", "CHECKEDIN", "CHECKEDINOUT", "CHECKEDOUT"})
            keys << (*state ? type + ":" + state : type);
    };
    versioned("StoredProcedures", "StoredProcedure");
    keys << "Tables" << "Table";
    versioned("UserDefinedFunctions", "UserDefinedFunction");
    versioned("Views", "View");
    versioned("Triggers", "Trigger");
    keys << "Trigger:Insert" << "Trigger:Update" << "Trigger:Delete";
    keys << QStringList{"NEW", "FIELD", "FIELDDATA", "SYNC:ADDVSS", "SYNC:REMOVEVSS", "SYNC:ADDSQL",
                        "SYNC:REMOVESQL", "SYNC", "SYNC:NONE", "SYNC:SQL", "SYNC:VSS", "DIFFERENCE",
                        "PERMISSIONS", "REFRESH", "VSS:GETLATESTVERSION", "VSS:CHECKOUT", "VSS:CHECKIN",
                        "VSS:UNDOCHECKOUT", "EDIT:OPENFILE", "EDIT:SAVEFILE", "DESCRIPTION", "SEARCH:FIND",
                        "EDIT:UNDO", "EDIT:REDO", "EDIT:CUT", "EDIT:COPY", "EDIT:PASTE", "EDIT:TEST",
                        "OWNER", "CHECKEDOUTBY", "PERMISSION:USER", "PERMISSION:ROLE", "PERMISSION:NONE",
                        "PERMISSION:GRANT", "PERMISSION:DENY"};
    return keys;
}

} // namespace

TEST(TAVROIcons, NamesAreHeldInUpperCaseAndFoundInAnyCase)
{
    TAVROIcons icons;
    const auto icon = icons.Add("storedprocedure:checkedout");
    // Name returns the upper-cased form, whatever case was given to Add.
    EXPECT_EQ(icon->Name(), "STOREDPROCEDURE:CHECKEDOUT");
    for (const char* asked : {"STOREDPROCEDURE:CHECKEDOUT", "StoredProcedure:CheckedOut", "storedprocedure:checkedout"})
        EXPECT_EQ(icons.Item(asked), icon) << asked;

    EXPECT_EQ(errorNumberOf([&] { icons.Add("StoredProcedure:CheckedOut"); }), 457);
    EXPECT_EQ(icons.Count(), 1);
}

TEST(TAVROIcons, UnknownNameGivesAnUnregisteredDash)
{
    TAVROIcons icons;
    icons.Add("VIEW");
    const auto first = icons.Item("VIEW:NEW");
    const auto second = icons.Item("VIEW:NEW");
    EXPECT_EQ(first->Name(), "-");
    EXPECT_EQ(second->Name(), "-");
    // Every unknown lookup makes a new "-" object, so two lookups of the same name differ, and
    // none is registered, so Count stays 1.
    EXPECT_NE(first, second);
    EXPECT_EQ(icons.Count(), 1);
    EXPECT_EQ(icons.Item("")->Name(), "-");
}

TEST(TAVROIcons, ProjectRegistrationKeepsItsOrder)
{
    TAVROIcons icons;
    const QStringList keys = projectIconKeys();
    for (const QString& key : keys)
        icons.Add(key);
    // 72 = four versioned groups of 8 (32), plus Tables and Table (2), three trigger kinds (3) and
    // the 35 named keys.
    ASSERT_EQ(icons.Count(), 72);
    QStringList names;
    for (const auto& icon : icons)
        names << icon->Name();
    QStringList upper;
    for (const QString& key : keys)
        upper << key.toUpper();
    // The stored names equal the registered keys upper-cased, in registration order.
    EXPECT_EQ(names, upper);
    EXPECT_EQ(names.first(), "STOREDPROCEDURES");
    // Index 8 is TABLES because the StoredProcedures group fills indexes 0 to 7.
    EXPECT_EQ(names[8], "TABLES");
    EXPECT_EQ(names.last(), "PERMISSION:DENY");
    EXPECT_EQ(icons.Item("search:find")->Name(), "SEARCH:FIND");
    // A second registration of the same set fails at its first key.
    EXPECT_EQ(errorNumberOf([&] { icons.Add(keys.first()); }), 457);
}

TEST(TAVROFields, FreshFieldAndTwoLevels)
{
    TAVROField fresh;
    EXPECT_EQ(fresh.Name(), "");
    EXPECT_EQ(fresh.ExtraFunction(), "");
    EXPECT_EQ(fresh.Icon(), nullptr);
    ASSERT_NE(fresh.Children(), nullptr);
    EXPECT_EQ(fresh.Children(), fresh.Children());
    EXPECT_EQ(fresh.Children()->Count(), 0);

    TAVROFields fields;
    // Each field's Children list holds its detail lines; they are walked below in the same order
    // as the fields.
    const auto id = fields.Add("@CustomerID");
    id->Children()->Add("int");
    id->Children()->Add("Not Nullable");
    fields.Add("@Since")->Children()->Add("datetime");
    EXPECT_EQ(id->Name(), "@CustomerID");
    EXPECT_EQ(fields.Item("@customerid"), id);
    QStringList lines;
    for (const auto& field : fields) {
        lines << field->Name();
        for (const auto& detail : *field->Children())
            lines << "  " + detail->Name();
    }
    EXPECT_EQ(lines, (QStringList{"@CustomerID", "  int", "  Not Nullable", "@Since", "  datetime"}));

    // Field names clash without regard to case, as the "@customerid" lookup above also shows.
    EXPECT_EQ(errorNumberOf([&] { fields.Add("@CUSTOMERID"); }), 457);
    EXPECT_EQ(errorNumberOf([&] { fields.Item("@Missing"); }), 5);
    EXPECT_EQ(fields.Count(), 2);
}

TEST(TAVROContextMenu, EachFlagStandsAlone)
{
    using Get = bool (TAVROContextMenu::*)() const;
    using Set = void (TAVROContextMenu::*)(bool);
    const struct {
        const char* name;
        Get get;
        Set set;
    } flags[] = {
        {"Edit", &TAVROContextMenu::Edit, &TAVROContextMenu::setEdit},
        {"Rename", &TAVROContextMenu::Rename, &TAVROContextMenu::setRename},
        {"Delete", &TAVROContextMenu::Delete, &TAVROContextMenu::setDelete},
        {"AddToVSS", &TAVROContextMenu::AddToVSS, &TAVROContextMenu::setAddToVSS},
        {"AddToSQL", &TAVROContextMenu::AddToSQL, &TAVROContextMenu::setAddToSQL},
        {"DeleteFromVSS", &TAVROContextMenu::DeleteFromVSS, &TAVROContextMenu::setDeleteFromVSS},
        {"DeleteFromSQL", &TAVROContextMenu::DeleteFromSQL, &TAVROContextMenu::setDeleteFromSQL},
        {"EditPermissions", &TAVROContextMenu::EditPermissions, &TAVROContextMenu::setEditPermissions},
        {"GetLatestVersion", &TAVROContextMenu::GetLatestVersion, &TAVROContextMenu::setGetLatestVersion},
        {"CheckIn", &TAVROContextMenu::CheckIn, &TAVROContextMenu::setCheckIn},
        {"CheckOut", &TAVROContextMenu::CheckOut, &TAVROContextMenu::setCheckOut},
        {"UndoCheckout", &TAVROContextMenu::UndoCheckout, &TAVROContextMenu::setUndoCheckout},
    };
    // The object is const, so the defaults are checked through the const getters only.
    const TAVROContextMenu fresh;
    EXPECT_EQ(fresh.DisplayName(), "");
    for (const auto& f : flags)
        EXPECT_FALSE((fresh.*f.get)()) << f.name;

    for (const auto& set : flags) {
        TAVROContextMenu menu;
        (menu.*set.set)(true);
        for (const auto& f : flags)
            EXPECT_EQ((menu.*f.get)(), f.get == set.get) << set.name << " then " << f.name;
    }
    TAVROContextMenu named;
    named.setDisplayName("dbo.GetOrders");
    EXPECT_EQ(named.DisplayName(), "dbo.GetOrders");
}
