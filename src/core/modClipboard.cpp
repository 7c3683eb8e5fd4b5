/*
 * Asks the platform's user-interface service whether the clipboard holds text.
 */
#include "core/modClipboard.h"

#include "platform/ui/UiService.h"

namespace modClipboard {

bool ClipboardHasText()
{
    return ui::service().clipboardHasText();
}

} // namespace modClipboard
