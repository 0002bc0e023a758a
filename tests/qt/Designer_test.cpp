// The designer window over the built package, driven through real Qt events
// off screen: the opener's verb runs the Tables To Open dialog, whose commit
// marks the module and is saved; Delete of a data set drops its opener
// entry; Test open reports without marking; closing asks for a modified
// module; and every picture of --screenshot renders.
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <fstream>
#include <memory>
#include <sstream>

#include "host/designer/DesignerWindow.h"
#include "host/designer/Screenshot.h"
#include "platform/controls/ListBox.h"
#include "platform/core/Files.h"
#include "platform/core/Resources.h"
#include "platform/data/DBAliases.h"
#include "platform/data/DBTables.h"
#include "platform/qt/QtInterface.h"
#include "tests/qt/DesignerFixture.h"

using korvane::designer::TDesignerSession;
using korvane::designer::TDesignerWindow;
using korvane::designer::TModuleView;
using korvane::designer::test::Click;
using korvane::designer::test::ClickRow;
using korvane::designer::test::Next;
using korvane::designer::test::RowOf;
using korvane::designer::test::TDesignerFixture;
using korvane::qt::InputWidgetOf;
using korvane::qt::WidgetOf;

namespace {

// The data sets a form file's opener lists, in order: its TableToOpen lines.
QStringList StoredTables(const std::string& Path) {
  QStringList names;
  std::istringstream in(korvane::ReadWholeFile(Path));
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find("TableToOpen = ");
    if (at != std::string::npos)
      names << QString::fromStdString(line.substr(at + 14));
  }
  return names;
}

// Picks the entry of the popup menu that the next context menu opens; the
// entries seen are left in Seen.
void PickPopupEntryLater(const QString& Text, QStringList& Seen) {
  QTimer::singleShot(0, [Text, &Seen] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    for (QAction* action : menu->actions())
      Seen << action->text();
    for (QAction* action : menu->actions()) {
      if (action->text() == Text) {
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
    }
    menu->close();
  });
}

}  // namespace

