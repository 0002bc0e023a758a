// Screenshot: the designer window, or one of the package's dialogs for the
// first opener of the current module, rendered to a PNG file without a
// display (--screenshot, --dialog).
#pragma once

#include <string>

namespace korvane::designer {

class TDesignerWindow;

// Which picture: the window, the Tables To Open dialog of the first opener,
// or the Find Database dialog it opens for its first data set to open.
enum class TScreenshotOf { Window, TablesDialog, FindDialog };

// Renders the picture to FileName (PNG). Raises EInvalidOperation when the
// module has no opener (for a dialog), the dialog cannot be shown (its form
// resource does not read, say: the message is the editor's) or the file
// cannot be written, naming the file; no picture is written then. The
// dialogs are closed with Cancel: nothing changes.
void SaveScreenshot(TDesignerWindow& Window, TScreenshotOf What, const std::string& FileName);

}  // namespace korvane::designer
