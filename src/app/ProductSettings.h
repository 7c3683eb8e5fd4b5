#pragma once

#include <QString>

// The maker's addresses, settings under Software\Kolmstead with built-in defaults.
namespace ProductSettings {

// The product web site: its name in the Help menu and its address.
QString WebSiteName();
QString WebSiteAddress();
// Where bug reports and feature requests are mailed.
QString FeedbackAddress();

} // namespace ProductSettings
