// The peers of the platform's controls, and the table that gives each
// control class its peer. The peer base is in QtPeers.cpp.
#include <QAbstractListModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>

#include "platform/controls/Buttons.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/FileCtrl.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/qt/QtInterface.h"
#include "platform/qt/QtPeers.h"

namespace korvane::qt {

namespace {

// ---------------------------------------------------------------------------
// Forms

class TFormPeer : public TQtPeer {
 public:
  explicit TFormPeer(TCustomForm& Form) : TQtPeer(Form, new QWidget(nullptr, Qt::Dialog)) {
    // Closing is the model's decision, and the peer goes on using the widget afterwards, so Qt may
    // not delete it.
    Widget()->setAttribute(Qt::WA_DeleteOnClose, false);
    Widget()->setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void SyncLook() override {
    auto& form = static_cast<TCustomForm&>(Control());
    Widget()->setWindowTitle(ToQString(form.Caption()));
  }

  void Sync(TControlChange What) override {
    TQtPeer::Sync(What);
    // Passed on to the interface object, when there is one, which is told of the form whose modal
    // result was set.
    if (What == TControlChange::ModalResult) {
      if (TQtInterface* ui = QtInterface())
        ui->ModalResultSet(static_cast<TCustomForm&>(Control()));
    }
  }

  // Returning true ends the event here, false lets the widget have it, and what is not handled
  // goes on to the base peer.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == Widget()) {
      const auto receiving = Receiving(Watched);
      switch (Event->type()) {
        case QEvent::ShortcutOverride:
          // Keys go to the models, never to Qt's shortcuts (a button's
          // mnemonic would click it behind the models' back).
          Event->accept();
          return true;
        case QEvent::KeyPress: {
          auto* key = static_cast<QKeyEvent*>(Event);
          TShiftState shift = ShiftOf(key->modifiers());
          // Qt reports Shift+Tab as a key of its own; shift is put in so that the model can tell
          // it from a plain Tab whatever the modifiers say.
          if (key->key() == Qt::Key_Backtab)
            shift.Include(ssShift);
          const std::uint16_t code = KeyCodeOf(key->key());
          // Code 0 stands for a key without a counterpart in the models. It is swallowed all the
          // same, so Qt does not act on it.
          if (code != 0) {
            auto* window = static_cast<TWinControl*>(&Control());
            Guard([&] {
              // PressKey() is not told a window, so this form is made the active one before the
              // key goes out.
              SetActiveWindow(window);
              PressKey(code, shift);
            });
          }
          return true;
        }
        case QEvent::Resize:
        case QEvent::Move:
          // The person resized or moved the window: the model follows, and
          // a sizeable form lays its aligned controls out again.
          if (Widget()->isVisible() && !Placing())
            FollowWindow();
          return false;
        case QEvent::Close: {
          Event->ignore();  // the model hides the window
          auto* form = static_cast<TCustomForm*>(&Control());
          Guard([form] { form->Close(); });
          return true;
        }
        default:
          break;
      }
    }
    return TQtPeer::eventFilter(Watched, Event);
  }

