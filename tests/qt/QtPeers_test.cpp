// The Qt peers: which peer a control gets (its class's, or its nearest
// registered ancestor's, whatever the order of the registrations), and that
// a failure in a peer or in a gesture reaches the backend's failure report
// instead of vanishing or escaping into Qt's event loop.
#include "platform/qt/QtPeers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/controls/Buttons.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/FileCtrl.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ListBox.h"
#include "platform/controls/StdCtrls.h"
#include "platform/qt/QtInterface.h"

using korvane::qt::TPeerFactory;
using korvane::qt::TPeerRegistry;
using korvane::qt::TQtPeer;
using korvane::qt::WidgetOf;

namespace {

// Subclasses as a package would declare them.
class TMyButton : public TButton {
  KORVANE_CLASS(TMyButton, TButton)
 public:
  using TButton::TButton;
};

class TMyListBox : public TListBox {
  KORVANE_CLASS(TMyListBox, TListBox)
 public:
  using TListBox::TListBox;
};

class TMyListBoxChild : public TMyListBox {
  KORVANE_CLASS(TMyListBoxChild, TMyListBox)
 public:
  using TMyListBox::TMyListBox;
};

// A peer of the tests' own, told apart by its widget's name.
class TTestPeer : public TQtPeer {
 public:
  TTestPeer(TControl& Control, QWidget* Parent) : TQtPeer(Control, new QWidget(Parent)) {
    Widget()->setObjectName("test peer");
  }
};

// A control whose peer fails to show it while RaiseOnShow is set.
class TFailingControl : public TGraphicControl {
  KORVANE_CLASS(TFailingControl, TGraphicControl)
 public:
  using TGraphicControl::TGraphicControl;
  std::function<void()> RaiseOnShow;
};

class TFailingPeer : public TQtPeer {
 public:
  TFailingPeer(TFailingControl& Control, QWidget* Parent) : TQtPeer(Control, new QWidget(Parent)) {}

 protected:
  void SyncLook() override {
    if (auto& raise = static_cast<TFailingControl&>(Control()).RaiseOnShow)
      raise();
  }
};

// The Qt backend with the exception displays recorded rather than shown.
class TRecordingQt : public korvane::qt::TQtInterface {
 public:
  void ShowException(const Exception& E) override { Shown.push_back(E.Message()); }
  std::vector<std::string> Shown;
};

// Distinct factories for the registry's own tests; they make nothing.
template <int N>
std::unique_ptr<TQtPeer> Factory(TControl&, QWidget*) {
  return nullptr;
}

// What a failing handler raises, by the name of its kind.
void Raise(const QString& Kind) {
  if (Kind == "Exception")
    throw EListError("List index out of bounds (7)");
  if (Kind == "std::exception")
    throw std::runtime_error("the model and its rows disagree");
  throw 42;
}

// What comes out of ShowModal, as the kind's name and the message.
QString Caught(const std::function<void()>& Work) {
  try {
    Work();
  } catch (const Exception& E) {
    return "Exception: " + QString::fromStdString(E.Message());
  } catch (const std::exception& E) {
    return QString("std::exception: ") + E.what();
  } catch (int) {
    return "unknown";
  }
  return "nothing";
}

}  // namespace

