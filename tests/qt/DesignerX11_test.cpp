// The designer on a real X display (started by run-on-xvfb.sh), driven by
// real input through the X server: the Edit menu's shortcuts and the
// system clipboard, shared with another program, as a person uses them.
// Without a display the tests are skipped.
#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <fstream>
#include <memory>

#include "host/designer/DesignerWindow.h"
#include "platform/data/DBAliases.h"
#include "platform/qt/QtInterface.h"

using korvane::designer::TDesignerSession;
using korvane::designer::TDesignerWindow;
using korvane::designer::TModuleView;

namespace {

// Runs xdotool with the arguments; false when it fails.
bool XDo(const QStringList& Arguments) {
  QProcess p;
  p.start("xdotool", Arguments);
  return p.waitForFinished(5000) && p.exitCode() == 0;
}

}  // namespace

class DesignerX11 : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<korvane::TUserInterfaceScope> FScope;
  std::unique_ptr<QTemporaryDir> FDir;
  std::unique_ptr<TDesignerSession> FSession;
  std::unique_ptr<TDesignerWindow> FWindow;

  TModuleView& View() { return *FWindow->CurrentView(); }
  TComponent* Find(const char* Name) { return View().Module().Root->FindComponent(Name); }
  // A real click on a component's picture, through the X server.
  void ClickOn(const char* Name) {
    const QPoint at = View().mapToGlobal(View().ItemRect(Find(Name)).center() - QPoint(0, 8));
    QVERIFY(XDo(
        {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
    QTRY_VERIFY(View().Selection() == std::vector<TComponent*>{Find(Name)});
  }
  void Keys(const QString& Keys) {
    QVERIFY(XDo({"key", "--clearmodifiers", Keys}));
    QTest::qWait(100);
  }

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != "xcb")
      QSKIP("needs a real X display (run-on-xvfb.sh)");
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
      QSKIP("needs xdotool");
    FScope = std::make_unique<korvane::TUserInterfaceScope>(
        std::make_unique<korvane::qt::TQtInterface>());
  }
  void cleanupTestCase() { FScope.reset(); }

  void init() {
    FDir = std::make_unique<QTemporaryDir>();
    const std::string form = FDir->filePath("Orders.dfm").toStdString();
    QVERIFY(QFile::copy(KORVANE_SOURCE_DIR "/examples/Orders.dfm", QString::fromStdString(form)));
    QFile::setPermissions(QString::fromStdString(form),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    FSession = std::make_unique<TDesignerSession>(KORVANE_PACKAGE_MODULE);
    FSession->Load({form});
    FWindow = std::make_unique<TDesignerWindow>(*FSession);
    FWindow->move(0, 0);
    FWindow->show();
    FWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    QVERIFY(XDo({"windowfocus", "--sync", QString::number(FWindow->winId())}));
    QTRY_VERIFY(FWindow->isActiveWindow());
  }
  void cleanup() {
    FWindow.reset();
    FSession.reset();
    FDir.reset();
  }

  // Delete, Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y as typed.
  void shortcutsUndoAndRedo() {
    ClickOn("tblVendors");
    Keys("Delete");
    QTRY_VERIFY(!Find("tblVendors"));
    Keys("ctrl+z");
    QTRY_VERIFY(Find("tblVendors"));
    Keys("ctrl+shift+z");
    QTRY_VERIFY(!Find("tblVendors"));
    Keys("ctrl+z");
    QTRY_VERIFY(Find("tblVendors"));
    Keys("ctrl+y");
    QTRY_VERIFY(!Find("tblVendors"));
  }

  // Ctrl+C puts the text form on the system clipboard and Ctrl+V pastes
  // it; text that another program put there pastes too.
  void clipboardWithAnotherProgram() {
    ClickOn("tblCustomer");
    Keys("ctrl+c");
    QTRY_VERIFY(QApplication::clipboard()->text().startsWith("object tblCustomer: TTable"));
    Keys("ctrl+v");
    QTRY_VERIFY(Find("tblCustomer1"));

    // Another X client owns the clipboard: this program run as one.
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(),
                {"--own-clipboard",
                 "object tblNotes: TTable\n  TableName = 'notes'\n"
                 "  Left = 300\n  Top = 200\nend\n"});
    QVERIFY(other.waitForReadyRead(10000));  // it says when it owns it
    ClickOn("tblOrders");
    Keys("ctrl+v");
    QTRY_VERIFY(Find("tblNotes"));
    QCOMPARE(Find("tblNotes")->DesignLeft(), 300);
    other.kill();
    other.waitForFinished();
  }
};

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--own-clipboard") {
    QApplication app(argc, argv);
    QApplication::clipboard()->setText(QString::fromUtf8(argv[2]));
    QTimer::singleShot(0, [] { std::printf("owned\n"), std::fflush(stdout); });
    QTimer::singleShot(20000, &app, &QApplication::quit);
    return QApplication::exec();
  }
  QApplication app(argc, argv);
  DesignerX11 test;
  return QTest::qExec(&test, argc, argv);
}

#include "DesignerX11_test.moc"
