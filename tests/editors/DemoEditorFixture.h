#pragma once

// Editor windows on the demo project that tavro-admin sets up once per test
// program: the embedded server, the store with objects in every state, and
// the project opened as the workbench opens it. Each test takes objects of
// its own, so the order of the tests does not matter.
#include "ModalScript.h"

#include "admin/AdminRun.h"
#include "admin/DemoProject.h"
#include "widgets/images/MainImageList.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROVersionedObject.h"
#include "database/TAVRODatabase.h"
#include "editors/ChildWindowHost.h"
#include "editors/EditorDialogs.h"
#include "editors/SQLTextEditor.h"
#include "editors/frmEditObjectText.h"
#include "platform/dbserver/Server.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"
#include "support/QtPrinters.h"

#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace edtest {

// The main window as the editors see it, recording what they call.
class RecordingHost : public ChildWindowHost {
public:
    EditableChildWindow* CurrentChild() const override { return current; }
    void setCurrentChild(EditableChildWindow* w) override { current = w; }
    bool CatchAltF4() const override { return catchAltF4; }
    void setCatchAltF4(bool v) override { catchAltF4 = v; }
    qint32 GetIconIndex(const QString& key, bool zeroBased) const override
    {
        return MainImageList::GetIconIndex(key, zeroBased);
    }
    void KeyPreview(bool down, qint32& code, qint32 shift, qint32 help) override
    {
        keys << QStringLiteral("%1 %2 %3 %4").arg(down ? "down" : "up").arg(code).arg(shift).arg(help);
        if (consume.contains(code))
            code = 0;
    }
    void RefreshItem(const QString& tag, const QString& key, bool parent) override
    {
        calls << QStringLiteral("RefreshItem %1|%2|%3").arg(tag, key, parent ? "True" : "False");
    }
    void EditPermissions(const QString& tag, const QString& key, std::shared_ptr<TAVRODBObject> o) override
    {
        calls << QStringLiteral("EditPermissions %1|%2|%3").arg(tag, key, o ? o->Name() : "-");
    }
    void SetBusy(bool on) override { calls << QStringLiteral("SetBusy %1").arg(on ? "True" : "False"); }
    QWidget* DocumentArea() const override { return area; }

    EditableChildWindow* current = nullptr;
    bool catchAltF4 = false;
    QStringList keys;
    QList<qint32> consume;
    QStringList calls;
    QWidget* area = nullptr;
};

class DemoEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        s_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", s_dir->filePath(QStringLiteral("config")));
        s_data = std::make_unique<ScopedEnv>("XDG_DATA_HOME", s_dir->filePath(QStringLiteral("data")));
        dbserver::registerEmbeddedServer();
        s_demo = runAdmin({QStringLiteral("demo"), s_dir->filePath(QStringLiteral("demo"))}, QString(), QByteArray(),
                          300000);
    }
    static void TearDownTestSuite()
    {
        s_data.reset();
        s_config.reset();
        s_dir.reset();
    }

    void SetUp() override
    {
        ASSERT_EQ(s_demo.status, 0) << s_demo.err.toStdString();
        openDefaultProject(db, project);
        if (HasFatalFailure())
            return;
        setChildWindowHost(&host);
        editorDialogs::setAskFileName([this](QWidget*, const FileDialogRequest& r) {
            fileRequests << (r.save ? "save|" : "open|") + r.title + "|" + r.filter + "|" + r.preset;
            return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
        });
        editorDialogs::setShowHistory([this](const std::shared_ptr<TAVROVersionedObject>& o) {
            host.calls << "ShowHistory " + o->Name();
            return historyAnswer;
        });
        // A modal dialog no step of the test answers within half a second
        // fails the test instead of blocking it.
        QObject::connect(&modalGuard, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal == lastModal) {
                ADD_FAILURE() << "unanswered dialog " << modal->objectName().toStdString();
                if (auto* d = qobject_cast<QDialog*>(modal))
                    d->reject();
            }
            lastModal = modal;
        });
        modalGuard.start(500);
        // The prompts the tests do not ask for stay out of the way.
        db->setShowCommentPrompt(false);
        db->setShowDescriptionPrompt(false);
        db->setShowPermissionsOnNewObjectCreate(false);
        db->setShowOwnerNameInName(false);
    }

    void TearDown() override
    {
        for (const QPointer<frmEditObjectText>& w : windows)
            if (w)
                w->CloseItem(true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        editorDialogs::setAskFileName({});
        editorDialogs::setShowHistory({});
        setChildWindowHost(nullptr);
        db.reset();
    }

    // The versioned object "owner.name" of the type code, read afresh.
    std::shared_ptr<TAVROVersionedObject> object(const QString& name, const QString& type = "StoredProcedures")
    {
        for (const auto& o : db->GetObjectObjects(type)->NewEnum()) {
            auto v = std::dynamic_pointer_cast<TAVROVersionedObject>(o);
            if (v && v->Owner() + u'.' + v->Name() == name)
                return v;
        }
        ADD_FAILURE() << "no object " << name.toStdString();
        return nullptr;
    }

    frmEditObjectText* open(const std::shared_ptr<TAVROVersionedObject>& o)
    {
        frmEditObjectText* w = OpenObjectEditor(*db, o);
        windows << w;
        return w;
    }
    frmEditObjectText* openNew(const QString& type, const QString& text)
    {
        frmEditObjectText* w = OpenNewObjectEditor(*db, db->NewItemOfType(type), text);
        windows << w;
        return w;
    }

    // Puts the caret at the end and types there.
    static void typeAtEnd(frmEditObjectText* w, const QString& text);

    QStringList boxes() const
    {
        QStringList out;
        for (const ui::MessageBox& b : const_cast<ui::ScopedScriptedService&>(ui)->boxes)
            out << ui::iconName(b.icon) + "|" + b.title + "|" + b.text;
        return out;
    }

    QString serverText(const std::shared_ptr<TAVROVersionedObject>& o) { return o->GetContent(SyncSideSQL); }
    QString storeText(const std::shared_ptr<TAVROVersionedObject>& o) { return o->GetContent(SyncSideVSS); }
    static bool closed(const QPointer<frmEditObjectText>& w)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
    static std::unique_ptr<ScopedEnv> s_config;
    static std::unique_ptr<ScopedEnv> s_data;
    static AdminRun s_demo;

    ui::ScopedScriptedService ui;
    RecordingHost host;
    std::unique_ptr<TAVRODatabase> db;
    std::shared_ptr<TAVROProject> project;
    QList<QPointer<frmEditObjectText>> windows;
    QStringList fileRequests;
    QStringList fileAnswers;
    bool historyAnswer = false;
    QTimer modalGuard;
    QPointer<QWidget> lastModal;
};

inline void DemoEditorTest::typeAtEnd(frmEditObjectText* w, const QString& text)
{
    w->txtSQL()->ctrlHWnd()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClicks(w->txtSQL()->ctrlHWnd(), text);
}

inline std::unique_ptr<QTemporaryDir> DemoEditorTest::s_dir;
inline std::unique_ptr<ScopedEnv> DemoEditorTest::s_config;
inline std::unique_ptr<ScopedEnv> DemoEditorTest::s_data;
inline AdminRun DemoEditorTest::s_demo;

} // namespace edtest