class QtPeers : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<korvane::TUserInterfaceScope> FScope;
  TRecordingQt* FUi = nullptr;
  std::unique_ptr<TForm> FForm;

  template <typename T>
  T* Add(TWinControl* Parent = nullptr) {
    auto* c = new T(FForm.get());
    c->SetBounds(0, 0, 60, 20);
    c->SetParent(Parent ? Parent : FForm.get());
    return c;
  }

 private slots:
  void initTestCase() {
    korvane::qt::RegisterPeer<TMyListBox, TTestPeer>(korvane::qt::PeerRegistry());
    korvane::qt::RegisterPeer<TFailingControl, TFailingPeer>(korvane::qt::PeerRegistry());
  }

  void init() {
    auto ui = std::make_unique<TRecordingQt>();
    FUi = ui.get();
    FUi->SetNativeDrag(false);
    FScope = std::make_unique<korvane::TUserInterfaceScope>(std::move(ui));
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetClientWidth(300);
    FForm->SetClientHeight(200);
  }

  void cleanup() {
    FForm.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FScope.reset();
  }

  // The same registrations in every order give the same answers.
  void registryTakesTheNearestRegisteredAncestorWhateverTheOrder() {
    const std::pair<TClass, TPeerFactory> registrations[] = {
        {TWinControl::StaticClass(), &Factory<1>},
        {TCustomListBox::StaticClass(), &Factory<2>},
        {TListBox::StaticClass(), &Factory<3>},
        {TCustomForm::StaticClass(), &Factory<4>},
    };
    const std::pair<TClass, TPeerFactory> expected[] = {
        {TListBox::StaticClass(), &Factory<3>},
        {TMyListBoxChild::StaticClass(), &Factory<3>},
        {TCustomListBox::StaticClass(), &Factory<2>},
        {TDirectoryListBox::StaticClass(), &Factory<2>},
        {TForm::StaticClass(), &Factory<4>},
        {TPanel::StaticClass(), &Factory<1>},
        {TWinControl::StaticClass(), &Factory<1>},
        {TLabel::StaticClass(), nullptr},  // no windowed control
        {TControl::StaticClass(), nullptr},
    };
    std::array<int, 4> order{0, 1, 2, 3};
    int orders = 0;
    do {
      TPeerRegistry registry;
      for (const int i : order)
        registry.Add(registrations[i].first, registrations[i].second);
      for (const auto& [cls, factory] : expected)
        QVERIFY2(registry.Find(cls) == factory, cls->Name);
      ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    QCOMPARE(orders, 24);
  }

  void registryTakesTheLatestOfOneClassAndRefusesWhatIsNoControl() {
    TPeerRegistry registry;
    registry.Add(TCustomListBox::StaticClass(), &Factory<1>);
    registry.Add(TWinControl::StaticClass(), &Factory<2>);
    registry.Add(TCustomListBox::StaticClass(), &Factory<3>);
    QVERIFY(registry.Find(TListBox::StaticClass()) == &Factory<3>);
    QVERIFY_THROWS_EXCEPTION(EInvalidOperation, registry.Add(TForm::StaticClass(), nullptr));
    QVERIFY_THROWS_EXCEPTION(EInvalidOperation,
                             registry.Add(TDataModule::StaticClass(), &Factory<4>));
    QVERIFY_THROWS_EXCEPTION(EInvalidOperation, registry.Add(nullptr, &Factory<4>));
  }

  // Through the backend: each control shows as its class's peer or as its
  // nearest ancestor's, subclasses of a package's included.
  void controlsGetThePeerOfTheirNearestRegisteredAncestor() {
    auto* pages = Add<TPageControl>();
    auto* inner = Add<TForm>();
    const struct {
      TControl* control;
      const char* widget;  // the Qt class, or the test peer's name
    } cases[] = {
        {Add<TListBox>(), "QListView"},
        {Add<TDirectoryListBox>(), "QListView"},
        {Add<TMyListBox>(), "test peer"},
        {Add<TMyListBoxChild>(), "test peer"},
        {Add<TButton>(), "QPushButton"},
        {Add<TMyButton>(), "QPushButton"},
        {Add<TCheckBox>(), "QCheckBox"},
        {Add<TSpeedButton>(), "QToolButton"},
        {Add<TDriveComboBox>(), "QComboBox"},
        {Add<TPanel>(), "QWidget"},
        {pages, "QWidget"},
        {Add<TWinControl>(), "QWidget"},
        {inner, "QWidget"},  // a form inside another shows as a plain widget
    };
    FUi->Attach(*FForm);
    QVERIFY(WidgetOf(FForm.get())->isWindow());
    for (const auto& c : cases) {
      QWidget* w = WidgetOf(c.control);
      QVERIFY2(w, c.control->ClassName());
      const bool matches =
          w->objectName() == c.widget || (w->objectName().isEmpty() && w->inherits(c.widget) &&
                                          (std::string(c.widget) != "QWidget" ||
                                           std::string(w->metaObject()->className()) == "QWidget"));
      QVERIFY2(matches, (std::string(c.control->ClassName()) + " shows as " +
                         w->metaObject()->className() + " " + w->objectName().toStdString())
                            .c_str());
    }
    QVERIFY(WidgetOf(pages)->findChild<QTabBar*>());
    QVERIFY(!WidgetOf(inner)->isWindow());
  }

  // A failure outside a modal loop is shown, with the text of its kind;
  // the setter or the gesture that ran into it is done.
  void aFailureOutsideAModalLoopIsShown_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");
    for (const char* where : {"showing a change", "a gesture"}) {
      const std::string w = where;
      QTest::newRow((w + ", Exception").c_str()) << where << "Exception"
                                                 << "List index out of bounds (7)";
      QTest::newRow((w + ", std::exception").c_str()) << where << "std::exception"
                                                      << "the model and its rows disagree";
      QTest::newRow((w + ", unknown").c_str()) << where << "unknown"
                                               << "Unknown failure";
    }
  }
  void aFailureOutsideAModalLoopIsShown() {
    QFETCH(QString, where);
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    auto* failing = Add<TFailingControl>();
    auto* button = Add<TButton>();
    FUi->Attach(*FForm);
    if (where == "a gesture") {
      button->OnClick = TNotifyEvent([kind](TObject*) { Raise(kind); });
      QTest::mouseClick(WidgetOf(button), Qt::LeftButton, {}, QPoint(5, 5));
    } else {
      failing->RaiseOnShow = [kind] { Raise(kind); };
      failing->SetCaption("shown");
      QCOMPARE(failing->Caption(), "shown");
    }
    QCOMPARE(FUi->Shown.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(FUi->Shown[0]), shown);
  }

  // In a modal loop (a real one, or one run by script as the tests do) the
  // failure ends it and comes out of ShowModal as it was raised.
  void aFailureInAModalLoopComesOutOfShowModal_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("raised");
    for (const char* where : {"showing a change", "a gesture"}) {
      for (const bool scripted : {false, true}) {
        const std::string row = std::string(where) + (scripted ? ", script" : ", event loop");
        QTest::newRow((row + ", Exception").c_str()) << where << scripted << "Exception"
                                                     << "Exception: List index out of bounds (7)";
        QTest::newRow((row + ", std::exception").c_str())
            << where << scripted << "std::exception"
            << "std::exception: the model and its rows disagree";
        QTest::newRow((row + ", unknown").c_str()) << where << scripted << "unknown"
                                                   << "unknown";
      }
    }
  }
  void aFailureInAModalLoopComesOutOfShowModal() {
    QFETCH(QString, where);
    QFETCH(bool, scripted);
    QFETCH(QString, kind);
    QFETCH(QString, raised);
    auto* failing = Add<TFailingControl>();
    auto* button = Add<TButton>();
    button->OnClick = TNotifyEvent([kind](TObject*) { Raise(kind); });
    TForm* form = FForm.get();
    // What the person does; then the form closes, so that a failure that
    // went missing shows as a normal return rather than as a hang.
    const auto act = [=] {
      if (where == "a gesture") {
        QTest::mouseClick(WidgetOf(button), Qt::LeftButton, {}, QPoint(5, 5));
      } else {
        failing->RaiseOnShow = [kind] { Raise(kind); };
        failing->SetCaption("shown");
      }
      form->SetModalResult(mrCancel);
    };
    QTimer timer;
    if (scripted) {
      korvane::UserInterface().PushModalScript([act](TCustomForm&) { act(); });
    } else {
      timer.setSingleShot(true);
      QObject::connect(&timer, &QTimer::timeout, act);
      timer.start(0);
    }
    QCOMPARE(Caught([&] { form->ShowModal(); }), raised);
    QVERIFY(FUi->Shown.empty());
    // The next modal loop starts clean.
    failing->RaiseOnShow = nullptr;
    korvane::UserInterface().PushModalScript([](TCustomForm& f) { f.SetModalResult(mrOk); });
    QCOMPARE(form->ShowModal(), mrOk);
  }
};

QTEST_MAIN(QtPeers)
#include "QtPeers_test.moc"