 private:
  void FollowWindow();
};

void TFormPeer::FollowWindow() {
  // Brings the model's bounds in line with the window. Position is followed for any border style,
  // size just for the two sizeable ones; other forms keep the size the model has.
  auto* form = static_cast<TCustomForm*>(&Control());
  const QPoint at = Widget()->pos();
  int width = form->Width();
  int height = form->Height();
  const TFormBorderStyle border = form->BorderStyle();
  if (border == bsSizeable || border == bsSizeToolWin) {
    // The widget has the size of the client area, while the model's width includes the frame, so
    // the difference is what gets added. With Width 408 and ClientWidth 400, a widget drawn out to
    // 500 gives 508.
    width += Widget()->width() - form->ClientWidth();
    height += Widget()->height() - form->ClientHeight();
  }
  // One drag can bring both a move and a resize event; without a real change the model is left
  // alone and does not lay out again.
  if (at.x() == form->Left() && at.y() == form->Top() && width == form->Width() &&
      height == form->Height())
    return;
  Guard([&] { form->SetBounds(at.x(), at.y(), width, height); });
}

// ---------------------------------------------------------------------------
// Panels and labels, drawn from their models

void DrawBevel(QPainter& P, QRect& R, TPanelBevel Bevel, int Width) {
  // R is cut down by Width pixels on each side, so the caller can go on with what is left inside.
  // bvNone takes no room, whereas bvSpace takes the room and draws nothing.
  if (Bevel == bvNone)
    return;
  const QColor light = ToQColor(clBtnHighlight);
  const QColor dark = ToQColor(clBtnShadow);
  // One ring of a pixel each round: with Width 2, a rectangle from 0,0 to 99,49 ends up as 2,2 to
  // 97,47.
  for (int i = 0; i < Width; ++i) {
    if (Bevel != bvSpace) {
      const QColor& topLeft = Bevel == bvRaised ? light : dark;
      const QColor& bottomRight = Bevel == bvRaised ? dark : light;
      P.setPen(topLeft);
      P.drawLine(R.left(), R.top(), R.right(), R.top());
      P.drawLine(R.left(), R.top(), R.left(), R.bottom());
      // Drawn second, so the corners where the two colours meet, top right and bottom left, take
      // the lower right colour.
      P.setPen(bottomRight);
      P.drawLine(R.left(), R.bottom(), R.right(), R.bottom());
      P.drawLine(R.right(), R.top(), R.right(), R.bottom());
    }
    R.adjust(1, 1, -1, -1);
  }
}

int AlignmentFlags(TAlignment Alignment) {
  switch (Alignment) {
    case taLeftJustify:
      return Qt::AlignLeft;
    case taRightJustify:
      return Qt::AlignRight;
    case taCenter:
      return Qt::AlignHCenter;
  }
  // For a value outside the enumeration, which a cast can produce.
  return Qt::AlignLeft;
}

// Keeps no copy of the look: each paint reads the panel anew, so a repaint is enough after a
// change. The panel must outlive the widget.
class TPanelWidget : public QWidget {
 public:
  TPanelWidget(TCustomPanel& Panel, QWidget* Parent) : QWidget(Parent), FPanel(Panel) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The rectangle shrinks from step to step. With both bevels shown at width 1 and a border of
    // 3, the caption is laid out 5 pixels in from each edge.
    QRect r = rect();
    DrawBevel(p, r, FPanel.BevelOuter(), FPanel.BevelWidth());
    r.adjust(FPanel.BorderWidth(), FPanel.BorderWidth(), -FPanel.BorderWidth(),
             -FPanel.BorderWidth());
    DrawBevel(p, r, FPanel.BevelInner(), FPanel.BevelWidth());
    if (!FPanel.Caption().empty()) {
      p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                               QPalette::WindowText));
      p.drawText(r, AlignmentFlags(FPanel.Alignment()) | Qt::AlignVCenter | Qt::TextShowMnemonic,
                 ToQString(FPanel.Caption()));
    }
  }

 private:
  TCustomPanel& FPanel;
};

// Reads the label at each paint, like the panel's widget, and likewise may not outlive its model.
class TLabelWidget : public QWidget {
 public:
  TLabelWidget(TCustomLabel& Label, QWidget* Parent) : QWidget(Parent), FLabel(Label) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    int flags = AlignmentFlags(FLabel.Alignment()) | Qt::AlignTop;
    if (FLabel.WordWrap())
      flags |= Qt::TextWordWrap;
    // Qt's mnemonics are the platform's accelerators: '&' marks the
    // character, "&&" is an ampersand.
    if (FLabel.ShowAccelChar())
      flags |= Qt::TextShowMnemonic;
    p.drawText(rect(), flags, ToQString(FLabel.Caption()));
  }

 private:
  TCustomLabel& FLabel;
};

