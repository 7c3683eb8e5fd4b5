#pragma once

namespace modClipboard {
// True when the clipboard offers plain text.
bool ClipboardHasText();
}
