#pragma once

#include "platform/ui/UiService.h"

#include <functional>

namespace ui {

// Real dialogs, the application's override cursor, the desktop's link handler
// and the system clipboard. Needs a QApplication.
class QtService : public Service {
public:
    Answer message(const MessageBox& box) override;
    void beginBusy() override;
    void endBusy() override;
    void processEvents() override;
    bool urlHandlerAvailable() override;
    bool openUrl(const QString& url, QObject* owner) override;
    bool promptLogin(const LoginRequest& request, QString& userName, QString& password) override;
    bool clipboardHasText() override;
    QString clipboardText() override;
    void setClipboardText(const QString& text) override;
    // The primary screen at its logical dots per inch.
    ScreenSize screenSize() override;

    // The log-in windows belong to a layer above this one, which installs them
    // here. Without them every prompt counts as cancelled.
    using LoginPromptHandler = std::function<bool(const LoginRequest&, QString& userName, QString& password)>;
    static void setLoginPromptHandler(LoginPromptHandler handler);
};

} // namespace ui