class TPanelPeer : public TQtPeer {
 public:
  explicit TPanelPeer(TCustomPanel& Panel, QWidget* Parent)
      : TQtPeer(Panel, new TPanelWidget(Panel, Parent)) {}
};

class TLabelPeer : public TQtPeer {
 public:
  explicit TLabelPeer(TCustomLabel& Label, QWidget* Parent)
      : TQtPeer(Label, new TLabelWidget(Label, Parent)) {}

 protected:
  void SyncLook() override {
    Widget()->setAutoFillBackground(!static_cast<TCustomLabel&>(Control()).Transparent());
    // A new caption can need another width, so the look and the fit are brought up to date
    // together.
    Placed();
  }
  void Placed() override {
    auto& label = static_cast<TCustomLabel&>(Control());
    // The system's face is wider than the form file's: a label that sizes
    // itself to its text shows all of it (the model keeps its bounds).
    if (label.AutoSize() && !label.WordWrap() && label.Align() == alNone) {
      const QFontMetrics metrics(Widget()->font());
      // The pixel added leaves room for rounding. In a label 75 wide, a text of 80 widens the
      // widget to 81, while one of 74 needs 75 and changes nothing. The widget is never made
      // narrower here.
      const int width = metrics.horizontalAdvance(ShownText(label)) + 1;
      if (width > label.Width())
        Widget()->resize(width, Widget()->height());
    }
  }

 private:
  static QString ShownText(const TCustomLabel& Label) {
    // Measured as it is drawn: the '&' that marks an accelerator takes no room on the screen.
    return ToQString(Label.ShowAccelChar() ? StripHotkey(Label.Caption()) : Label.Caption());
  }
};

// ---------------------------------------------------------------------------
// Buttons and check boxes: Qt draws them, the models decide

// The models hold the focus, so Qt never gives it to these widgets; they
// draw the model's focus with the style's own focus look.
QStyle::State FocusState(const TWinControl& Control) {
  // The second flag is there for styles that show the focus frame just after the keyboard has been
  // used.
  return Control.Focused() ? QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange
                           : QStyle::State_None;
}

// A Qt button of kind Base drawn as Element, with its model's focus.
template <class Base, class Model, QStyle::ControlElement Element>
class TFocusDrawnWidget : public Base {
 public:
  // The model is held by reference and asked for its focus at each paint, so it must live at least
  // as long as the widget.
  TFocusDrawnWidget(Model& Control, QWidget* Parent) : Base(Parent), FModel(Control) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionButton option;
    // Base depends on the template's parameter, so its method is found only through this->.
    this->initStyleOption(&option);
    // Added to the state that Qt filled in, so that pressed, checked and disabled still show.
    option.state |= FocusState(FModel);
    p.drawControl(Element, option);
  }

 private:
  Model& FModel;
};

using TButtonWidget = TFocusDrawnWidget<QPushButton, TButton, QStyle::CE_PushButton>;
using TCheckBoxWidget = TFocusDrawnWidget<QCheckBox, TCustomCheckBox, QStyle::CE_CheckBox>;

class TButtonPeer : public TQtPeer {
 public:
  explicit TButtonPeer(TButton& Button, QWidget* Parent)
      : TQtPeer(Button, new TButtonWidget(Button, Parent)) {}

 protected:
  void SyncLook() override {
    auto* button = static_cast<QPushButton*>(Widget());
    auto& model = static_cast<TButton&>(Control());
    button->setText(ToQString(model.Caption()));
    button->setDefault(model.Default());
  }
  // Shows the button pressed or released without a click, so the model stays the one that decides
  // what a click does.
  void Pressed(bool Down) override { static_cast<QPushButton*>(Widget())->setDown(Down); }
};

class TCheckBoxPeer : public TQtPeer {
 public:
  explicit TCheckBoxPeer(TCustomCheckBox& CheckBox, QWidget* Parent)
      : TQtPeer(CheckBox, new TCheckBoxWidget(CheckBox, Parent)) {}

