#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class EditableChildWindow;
class QKeyEvent;
class QWidget;
class TAVRODBObject;

// What the document windows call in the main window. The main window
// implements it and installs itself at start-up; the windows reach it through
// childWindowHost(). Without a host (tests of one window) a null host that
// does nothing answers.
class ChildWindowHost {
public:
    virtual ~ChildWindowHost() = default;

    virtual EditableChildWindow* CurrentChild() const { return nullptr; }
    virtual void setCurrentChild(EditableChildWindow*) {}
    virtual bool CatchAltF4() const { return false; }
    virtual void setCatchAltF4(bool) {}
    // 1-based (ZeroBased false) or 0-based index in the main image list; -1 when absent.
    virtual qint32 GetIconIndex(const QString&, bool) const { return -1; }
    // The shortcut table. KeyCode is set to 0 when the main window consumed the key.
    virtual void KeyPreview(bool /*IsKeyDown*/, qint32& /*KeyCode*/, qint32 /*Shift*/, qint32 /*HelpContextId*/) {}
    virtual void RefreshItem(const QString&, const QString&, bool) {}
    // Opens (or activates) the permissions editor of the object.
    virtual void EditPermissions(const QString& /*ObjectTag*/, const QString& /*ObjectKey*/,
                                 std::shared_ptr<TAVRODBObject> /*Object*/) {}
    // The MDI area the document windows are placed in; null without a main window.
    virtual QWidget* DocumentArea() const { return nullptr; }
    // Hourglass on or off over the main window.
    virtual void SetBusy(bool) {}

protected:
    ChildWindowHost() = default;
    ChildWindowHost(const ChildWindowHost&) = default;
    ChildWindowHost& operator=(const ChildWindowHost&) = default;
};

// The installed host, or a null host that does nothing.
ChildWindowHost& childWindowHost();
// Installs the host (the main window); nullptr removes it.
void setChildWindowHost(ChildWindowHost* host);

// Passes a key press or release of a document window to the host's KeyPreview
// with the window's help topic; true when the host consumed the key, and the
// event then goes no further. Auto-repeated releases are not passed on.
bool PreviewKey(QKeyEvent* event, qint32 HelpContextId);
bool PreviewKey(QKeyEvent* event, qint32 HelpContextId, ChildWindowHost& host);

// Lets a window see every key of its widgets before they do: each press and
// release reaches Preview once, from the widget it was sent to (not again as it
// passes up to the parents); a key code set to 0 stops the key. Widgets under
// Except preview their own keys. Lives as long as the window.
class WindowKeyPreview : public QObject {
public:
    using Preview = std::function<void(bool IsKeyDown, qint32& KeyCode, qint32 Shift)>;
    WindowKeyPreview(QWidget* Window, QWidget* Except, Preview OnKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QPointer<QWidget> m_except;
    Preview m_preview;
    const QEvent* m_lastEvent = nullptr;
    QPointer<QWidget> m_lastReceiver;
};
