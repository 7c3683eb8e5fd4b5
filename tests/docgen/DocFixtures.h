/*
 * Test fixtures that give the documentation writers fixed inputs and read their output files back.
 * Complete builds four type collections in the order stored procedures, user defined functions,
 * views and triggers; it puts one procedure and one trigger in them and leaves the other two
 * empty. ModulePage builds on it. Its constructor writes two source files into the temporary
 * folder and describes a module whose path covers only the first of them. It also turns on both
 * module summaries and sets module.htm as the page to write.
 */
#pragma once

#include "FakeVersionedObject.h"
#include "RunFixture.h"

#include "docgen/DocGenModules.h"

#include <QDir>
#include <QFile>

// The objects and module files the documentation writers are tried on.
class Complete : public RunTest {
protected:
    QByteArray read(const QString& path)
    {
        QFile f(path);
        // Returns "<missing>" rather than empty bytes when the file can't be opened, so a missing
        // output never compares equal to an empty expected file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QList<std::shared_ptr<TAVROObjectTypeCollection>> fixture()
    {
        using F = FakeVersionedObject;
        // The description holds CRLF, angle brackets, an ampersand and quotes, so the written page
        // shows how each of them is encoded.
        auto sp = std::make_shared<F>("Stored Procedure", "usp_GetInvoice", "dbo",
                                      "Reads one invoice.\r\nUsed by <Billing> & \"Print\".",
                                      QList<F::Field>{{"@ID", "int"}, {"@Note", "varchar(50)"}});
        // Trigger fields carry no type, so GetItemInfo adds no child item under them.
        auto trg = std::make_shared<F>("Trigger", "trg_Inv_Ins", "dbo", "", QList<F::Field>{{"INSERT", ""}, {"UPDATE", ""}});
        return {std::make_shared<ListCollection>("Stored Procedures", QList<std::shared_ptr<TAVRODBObject>>{sp}),
                std::make_shared<ListCollection>("User Defined Functions", QList<std::shared_ptr<TAVRODBObject>>{}),
                std::make_shared<ListCollection>("Views", QList<std::shared_ptr<TAVRODBObject>>{}),
                std::make_shared<ListCollection>("Triggers", QList<std::shared_ptr<TAVRODBObject>>{trg})};
    }
};

class ModulePage : public Complete {
protected:
    ModulePage()
    {
        QDir(dir.path()).mkpath("src/billing/forms");
        QDir(dir.path()).mkpath("shared");
        // Names usp_GetInvoice twice in CRLF text: once at the start of a string followed by a
        // space, and once bracketed together with its owner.
        write("src/billing/forms/frmInvoice.frm", "VERSION 5.00\r\nPrivate Sub Load()\r\n    Set rs = cn.Execute(\"usp_GetInvoice \" "
                                                 "& id)\r\n    cn.Execute \"EXEC [dbo].[usp_GetInvoice] 1\"\r\nEnd Sub\r\n");
        // Holds only a lower-case mention inside a comment and a longer name that begins with
        // usp_GetInvoice. This file lies outside the module path.
        write("shared/util.bas", "' uses usp_getinvoice;\r\nx = usp_GetInvoice2\r\n");
        module->setName("Billing");
        module->setProject("ERP");
        module->setCreatedBy("J. Doe");
        module->setDescription("Invoices\nand credit notes");
        // The trailing slash matters: file display names under a path ending in '/' start without
        // a leading colon, as the naming test shows.
        module->setPath(dir.filePath("src/billing") + "/");
        module->Files().Add(dir.filePath("src/billing/forms/frmInvoice.frm"));
        module->Files().Add(dir.filePath("shared/util.bas"));
        project->setIncludeModuleSummay(true);
        project->setIncludeModuleSummayPerFile(true);
        project->setGenerateName(dir.filePath("module.htm"));
    }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QList<std::shared_ptr<TAVROObjectTypeCollection>> collections()
    {
        using F = FakeVersionedObject;
        auto sp = std::make_shared<F>("Stored Procedure", "usp_GetInvoice", "dbo", "Reads one invoice.",
                                      QList<F::Field>{{"@ID", "int"}});
        // Neither usp_Unused nor the view is named in either module file.
        auto unused = std::make_shared<F>("Stored Procedure", "usp_Unused", "dbo", "", QList<F::Field>{});
        auto view = std::make_shared<F>("View", "vwOpenInvoices", "dbo", "", QList<F::Field>{});
        return {std::make_shared<ListCollection>("Stored Procedures", QList<std::shared_ptr<TAVRODBObject>>{sp, unused}),
                std::make_shared<ListCollection>("User Defined Functions", QList<std::shared_ptr<TAVRODBObject>>{}),
                std::make_shared<ListCollection>("Views", QList<std::shared_ptr<TAVRODBObject>>{view}),
                std::make_shared<ListCollection>("Triggers", QList<std::shared_ptr<TAVRODBObject>>{})};
    }

    std::shared_ptr<DocGenModule> module = std::make_shared<DocGenModule>();
};