 protected:
  void SyncLook() override {
    auto* box = static_cast<QCheckBox*>(Widget());
    auto& model = static_cast<TCustomCheckBox&>(Control());
    box->setText(ToQString(model.Caption()));
    // Text to the left of the box is Qt's right-to-left layout of the same widget.
    box->setLayoutDirection(model.Alignment() == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
    // A model may be grayed without allowing the person to choose that state, so the third state
    // is switched on for either reason.
    box->setTristate(model.AllowGrayed() || model.State() == cbGrayed);
    box->setCheckState(model.State() == cbChecked  ? Qt::Checked
                       : model.State() == cbGrayed ? Qt::PartiallyChecked
                                                   : Qt::Unchecked);
  }
  void Pressed(bool Down) override { static_cast<QCheckBox*>(Widget())->setDown(Down); }
};

// One image of a glyph that holds Count side by side, with the glyph's
// transparent colour (its bottom-left pixel) left out.
QPixmap GlyphImage(const TBitmap& Glyph, int Index, int Count) {
  // At least 1, so that a count of 0 cannot divide by zero. A glyph of 32 by 16 with 2 images has
  // w 16, and image 1 is read from columns 16 to 31.
  const int w = Glyph.Width() / std::max(1, Count);
  const int h = Glyph.Height();
  // A format with an alpha channel, which the transparent pixels written below need.
  QImage image(w, h, QImage::Format_ARGB32);
  const TColor transparent = Glyph.TransparentColor();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const TColor c = Glyph.Pixel(Index * w + x, y);
      image.setPixel(x, y,
                     c == transparent ? qRgba(0, 0, 0, 0) : qRgb(RedOf(c), GreenOf(c), BlueOf(c)));
    }
  }
  return QPixmap::fromImage(image);
}

class TSpeedButtonPeer : public TQtPeer {
 public:
  explicit TSpeedButtonPeer(TSpeedButton& Button, QWidget* Parent)
      : TQtPeer(Button, new QToolButton(Parent)) {}

 protected:
  void SyncLook() override {
    auto* button = static_cast<QToolButton*>(Widget());
    auto& model = static_cast<TSpeedButton&>(Control());
    button->setText(ToQString(model.Caption()));
    button->setAutoRaise(model.Flat());
    // Down for two reasons, the model's own state and a press in progress; showing either alone
    // would let the button spring up under the mouse or forget that it is switched on.
    button->setDown(model.Down() || FPressed);
    const TBitmap& glyph = *model.Glyph();
    if (glyph.Empty()) {
      // An icon from an earlier glyph has to be taken away, as the widget would keep it.
      button->setIcon(QIcon());
      button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      return;
    }
    const int count = model.NumGlyphs();
    QIcon icon(GlyphImage(glyph, 0, count));
    // The second image, where there is one, is the disabled look. Without it Qt derives that look
    // from the first; further images are not shown.
    if (count > 1)
      icon.addPixmap(GlyphImage(glyph, 1, count), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(glyph.Width() / count, glyph.Height()));
    button->setToolButtonStyle(model.Caption().empty() ? Qt::ToolButtonIconOnly
                                                       : Qt::ToolButtonTextBesideIcon);
  }
  void Pressed(bool Down) override {
    // Remembered before the look is brought up to date, because SyncLook() works out the button's
    // state from it.
    FPressed = Down;
    SyncLook();
  }

 private:
  bool FPressed = false;
};

// ---------------------------------------------------------------------------
// List boxes: a view over the model's rows; the model's selection and
// current item are painted, Qt's own selection never runs.