class Designer : public QObject, TDesignerFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { StartInterface(); }
  void cleanupTestCase() { FScope.reset(); }

  void init() {
    CopyExample();
    Open({FForm});
  }
  void cleanup() { CloseAll(); }

  void showsThePackagesPageAndThePlatformsDataAccessPage() {
    QStringList pages;
    for (const korvane::TPalettePage& page : FSession->PalettePages())
      pages << QString::fromStdString(page.Name);
    QCOMPARE(pages, QStringList({"VYX - Data", "Data Access"}));
    // Every non-visual component is shown, at its designer position.
    QCOMPARE(View().ItemCount(), 8);
    QCOMPARE(View().ComponentAt(Centre("tblOrders")), Find("tblOrders"));
    // The picture's corner is the component's designer position.
    QCOMPARE(View().ComponentAt(QPoint(264, 72)), Find("tblOrders"));
    QVERIFY(!View().ComponentAt(QPoint(263, 72)));
    QVERIFY(FWindow->findChild<QToolButton*>("TVYXKorvane"));
  }

  // Several files open together, one tab each; a reference into another
  // module resolves, one that names nothing keeps its stored name.
  void opensSeveralFilesWithReferencesAcross() {
    FWindow.reset();
    FSession.reset();
    FSession = std::make_unique<TDesignerSession>(KORVANE_PACKAGE_MODULE);
    FSession->Load({KORVANE_SOURCE_DIR "/tests/fixtures/open/Main.dfm",
                    KORVANE_SOURCE_DIR "/tests/fixtures/open/Shop.dfm"});
    FWindow = std::make_unique<TDesignerWindow>(*FSession);
    QCOMPARE(FWindow->Views().size(), std::size_t{2});
    TComponent* opener = FWindow->Views()[0]->Module().Root->FindComponent("Opener");
    const auto entries = korvane::designer::OpenerEntries(opener);
    QCOMPARE(entries.size(), std::size_t{6});
    QCOMPARE(entries[1].DataSet->Owner()->Name(), std::string("ShopData"));
    QVERIFY(!entries[2].DataSet);
    QCOMPARE(entries[2].StoredName, std::string("Table9"));
  }

  // A form shows its controls as the form does; a control is picked, shown
  // in the properties panel and dragged like a component.
  void formControlsArePickedAndMoved() {
    FWindow.reset();
    FSession.reset();
    const std::string form = FDir->filePath("Main.dfm").toStdString();
    std::ofstream(form)
        << "object frmMain: TfrmMain\n  Caption = 'Main'\n  ClientHeight = 200\n"
           "  ClientWidth = 300\n  object Button1: TButton\n    Left = 100\n"
           "    Top = 40\n    Width = 75\n    Height = 25\n    Caption = 'Go'\n"
           "  end\n  object Table1: TTable\n    Left = 20\n    Top = 120\n  end\nend\n";
    FSession = std::make_unique<TDesignerSession>(KORVANE_PACKAGE_MODULE);
    FSession->Load({form});
    FWindow = std::make_unique<TDesignerWindow>(*FSession);
    FWindow->ShowNow();
    auto* button = dynamic_cast<TControl*>(Find("Button1"));
    QCOMPARE(View().ItemRect(button), QRect(100, 40, 75, 25));
    QTest::mousePress(&View(), Qt::LeftButton, {}, QPoint(110, 50));
    QCOMPARE(View().Selection(), std::vector<TComponent*>{button});
    QVERIFY(FWindow->PropertiesPanel().FindRow("Caption"));
    QTest::mouseMove(&View(), QPoint(130, 60));
    QTest::mouseMove(&View(), QPoint(150, 70));
    QTest::mouseRelease(&View(), Qt::LeftButton, {}, QPoint(150, 70));
    QCOMPARE(button->Left(), 140);
    QCOMPARE(button->Top(), 60);
    QApplication::processEvents();
    QCOMPARE(View().ItemRect(button), QRect(140, 60, 75, 25));
    QCOMPARE(View().ComponentAt(QPoint(22, 122)), Find("Table1"));
    QVERIFY(FWindow->Save(View()));
    QVERIFY(korvane::ReadWholeFile(form).find("Left = 140") != std::string::npos);
  }

  // The verb from the opener's context menu, the dialog driven by Qt
  // events: tblItems moved up one place, OK; the saved file holds the new
  // order.
  void verbReordersAndSaveWritesTheNewTables() {
    Next([](TCustomForm& D) {
      auto* toOpen = dynamic_cast<TListBox*>(D.FindComponent("lstTablesToOpen"));
      ClickRow(toOpen, RowOf(toOpen, "tblItems"));
      Click(D.FindComponent("btnUp"));
      Click(D.FindComponent("btnOK"));
    });
    QStringList entries;
    PickPopupEntryLater("&Tables Editor...", entries);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, Centre("VYXKorvane1"),
                           View().mapToGlobal(Centre("VYXKorvane1")));
    QApplication::sendEvent(&View(), &menu);
    QCOMPARE(entries, QStringList({"&Tables Editor...", "", "Test &open", "&Delete"}));
    QCOMPARE(korvane::UserInterface().PendingModalScripts(), std::size_t{0});
    QApplication::processEvents();
    QVERIFY(FWindow->windowTitle().contains("Orders.dfm*"));
    QVERIFY(View().Designer().IsModified());
    QVERIFY(FWindow->Save(View()));
    QVERIFY(!FWindow->windowTitle().contains('*'));
    QCOMPARE(StoredTables(FForm), QStringList({"tblCustomer", "tblParts", "tblVendors", "tblItems",
                                               "tblOrders", "qryBigOrders"}));
    QVERIFY(FErrors.empty());
  }

  // A double-click runs the default action; Cancel changes nothing.
  void doubleClickRunsTheDefaultAction() {
    bool shown = false;
    Next([&](TCustomForm& D) {
      shown = D.FindComponent("lstTablesToOpen") != nullptr;
      Click(D.FindComponent("btnCancel"));
    });
    QTest::mouseDClick(&View(), Qt::LeftButton, {}, Centre("VYXKorvane1"));
    QVERIFY(shown);
    QCOMPARE(korvane::UserInterface().PendingModalScripts(), std::size_t{0});
    QVERIFY(!View().Designer().IsModified());
  }

  void deleteDropsTheOpenersEntry() {
    QTest::mouseClick(&View(), Qt::LeftButton, {}, Centre("tblParts"));
    QCOMPARE(View().Selection(), std::vector<TComponent*>{Find("tblParts")});
    QTest::keyClick(&View(), Qt::Key_Delete);
    QVERIFY(!Find("tblParts"));
    QCOMPARE(Entries(),
             QStringList({"tblCustomer", "tblVendors", "tblOrders", "tblItems", "qryBigOrders"}));
    QCOMPARE(View().ItemCount(), 7);
    QVERIFY(View().Designer().IsModified());
    QVERIFY(FWindow->Save(View()));
    QVERIFY(korvane::ReadWholeFile(FForm).find("tblParts") == std::string::npos);
  }

  // Dragging a component moves it and marks the module.
  void dragMovesAComponent() {
    TComponent* table = Find("tblVendors");
    const QPoint from = Centre("tblVendors");
    QTest::mousePress(&View(), Qt::LeftButton, {}, from);
    QTest::mouseMove(&View(), from + QPoint(20, 10));
    QTest::mouseMove(&View(), from + QPoint(40, 30));
    QTest::mouseRelease(&View(), Qt::LeftButton, {}, from + QPoint(40, 30));
    QCOMPARE(table->DesignLeft(), 184 + 40);
    QCOMPARE(table->DesignTop(), 72 + 30);
    QVERIFY(View().Designer().IsModified());
  }

  // The properties panel: a typed value goes through the property editor (a bad
  // one is refused, naming the value), the ellipsis of Tables runs the
  // dialog, and events show by handler name.
  void propertiesPanelEditsThroughThePropertyEditors() {
    FWindow->SelectComponent(Find("tblCustomer"));
    korvane::designer::TPropertiesPanel& panel = FWindow->PropertiesPanel();
    QTreeWidgetItem* tag = panel.FindRow("Tag");
    QVERIFY(tag);
    QVERIFY(!panel.SetValue(*panel.EditorOf(tag), "many"));
    QCOMPARE(FErrors.size(), std::size_t{1});
    QVERIFY(QString::fromStdString(FErrors[0]).contains("many"));
    QVERIFY(!View().Designer().IsModified());
    QVERIFY(panel.SetValue(*panel.EditorOf(tag), "7"));
    QCOMPARE(Find("tblCustomer")->Tag(), 7);
    QVERIFY(View().Designer().IsModified());
    QVERIFY(panel.FindRow("BeforeOpen", true));

    FWindow->SelectComponent(Opener());
    QTreeWidgetItem* tables = panel.FindRow("Tables");
    QVERIFY(tables);
    auto* ellipsis = qobject_cast<QToolButton*>(panel.Properties()->itemWidget(tables, 2));
    QVERIFY(ellipsis);
    // OK commits and marks the module; the refresh that asks for waits
    // until the editor that runs the dialog has returned, even when the
    // dialog's loop handles events meanwhile.
    bool shown = false, kept = false;
    Next([&](TCustomForm& D) {
      shown = true;
      Click(D.FindComponent("btnOK"));
      QApplication::processEvents();
      kept = panel.FindRow("Tables") == tables;
    });
    QTest::mouseClick(ellipsis, Qt::LeftButton);
    QVERIFY(shown);
    QVERIFY(kept);
    QVERIFY(View().Designer().IsModified());
    QApplication::processEvents();
    QVERIFY(panel.FindRow("Tables"));
  }

  void paletteAddsAComponentWhereClicked() {
    FWindow->Arm(TTable::StaticClass());
    QTest::mouseClick(&View(), Qt::LeftButton, {}, QPoint(300, 250));
    TComponent* added = Find("Table1");
    QVERIFY(added);
    QCOMPARE(View().Selection(), std::vector<TComponent*>{added});
    QCOMPARE(View().ComponentAt(QPoint(300, 250)), added);
    QVERIFY(!FWindow->ArmedClass());
    QVERIFY(View().Designer().IsModified());
  }

  // Test open: the same report as korvane open (the example's vendors table
  // fails on purpose, with the opener's message), the data sets closed
  // again, the module not marked.
  void testOpenReportsWithoutMarking() {
    FWindow->SelectComponent(Opener());
    korvane::designer::TTestOpenResult shown;
    FWindow->ShowReport = [&](const korvane::designer::TTestOpenResult& R) { shown = R; };
    FWindow->TestOpen();
    QVERIFY2(shown.Report.find("OrdersData.VYXKorvane1 (" + FForm +
                               "): 6 data sets: 5 open, 1 failed") == 0,
             shown.Report.c_str());
    QVERIFY(shown.Report.find("tblVendors    TTable  OrdersDB  failed") != std::string::npos);
    QVERIFY2(shown.Messages.find("Can't open Table - vendors") != std::string::npos,
             shown.Messages.c_str());
    QVERIFY(shown.Faulty);
    for (const char* name : {"tblCustomer", "tblItems", "qryBigOrders"})
      QVERIFY(!dynamic_cast<TDataSet*>(Find(name))->Active());
    QVERIFY(!View().Designer().IsModified());
    QVERIFY(!FWindow->windowTitle().contains('*'));
  }

  // A data set that the file stores as open keeps that for saving.
  void testOpenKeepsAStoredOpenState() {
    FWindow.reset();
    FSession.reset();
    std::string text = korvane::ReadWholeFile(FForm);
    const std::string header = "object tblCustomer: TTable\n";
    text.insert(text.find(header) + header.size(), "    Active = True\n");
    std::ofstream(FForm, std::ios::binary | std::ios::trunc) << text;
    FSession = std::make_unique<TDesignerSession>(KORVANE_PACKAGE_MODULE);
    FSession->Load({FForm});
    FWindow = std::make_unique<TDesignerWindow>(*FSession);
    FWindow->ShowReport = [](const korvane::designer::TTestOpenResult&) {};
    FWindow->SelectComponent(Opener());
    FWindow->TestOpen();
    auto* customer = dynamic_cast<TDataSet*>(Find("tblCustomer"));
    QVERIFY(!customer->Active());
    QVERIFY(customer->StoredActive());
    QVERIFY(!View().Designer().IsModified());
  }

  void closingAsksForAModifiedModule() {
    QVERIFY(FWindow->close());  // nothing changed: no question
    FWindow->show();
    FWindow->SelectComponent(Find("tblItems"));
    FWindow->DeleteSelection();
    int asked = 0;
    FWindow->AskToSave = [&](TModuleView&) {
      ++asked;
      return asked == 1 ? QMessageBox::Cancel : QMessageBox::Discard;
    };
    QVERIFY(!FWindow->close());
    QVERIFY(FWindow->isVisible());
    QVERIFY(FWindow->close());
    QCOMPARE(asked, 2);
    QVERIFY(korvane::ReadWholeFile(FForm).find("tblItems") != std::string::npos);  // discarded
  }

  void saveAsBinaryReadsBack() {
    const std::string binary = FDir->filePath("Orders.bin.dfm").toStdString();
    FWindow->SelectComponent(Find("tblOrders"));
    FWindow->DeleteSelection();
    QVERIFY(FWindow->SaveAs(View(), binary, korvane::TFormFormat::Binary));
    QCOMPARE(View().Module().FileName, binary);
    QCOMPARE(korvane::ReadWholeFile(binary).substr(0, 4), std::string("TPF0"));
    FWindow.reset();
    FSession.reset();
    FSession = std::make_unique<TDesignerSession>(KORVANE_PACKAGE_MODULE);
    FSession->Load({binary});
    const auto& module = *FSession->Modules().Modules().front();
    QCOMPARE(module.Format, korvane::TFormFormat::Binary);
    QCOMPARE(korvane::designer::OpenerEntries(module.Root->FindComponent("VYXKorvane1")).size(),
             std::size_t{5});
  }

  // Closing frees the widgets of the window with it (ASan checks that
  // nothing is freed twice), and the components with the session, before
  // the package goes.
  void closingFreesEverythingOnce() {
    QPointer<QWidget> view = &View();
    QPointer<QWidget> panel = &FWindow->PropertiesPanel();
    FWindow->SelectComponent(Opener());
    FWindow.reset();
    QVERIFY(view.isNull());
    QVERIFY(panel.isNull());
    // The package is finalized and released: its classes, palette pages
    // and resources are gone, and the platform's page with them.
    FSession.reset();
    QVERIFY(!korvane::GetClass("TVYXKorvane"));
    QVERIFY(korvane::DesignRegistry().PalettePages().empty());
    QVERIFY(!korvane::FindResource(korvane::rtBitmap, "TVYXKORVANE"));
  }

  // The program's refusals: the exit status and a message naming the file,
  // the line and the value.
  void programRefusesBadInput() {
    const QString bad = FDir->filePath("Bad.dfm"), empty = FDir->filePath("Empty.dfm");
    std::ofstream(bad.toStdString()) << "object X: TDataModule\n  Left abc\nend\n";
    std::ofstream(empty.toStdString()) << "object X: TDataModule\nend\n";
    const QString shot = FDir->filePath("x.png");
    struct TCase {
      QStringList Arguments;
      int Status;
      QString Message;
    };
    const TCase cases[] = {
        {{"--screenshot", shot, bad}, 2, bad + ":2:8: expected '=' after the property name"},
        {{"--package", "NoSuchPackage", "--screenshot", shot, empty},
         2,
         "No package NoSuchPackage"},
        {{"--dialog", "tables", empty}, 2, "--dialog requires --screenshot"},
        {{"--screenshot", shot, "--dialog", "tables", empty}, 1, empty + " holds no TVYXKorvane"},
        {{"--screenshot", shot, "--dialog", "grid", empty}, 2, "grid"},
        {{"--screenshot", shot, "--dialog", "tables"}, 2, "--dialog requires FORM"},
    };
    for (const TCase& c : cases) {
      QProcess program;
      program.start(KORVANE_DESIGNER_EXE, c.Arguments);
      QVERIFY(program.waitForFinished(30000));
      const QString output = program.readAllStandardError() + program.readAllStandardOutput();
      QVERIFY2(program.exitCode() == c.Status && output.contains(c.Message),
               qPrintable(c.Arguments.join(' ') + ": " + QString::number(program.exitCode()) +
                          ": " + output));
    }
    QVERIFY(!QFile::exists(shot));
  }

  // A dialog whose form resource does not read never shows: the picture
  // fails with the reader's message, and none is written.
  void screenshotOfADialogThatCannotShowFails() {
    const std::string module = korvane::ReadWholeFile(KORVANE_PACKAGE_MODULE);
    const auto broken = [&](const std::string& FormClass) {
      std::string copy = module;
      const std::string stream = "TPF0" + std::string(1, char(FormClass.size())) + FormClass;
      for (std::size_t at = copy.find(stream); at != std::string::npos;
           at = copy.find(stream, at + 1))
        copy[at + 3] = 'X';
      QVERIFY(copy != module);
      const std::string name =
          FDir->filePath(QString::fromStdString(FormClass + ".so")).toStdString();
      std::ofstream(name, std::ios::binary) << copy;
    };
    broken("TfrmTablesToOpen");
    broken("TfrmFindDatabase");
    const QString shot = FDir->filePath("dialog.png");
    struct TCase {
      const char* Package;
      const char* Dialog;
      const char* Message;
    };
    const TCase cases[] = {
        {"TfrmTablesToOpen.so", "tables", "the form resource TFRMTABLESTOOPEN:1:1: "},
        {"TfrmTablesToOpen.so", "find", "the form resource TFRMTABLESTOOPEN:1:1: "},
        {"TfrmFindDatabase.so", "find", "the form resource TFRMFINDDATABASE:1:1: "},
    };
    for (const TCase& c : cases) {
      QProcess program;
      program.start(KORVANE_DESIGNER_EXE,
                    {"--package", FDir->filePath(c.Package), "--screenshot", shot, "--dialog",
                     c.Dialog, QString::fromStdString(FForm)});
      QVERIFY(program.waitForFinished(30000));
      const QString errors = program.readAllStandardError();
      QVERIFY2(program.exitCode() == 1 && errors.count(c.Message) == 1,
               qPrintable(QString(c.Package) + " " + c.Dialog + ": " +
                          QString::number(program.exitCode()) + ": " + errors));
      QVERIFY(!QFile::exists(shot));
    }
  }

  // With no form file the window starts empty; its picture shows that.
  void startsWithoutAFormFile() {
    const QString shot = FDir->filePath("empty.png");
    QProcess program;
    program.start(KORVANE_DESIGNER_EXE, {"--screenshot", shot});
    QVERIFY(program.waitForFinished(30000));
    QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
    const QImage image(shot);
    QVERIFY(image.width() > 300 && image.height() > 200);
  }

  void screenshotsRenderTheWindowAndBothDialogs() {
    using korvane::designer::TScreenshotOf;
    const std::pair<TScreenshotOf, const char*> shots[] = {
        {TScreenshotOf::Window, "designer.png"},
        {TScreenshotOf::TablesDialog, "tables.png"},
        {TScreenshotOf::FindDialog, "find.png"}};
    for (const auto& [what, name] : shots) {
      const QString file = FDir->filePath(name);
      korvane::designer::SaveScreenshot(*FWindow, what, file.toStdString());
      const QImage image(file);
      QVERIFY2(image.width() > 300 && image.height() > 200, name);
    }
    QVERIFY(!View().Designer().IsModified());
    QVERIFY_THROWS_EXCEPTION(
        EInvalidOperation,
        korvane::designer::SaveScreenshot(*FWindow, TScreenshotOf::Window, "/no/such/dir/x.png"));
  }
};

QTEST_MAIN(Designer)
#include "Designer_test.moc"
