// What the designer's off-screen tests share: a writable copy of the
// example module (with an alias file for its database) opened in a
// designer window over the built package, and the gestures and lookups
// the tests make on it.
#pragma once

#include <QApplication>
#include <QFile>
#include <QPoint>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/designer/DesignerWindow.h"
#include "platform/controls/ListBox.h"
#include "platform/core/Files.h"
#include "platform/data/DBAliases.h"
#include "platform/data/DBTables.h"
#include "platform/qt/QtInterface.h"

namespace korvane::designer::test {

inline void ClickRow(TListBox* List, int Row) {
  QTest::mouseClick(qt::InputWidgetOf(List), Qt::LeftButton, {},
                    QPoint(10, Row * List->ItemHeight() + List->ItemHeight() / 2));
}

inline void Click(TComponent* Control) {
  QTest::mouseClick(qt::WidgetOf(dynamic_cast<TControl*>(Control)), Qt::LeftButton, {},
                    QPoint(5, 5));
}

// The row of List that reads Name, or -1.
inline int RowOf(TListBox* List, const char* Name) {
  for (int i = 0; i < List->Items()->Count(); ++i) {
    if (List->Items()->Strings(i) == Name)
      return i;
  }
  return -1;
}

// Runs Script as what a person does in the next modal form, which it must
// close; a failed check leaves it cancelled.
inline void Next(std::function<void(TCustomForm&)> Script) {
  PushModalScript([Script = std::move(Script)](TCustomForm& Form) {
    Script(Form);
    if (Form.ModalResult() == mrNone)
      Form.SetModalResult(mrCancel);
  });
}

class TDesignerFixture {
 protected:
  std::unique_ptr<TUserInterfaceScope> FScope;
  std::unique_ptr<QTemporaryDir> FDir;
  std::string FForm;
  std::unique_ptr<TDesignerSession> FSession;
  std::unique_ptr<TDesignerWindow> FWindow;
  std::vector<std::string> FErrors;

  TModuleView& View() { return *FWindow->CurrentView(); }
  TComponent* Find(const char* Name) { return View().Module().Root->FindComponent(Name); }
  TComponent* Opener() { return Find("VYXKorvane1"); }
  // The opener's entries as the properties panel's designer sees them.
  QStringList Entries() {
    QStringList names;
    for (const auto& e : OpenerEntries(Opener()))
      names << (e.DataSet ? QString::fromStdString(e.DataSet->Name()) : QString("(none)"));
    return names;
  }
  QPoint Centre(const char* Name) { return View().ItemRect(Find(Name)).center() - QPoint(0, 8); }

  // The Qt user interface, for the whole test case.
  void StartInterface() {
    FScope = std::make_unique<TUserInterfaceScope>(std::make_unique<qt::TQtInterface>());
    qt::QtInterface()->SetNativeDrag(false);
  }
  // A new folder with a writable copy of the example module (FForm) and an
  // alias file for its database; nothing is opened yet.
  void CopyExample() {
    FDir = std::make_unique<QTemporaryDir>();
    FForm = FDir->filePath("Orders.dfm").toStdString();
    QVERIFY(QFile::copy(KORVANE_SOURCE_DIR "/examples/Orders.dfm", QString::fromStdString(FForm)));
    QFile::setPermissions(QString::fromStdString(FForm),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string aliases = FDir->filePath("aliases.ini").toStdString();
    std::ofstream(aliases) << "[Orders]\npath = " KORVANE_EXAMPLE_DATABASE "\n";
    SetAliasFile(aliases);
    FErrors.clear();
  }
  // Files opened in a new session and window, in place of any before.
  void Open(const std::vector<std::string>& Files) {
    FWindow.reset();
    FSession.reset();
    FSession = std::make_unique<TDesignerSession>(KORVANE_PACKAGE_MODULE);
    FSession->Load(Files);
    FWindow = std::make_unique<TDesignerWindow>(*FSession);
    FWindow->ShowError = [this](const std::string& Message) { FErrors.push_back(Message); };
    FWindow->show();
    QApplication::processEvents();
  }
  void CloseAll() {
    FWindow.reset();
    FSession.reset();
    SetAliasFile("");
    FDir.reset();
  }
};

}  // namespace korvane::designer::test
