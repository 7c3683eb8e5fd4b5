#pragma once

#include "platform/ui/UiService.h"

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
    bool clipboardHasText() override;
    QString clipboardText() override;
    void setClipboardText(const QString& text) override;
};

} // namespace ui