class TRowsModel : public QAbstractListModel {
 public:
  explicit TRowsModel(TCustomListBox& List) : FList(List) {}
  int rowCount(const QModelIndex& Parent) const override {
    // A valid parent is a row, and rows have no children; this is what makes the model a flat
    // list.
    return Parent.isValid() ? 0 : FList.Items()->Count();
  }
  QVariant data(const QModelIndex& Index, int Role) const override {
    // The rows are read live from the list box, which can have become shorter before Reset() has
    // told the view, so an index that Qt still holds may be past the end.
    if (Role != Qt::DisplayRole || !Index.isValid() || Index.row() >= FList.Items()->Count())
      return {};
    return ToQString(FList.Items()->Strings(Index.row()));
  }
  void Reset() {
    // Nothing happens between the two calls since the rows are kept elsewhere and have changed
    // already; the pair just makes the view drop what it knows and ask again.
    beginResetModel();
    endResetModel();
  }

 private:
  TCustomListBox& FList;
};

// Paints the selection, the current row and the focus from the list box, because the view itself
// has selection switched off and would show none of them.
class TRowDelegate : public QStyledItemDelegate {
 public:
  explicit TRowDelegate(TCustomListBox& List, QObject* Parent)
      : QStyledItemDelegate(Parent), FList(List) {}

  void paint(QPainter* P, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override {
    const int row = Index.row();
    // The same guard as in the rows' model, for a paint that comes between a change of the rows
    // and the reset.
    if (row >= FList.Items()->Count())
      return;
    const bool selected = FList.Selected(row);
    const QPalette& pal = Option.palette;
    if (selected)
      P->fillRect(Option.rect, pal.color(QPalette::Highlight));
    P->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
    P->setFont(Option.font);
    P->drawText(Option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                Index.data().toString());
    // The focus frame belongs to the current row, which need not be a selected one, and shows
    // while the list box has the focus.
    if (row == FList.ItemIndex() && FList.Focused()) {
      QStyleOptionFocusRect focus;
      focus.rect = Option.rect;
      focus.palette = pal;
      focus.backgroundColor = pal.color(selected ? QPalette::Highlight : QPalette::Base);
      QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, P);
    }
  }
  // A row is as wide as the list, so that a selected row is highlighted
  // from edge to edge.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex&) const override {
    // The option's rectangle is the fallback for a call that names no item view.
    const auto* view = qobject_cast<const QAbstractItemView*>(Option.widget);
    return {view ? view->viewport()->width() : Option.rect.width(), FList.ItemHeight()};
  }

 private:
  TCustomListBox& FList;
};

class TListBoxPeer : public TQtPeer {
 public:
  explicit TListBoxPeer(TCustomListBox& List, QWidget* Parent)
      : TQtPeer(List, new QListView(Parent)), FModel(new TRowsModel(List)) {
    auto* view = static_cast<QListView*>(Widget());
    // The view becomes the owner and deletes the model with itself, as it does the delegate
    // created below.
    FModel->setParent(view);
    view->setModel(FModel);
    view->setItemDelegate(new TRowDelegate(List, view));
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Holds because the delegate gives each row the same size; it lets the view measure one row
    // instead of all.
    view->setUniformItemSizes(true);
    view->setResizeMode(QListView::Adjust);
    // Makes the scroll bar count in rows, so its value can be passed to SetTopIndex() as it is.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    // In a scrolling view the viewport receives the mouse, not the view, so the peer has to watch
    // it as well.
    view->viewport()->installEventFilter(this);
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
      // Tells the person's scrolling from the value that SyncLook() sets; without the test the
      // peer would report its own change back to the model.
      if (!FSyncing)
        Guard([&] { static_cast<TCustomListBox&>(Control()).SetTopIndex(v); });
    });
  }

  QWidget* InputWidget() const noexcept override {
    return static_cast<QListView*>(Widget())->viewport();
  }

 protected:
  void SyncLook() override {
    auto* view = static_cast<QListView*>(Widget());
    auto& list = static_cast<TCustomListBox&>(Control());
    {
      // The scroll bar follows the model here, not the other way round.
      const TScopeValue syncing(FSyncing, true);
      FModel->Reset();
      // At once rather than on Qt's timer: the rows show the model now.
      view->doItemsLayout();
      // After the layout, because the layout sets the bar's range, and a value beyond the old
      // range would be cut to fit.
      view->verticalScrollBar()->setValue(list.TopIndex());
    }
    // Selection and focus can change with the rows unchanged, and Qt knows of neither, so the
    // repaint is asked for outright.
    view->viewport()->update();
  }
  void Sync(TControlChange What) override {
    TQtPeer::Sync(What);
    if (What == TControlChange::Rows || What == TControlChange::Focus)
      SyncLook();
  }

 private:
  // Owned by the view, not by the peer.
  TRowsModel* FModel;
  // True while SyncLook() moves the scroll bar.
  bool FSyncing = false;
};

