#pragma once
// The few control kinds the windows are built from, each a thin Qt widget
// that keeps the behaviour the handlers rely on: events raised by the user
// only, a list selection distinct from the focus frame, a check box whose
// handler runs when its state changes.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>
#include <functional>

// The window font: "MS Sans Serif" at the given pixel height, or the
// platform's substitute.
QFont WindowFont(int pixelSize = 11, bool bold = false);

// Bold white text on a transparent background, the look of the windows'
// labels. Auto-sized labels take the width of their text.
QLabel *MakeLabel(QWidget *parent, const QString &name, int left, int top, int width, int height, const QString &text,
                  const QColor &color = Qt::white, bool autoSize = false);

// The Tab key goes through the controls in this order, and back.
void SetTabOrder(const QList<QWidget *> &controls);

// The edit takes no more than maxLength characters. A change that would go
// past it, typed or pasted, is refused whole and the user is told why,
// rather than having the text cut without a word.
void LimitLength(QLineEdit *edit, int maxLength, const QString &field);
// Tells the user, once the control has finished with the key or the paste,
// that the field takes no more than maxLength characters; one message for a
// burst of refused keys.
void TellTooLong(QWidget *control, int maxLength, const QString &field);

// Where a window of this client size and frame goes to stand centred on
// area by its outer size: the top left corner of its frame.
QPoint CentredPosition(const QRect &area, const QSize &client, const QMargins &frame);
// Centres the window on area by its outer size. A frame is known only once
// the window manager has framed a window: until then the frame of the
// program's windows seen so far stands in, and the window is placed again
// when its own frame shows, unless it has been moved meanwhile.
void CentreWindow(QWidget *window, const QRect &area);

// A panel with a lowered bevel and a centred caption.
class TPanel : public QLabel
{
public:
    TPanel(QWidget *parent, const QString &name, int left, int top, int width, int height,
           const QString &caption = QString());
};

// A push button with a 32 x 32 picture and a hand cursor. Never a default
// button: Enter in an edit box does not press it.
class TBitBtn : public QPushButton
{
public:
    TBitBtn(QWidget *parent, const QString &name, int left, int top, int width, int height, const QString &caption,
            const QString &picture);

protected:
    // Enter presses the button that has the focus, as Space does.
    void keyPressEvent(QKeyEvent *event) override;
};

// A flat button with a picture, outside the tab order.
class TSpeedButton : public QToolButton
{
public:
    TSpeedButton(QWidget *parent, const QString &name, int left, int top, int width, int height, const QString &caption,
                 const QString &picture);
};

// A one-line edit with the key events of the handlers: OnKeyDown sees the key
// before the edit does (and does not consume it); OnKeyPress may replace the
// typed character. Click is raised by every left click in the box.
class TEdit : public QLineEdit
{
    Q_OBJECT
public:
    TEdit(QWidget *parent, const QString &name, int left, int top, int width, int height,
          const QString &text = QString());

    std::function<void(int key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(QChar &key)> OnKeyPress;

signals:
    void Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// Typed capitals A to Z enter as lower case; everything else, accented
// capitals included, is left as typed.
void LowerCaseAsciiCapital(QChar &key);

// A multi-line text box with a vertical scroll bar. Click is raised by a
// click inside the text area, not by one on the scroll bar.
class TMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    TMemo(QWidget *parent, const QString &name, int left, int top, int width, int height);
    // Lines end with CR LF, as in the memo texts of other dBASE programs;
    // any line end is shown as one.
    QString Text() const;
    // A line of thousands of characters is shown as pieces that continue
    // one another: the box lays out a piece at a time, as it is seen, where
    // one such line would be laid out whole (and, unbroken, in a time that
    // grows as its square). Text() gives the line back whole.
    void SetText(const QString &text);

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pieces = false;   // some line is shown as several pieces
    bool m_pressed = false;
};

// A list of texts with single selection. Its selection index is the selected
// row, -1 when none: the focus frame alone is not a selection. Click is raised
// when the user selects an entry with the mouse or the keyboard, never when
// the selection is set from code. A right click leaves the selection alone.
// A plain string model keeps refilling 100,000 titles quick.
class TListBox : public QListView
{
    Q_OBJECT
public:
    TListBox(QWidget *parent, const QString &name, int left, int top, int width, int height);
    int ItemIndex() const;
    void SetItemIndex(int index);
    QString Item(int index) const { return m_model->index(index).data().toString(); }
    int count() const { return m_model->rowCount(); }
    void clear() { m_model->setStringList({}); }
    void addItem(const QString &text);
    void addItems(const QStringList &texts);
    // Where the entry at row stands, in viewport coordinates.
    QRect ItemRect(int row) const { return visualRect(m_model->index(row)); }

signals:
    void Click();
    // A context-menu request, at the pointer or (keyboard) at the list's
    // top left corner, in global coordinates.
    void ContextPopup(const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QStringListModel *m_model;
};

// A drop-down box. Its user-only change signal is QComboBox::activated.
class TComboBox : public QComboBox
{
public:
    TComboBox(QWidget *parent, const QString &name, int left, int top, int width, int height, const QStringList &items,
              bool editable);
    int ItemIndex() const { return currentIndex(); }
    // -1 leaves no item selected and, for an editable box, empty text.
    void SetItemIndex(int index);
    QString Text() const { return currentText(); }
};

// A check box whose toggled signal is its click event: it runs when the state
// changes, by the user or from code, and only then.
class TCheckBox : public QCheckBox
{
public:
    TCheckBox(QWidget *parent, const QString &name, int left, int top, int width, int height,
              const QString &caption = QString());
};

// A radio button of the window's one group: checking one unchecks the
// others; SetChecked(false) may also leave none checked.
class TRadioButton : public QRadioButton
{
public:
    TRadioButton(QWidget *parent, const QString &name, int left, int top, int width, int height);
    void SetChecked(bool checked);
};

// A status bar of text panels; the last one reaches the right edge.
class TStatusBar : public QStatusBar
{
public:
    TStatusBar(QWidget *parent, const QString &name, int left, int top, int width, int height,
               const QList<int> &panelWidths);
    QLabel *Panel(int index) const { return m_panels.at(index); }
    QString PanelText(int index) const { return m_panels.at(index)->text(); }
    void SetPanelText(int index, const QString &text) { m_panels.at(index)->setText(text); }

private:
    QList<QLabel *> m_panels;
};

// Modal results, as the windows' buttons report them.
enum ModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3
};

// A window shown modally from the main window and hidden between showings.
// FormActivate runs once per showing (not when a message box over it closes);
// Escape does not close it; closing takes effect once the running handler has
// returned, and then runs FormClose.
class TModalForm : public QDialog
{
    Q_OBJECT
public:
    explicit TModalForm(QWidget *parent = nullptr);
    int ShowModal();
    void Close() { SetModalResult(mrCancel); }
    // The button a close from the window manager (Alt+F4 and the like)
    // presses, so that the window closes the way its own button closes it.
    void SetCloseButton(QAbstractButton *button) { m_closeButton = button; }
    void SetModalResult(int result);
    int ModalResultValue() const { return m_modalResult; }

protected:
    virtual void FormActivate() {}
    virtual void FormClose() {}
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FinishClose();
    bool m_activatePending = false;
    bool m_closePending = false;
    QAbstractButton *m_closeButton = nullptr;
    int m_modalResult = mrNone;
};
