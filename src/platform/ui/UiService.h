#pragma once

#include <QString>

#include <memory>

class QObject;

namespace ui {

enum class Icon { None, Critical, Question, Exclamation, Information };

// Button sets in the order they stand in a box; the default button is counted from 1.
enum class Buttons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

enum class Answer { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageBox {
    Icon icon = Icon::None;
    QString title;
    QString text;
    Buttons buttons = Buttons::OK;
    int defaultButton = 1;
};

// The two log-in prompts: one for a SQL Server connection, one for a version-store connection.
enum class LoginPrompt { SqlServer, VersionStore };

// What a log-in prompt shows about the target of the log-in. The user name and
// the password travel separately, as in-out values of the call.
struct LoginRequest {
    LoginPrompt prompt = LoginPrompt::SqlServer;
    QString server;   // SQL Server prompt only
    QString database; // SQL Server prompt only
    QString iniFile;  // version-store prompt only
};

// The primary screen as stored window sizes are bounded by it: its size in
// twips and the twips of one pixel in each direction (15 at 96 dpi).
struct ScreenSize {
    double widthTwips = 12000;
    double heightTwips = 9000;
    double twipsPerPixelX = 15;
    double twipsPerPixelY = 15;

    double widthPixels() const { return widthTwips / twipsPerPixelX; }
    double heightPixels() const { return heightTwips / twipsPerPixelY; }
};

// The answers a box can give, in the order of its buttons.
QList<Answer> answersOf(Buttons b);
QString answerName(Answer a);
QString iconName(Icon i);

// Everything the layers without windows need of the user: boxes, the busy
// pointer, links and the clipboard. The program installs the Qt service, tests
// a scripted one.
class Service {
public:
    virtual ~Service() = default;

    virtual Answer message(const MessageBox& box) = 0;

    // Nested: each begin needs its end; BusyCursor pairs them.
    virtual void beginBusy() = 0;
    virtual void endBusy() = 0;

    // Lets the event loop run during long work so that progress is painted.
    virtual void processEvents() = 0;

    // Whether some program is set up to open web and mail links.
    virtual bool urlHandlerAvailable() = 0;
    // Opens a web address or mail link with that program; false when it could not be started.
    virtual bool openUrl(const QString& url, QObject* owner) = 0;

    // Asks for a user name and a password. True when the user accepted: then both
    // hold what was entered. False leaves both as they were.
    virtual bool promptLogin(const LoginRequest& request, QString& userName, QString& password) = 0;

    virtual bool clipboardHasText() = 0;
    virtual QString clipboardText() = 0;
    virtual void setClipboardText(const QString& text) = 0;

    // Read at every call, so a value stored on a larger screen can be refused on
    // a smaller one. Without a screen: 800 x 600 pixels at 96 dpi.
    virtual ScreenSize screenSize() { return {}; }
};

// The installed service; without one, a scripted service that answers every box
// with its default button.
Service& service();
std::shared_ptr<Service> setService(std::shared_ptr<Service> s);

// Shorthands for the two prompts.
bool promptSqlLogin(const QString& server, const QString& database, QString& userName, QString& password);
bool promptVersionStoreLogin(const QString& iniFile, QString& userName, QString& password);

// Shorthand in the style of a message box call: text, icon and buttons, title.
Answer msgBox(const QString& text, Icon icon, Buttons buttons, const QString& title, int defaultButton = 1);

// The hourglass for as long as the guard lives.
class BusyCursor {
public:
    BusyCursor() { service().beginBusy(); }
    ~BusyCursor() { service().endBusy(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace ui