// ---------------------------------------------------------------------------
// The drive box: Qt's popup picks, the model decides.

class TDriveComboPeer : public TQtPeer {
 public:
  explicit TDriveComboPeer(TDriveComboBox& Combo, QWidget* Parent)
      : TQtPeer(Combo, new QComboBox(Parent)) {
    auto* box = static_cast<QComboBox*>(Widget());
    // Qt sends activated when the person picks an entry and not when the program sets one. The
    // look is synchronized afterwards, so the box falls back to the model's entry if the model did
    // not take the pick.
    QObject::connect(box, &QComboBox::activated, this, [this](int Index) {
      Guard([&] { static_cast<TDriveComboBox&>(Control()).SetItemIndex(Index); });
      SyncLook();
    });
  }

 protected:
  // The mouse is left to Qt's box, which needs it to open its popup and pick from it.
  bool TakesMouse() const noexcept override { return false; }
  void SyncLook() override {
    auto* box = static_cast<QComboBox*>(Widget());
    auto& model = static_cast<TDriveComboBox&>(Control());
    // Refilling the box changes its current index several times; the signals of that are held back
    // until the end of the method.
    const QSignalBlocker block(box);
    QStringList items;
    for (int i = 0; i < model.Items()->Count(); ++i)
      items << ToQString(model.Items()->Strings(i));
    QStringList shown;
    for (int i = 0; i < box->count(); ++i)
      shown << box->itemText(i);
    // Refilled just when the texts differ, so a change of the chosen entry alone leaves the list
    // as it is.
    if (items != shown) {
      box->clear();
      box->addItems(items);
    }
    // After the refill, since clear() and addItems() move the current index; an index of -1 shows
    // no entry.
    box->setCurrentIndex(model.ItemIndex());
  }
};

// ---------------------------------------------------------------------------
// The page control: a tab bar over the pages, which are children of their
// own at the bounds the model gives them.

class TPageWidget : public QWidget {
 public:
  TPageWidget(TPageControl& Pages, QWidget* Parent)
      : QWidget(Parent), FPages(Pages), FTabs(new QTabBar(this)) {
    // The model holds the focus, so a click on a tab may not move Qt's focus there.
    FTabs->setFocusPolicy(Qt::NoFocus);
    FTabs->setDrawBase(false);
    FTabs->setExpanding(false);
  }
  QTabBar* Tabs() const noexcept { return FTabs; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // The frame starts 2 pixels above the page area. With Top 28 in a widget 200 high, it runs
    // from 26 and is 174 high.
    const korvane::TRect r = FPages.DisplayRect();
    frame.rect = QRect(0, r.Top - 2, width(), height() - r.Top + 2);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p, this);
  }
  void resizeEvent(QResizeEvent*) override {
    // Ends where the frame begins: with Top 28 the bar is 26 high.
    FTabs->setGeometry(2, 0, width() - 4, FPages.DisplayRect().Top - 2);
  }

 private:
  TPageControl& FPages;
  // A child of this widget, which deletes it.
  QTabBar* FTabs;
};

class TPageControlPeer : public TQtPeer {
 public:
  explicit TPageControlPeer(TPageControl& Pages, QWidget* Parent)
      : TQtPeer(Pages, new TPageWidget(Pages, Parent)) {
    // The bar is a widget of its own and gets the clicks on the tabs, so they have to be caught
    // there.
    static_cast<TPageWidget*>(Widget())->Tabs()->installEventFilter(this);
  }

