#pragma once

#include <QString>

class QWidget;

// A document window that shows a saved document on request: the stock-in and stock-out windows,
// and every window built on them. A journal opens the window by its command
// (shell()->openWindowAs<DocumentOpener>(CommandId::DuctIn, &why)) and asks it for the document of
// the row chosen.
class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // Shows the saved document with that header ID (tabDuctIn.ID, tabDuctOut.ID). Unsaved work
    // in the window is asked about first; false when the user kept it, or there is no such
    // document of the window's kind.
    virtual bool openDocument(const QString &id) = 0;
    // The window itself, to bring it forward.
    virtual QWidget *documentWindow() = 0;
};
