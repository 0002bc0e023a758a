/*
 * Drives the live designer far enough to grab a picture from it. For a dialog, a script is queued
 * first and the component editor of the first opener is run after it; the script then runs inside
 * the dialog's modal loop, grabs the widget and ends the dialog. What goes wrong inside a script
 * is kept and thrown again only after the editor has returned, so the calls must stay in that
 * order.
 */
#include "host/designer/Screenshot.h"

#include <functional>
#include <optional>
#include <string>

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include "host/designer/DesignerWindow.h"
#include "platform/controls/ListBox.h"
#include "platform/controls/Menus.h"
#include "platform/core/Scopes.h"
#include "platform/qt/QtInterface.h"

namespace korvane::designer {

namespace {

void Write(const QPixmap& Picture, const std::string& FileName) {
  if (!Picture.save(QString::fromStdString(FileName), "PNG"))
    throw EInvalidOperation("Cannot write the picture to " + FileName);
}

template <typename T>
T* Control(TCustomForm& Form, const char* Name) {
  // The cast gives null both for a missing component and for one of another class, so both are
  // reported with the same message.
  auto* c = dynamic_cast<T*>(Form.FindComponent(Name));
  if (!c)
    throw EInvalidOperation(Format("%s has no %s", Form.Name(), Name));
  return c;
}

}  // namespace

void SaveScreenshot(TDesignerWindow& Window, TScreenshotOf What, const std::string& FileName) {
  TModuleView* view = Window.CurrentView();
  TComponent* opener = view ? FirstOpener(view->Module().Root.get()) : nullptr;
  if (opener)
    Window.SelectComponent(opener);
  Window.show();
  // Lets Qt work through the events that showing the window queued, before anything is grabbed.
  QApplication::processEvents();
  if (What == TScreenshotOf::Window) {
    Write(Window.grab(), FileName);
    return;
  }
  if (!opener)
    throw EInvalidOperation(view ? view->Module().FileName + " holds no TVYXKorvane"
                                 : std::string("no module is open"));
  // The pictures are taken from inside the dialogs' modal loops, as they
  // show; every script ends its dialog with Cancel.
  std::exception_ptr failure;
  bool shown = false;
  PushModalScript([&](TCustomForm& Tables) {
    shown = true;
    try {
      if (What == TScreenshotOf::TablesDialog) {
        Write(qt::WidgetOf(&Tables)->grab(), FileName);
      } else {
        auto* toOpen = Control<TListBox>(Tables, "lstTablesToOpen");
        if (toOpen->Items()->Count() == 0)
          throw EInvalidOperation(opener->Name() + " lists no data set to find a database for");
        toOpen->ClearSelection();
        toOpen->SetItemIndex(0);
        toOpen->SetSelected(0, true);
        bool findShown = false;
        // Queued before the click below, because Click returns only after the dialog it opens has
        // closed.
        PushModalScript([&](TCustomForm& Find) {
          findShown = true;
          try {
            Write(qt::WidgetOf(&Find)->grab(), FileName);
          } catch (...) {
            failure = std::current_exception();
          }
          Find.SetModalResult(mrCancel);
        });
        Control<TMenuItem>(Tables, "mniBrowse")->Click();
        if (!findShown && !failure)
          throw EInvalidOperation("the Find Database dialog of " + opener->Name() +
                                  " did not show");
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // Reached after a failure too: without it the modal loop would go on waiting for an answer.
    Tables.SetModalResult(mrCancel);
  });
  // The editor shows its own failure (a dialog whose form resource does not
  // read, say) through the window, and the dialog never shows: here that
  // failure is the picture's.
  std::optional<std::string> edit;
  {
    // Only the first message is kept; a later one cannot replace it.
    const TScopeValue report(Window.ShowError, std::function<void(const std::string&)>(
                                                   [&edit](const std::string& Message) {
                                                     if (!edit)
                                                       edit = Message;
                                                   }));
    Window.EditComponent(opener);
  }
  // The script's own failure goes first, then the editor's message; the general "did not show" is
  // left for when neither says more.
  if (failure)
    std::rethrow_exception(failure);
  if (edit)
    throw EInvalidOperation(*edit);
  if (!shown)
    throw EInvalidOperation("the Tables To Open dialog of " + opener->Name() + " did not show");
}

}  // namespace korvane::designer