 protected:
  void SyncLook() override {
    auto& model = static_cast<TPageControl&>(Control());
    QTabBar* tabs = static_cast<TPageWidget*>(Widget())->Tabs();
    const QSignalBlocker block(tabs);
    // Tabs are reused by position: surplus ones go from the end, the rest get their page's
    // caption, and missing ones are added. With 3 tabs and 2 pages, the last tab goes and the
    // other two are renamed.
    while (tabs->count() > model.PageCount())
      tabs->removeTab(tabs->count() - 1);
    for (int i = 0; i < model.PageCount(); ++i) {
      const QString caption = ToQString(model.Pages(i)->Caption());
      if (i < tabs->count())
        tabs->setTabText(i, caption);
      else
        tabs->addTab(caption);
    }
    // Set last, when the bar has a tab for each page.
    tabs->setCurrentIndex(model.ActivePageIndex());
  }
  void Sync(TControlChange What) override {
    TQtPeer::Sync(What);
    if (What == TControlChange::ActivePage || What == TControlChange::Children)
      SyncLook();
  }
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    QTabBar* tabs = static_cast<TPageWidget*>(Widget())->Tabs();
    if (Watched == tabs) {
      if (Event->type() == QEvent::MouseButtonPress) {
        // Gives -1 for a click beside the tabs, which turns no page but is still swallowed.
        const int index = tabs->tabAt(PointOf(static_cast<QMouseEvent*>(Event)->position()));
        auto& model = static_cast<TPageControl&>(Control());
        // Turning to a page as the person does: OnChange runs.
        QPointer<QObject> self(this);
        // A click on the active tab is no change and does not run OnChange.
        if (index >= 0 && index != model.ActivePageIndex()) {
          Guard([&] {
            model.SetActivePageIndex(index);
            if (model.OnChange)
              model.OnChange(&model);
          });
        }
        // A handler may have destroyed this peer along with its form; the guarded pointer is then
        // null, and no member may be touched.
        if (self)
          SyncLook();
        // Kept from the bar, which would otherwise turn to the tab by itself, even where the model
        // has stayed on its page.
        return true;
      }
      // The bar never saw the press, so the rest of the gesture is kept from it as well.
      if (Event->type() == QEvent::MouseButtonRelease || Event->type() == QEvent::MouseMove ||
          Event->type() == QEvent::MouseButtonDblClick)
        return true;
    }
    return TQtPeer::eventFilter(Watched, Event);
  }
};

// A window gets the form's peer; a form put inside another control shows as
// a plain widget there.
std::unique_ptr<TQtPeer> MakeFormPeer(TControl& Control, QWidget* Parent) {
  if (Parent)
    return MakePlainPeer(Control, Parent);
  return std::make_unique<TFormPeer>(*As<TCustomForm>(&Control));
}

}  // namespace

// Gives the registry a maker for each class. The form's is a function of its own, because it picks
// between two kinds of peer by whether there is a parent; TControl itself gets the plain peer.
void RegisterControlPeers(TPeerRegistry& Registry) {
  Registry.Add(TControl::StaticClass(), &MakePlainPeer);
  Registry.Add(TCustomForm::StaticClass(), &MakeFormPeer);
  RegisterPeer<TCustomListBox, TListBoxPeer>(Registry);
  RegisterPeer<TDriveComboBox, TDriveComboPeer>(Registry);
  RegisterPeer<TCustomCheckBox, TCheckBoxPeer>(Registry);
  RegisterPeer<TButton, TButtonPeer>(Registry);
  RegisterPeer<TSpeedButton, TSpeedButtonPeer>(Registry);
  RegisterPeer<TCustomLabel, TLabelPeer>(Registry);
  RegisterPeer<TCustomPanel, TPanelPeer>(Registry);
  RegisterPeer<TPageControl, TPageControlPeer>(Registry);
}

}  // namespace korvane::qt
