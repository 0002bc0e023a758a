/*
 * Starts a Qt application and the Qt user interface backend together, with no display needed, and
 * takes both down when the owning object goes.
 */
#include "host/designer/OffscreenApplication.h"

#include <QApplication>
#include <cstdlib>

#include "platform/controls/Forms.h"
#include "platform/qt/QtInterface.h"

namespace korvane::designer {

namespace {

// QApplication keeps references to these, so they are statics that outlive it.
int Argc = 1;
char Name[] = "korvane-designer";
char* Argv[] = {Name, nullptr};

// Must run before QApplication is constructed, which picks its platform then.
void SetOffscreen() {
  if (!std::getenv("QT_QPA_PLATFORM"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace

struct TOffscreenApplication::TImpl {
  // In this order: the backend goes before the application.
  TImpl() : App((SetOffscreen(), Argc), Argv), Ui(std::make_unique<qt::TQtInterface>()) {}
  QApplication App;
  TUserInterfaceScope Ui;
};

TOffscreenApplication::TOffscreenApplication() : FImpl(std::make_unique<TImpl>()) {}

TOffscreenApplication::~TOffscreenApplication() = default;

void TOffscreenApplication::ProcessEvents() {
  QApplication::processEvents();
}

}  // namespace korvane::designer
