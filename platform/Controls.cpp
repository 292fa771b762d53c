/*
 * Builds the program's widgets at fixed pixel positions and adapts Qt's behaviour to what the
 * handlers expect: when a click counts, how text is limited, where a window stands and when a
 * modal window closes. The widget constructors go through Place for name, geometry and font, then
 * set what differs. The mouse overrides let the Qt base class act before they emit Click, so a
 * handler already finds the new cursor or selection. The too-long message and the closing of a
 * modal window are posted with a zero timer, to run after the current event. The last frame
 * margins seen are shared between windows through knownFrame.
 */
#include "platform/Controls.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QValidator>
#include <QWindow>

namespace {
// Gives a widget its object name, its rectangle in the parent's coordinates and the plain 11 pixel
// font. A caller that wants another font must set it afterwards, as MakeLabel does.
void Place(QWidget *w, const QString &name, int left, int top, int width, int height)
{
    w->setObjectName(name);
    w->setGeometry(left, top, width, height);
    w->setFont(WindowFont());
}
}

QFont WindowFont(int pixelSize, bool bold)
{
    // The static makes the lambda run on the first call only, before any font is built here; later
    // calls go straight to the font.
    static const bool substituted = [] {
        // These fonts are rare outside Windows; take the nearest in metrics.
        QFont::insertSubstitutions(
            QStringLiteral("MS Sans Serif"),
            {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
        QFont::insertSubstitutions(
            QStringLiteral("Baskerville Old Face"),
            {QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman"), QStringLiteral("DejaVu Serif")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("MS Sans Serif"));
    // A pixel size, unlike a point size, does not change with the screen's resolution setting, so
    // texts keep fitting the fixed pixel rectangles.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QLabel *MakeLabel(QWidget *parent, const QString &name, int left, int top, int width, int height, const QString &text,
                  const QColor &color, bool autoSize)
{
    auto *label = new QLabel(text, parent);
    Place(label, name, left, top, width, height);
    // Replaces the font set by Place, and must come before sizeHint() is asked, since the bold
    // text is wider. With a width of 80 and a hint of 95 the label becomes 95 wide; with autoSize
    // and a hint of 60 it shrinks to 60. The height stays as given.
    label->setFont(WindowFont(11, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // A label never cuts its text: it grows to the right when the
    // substitute font is wider than the original.
    if (autoSize || label->sizeHint().width() > width)
        label->resize(qMax(autoSize ? 0 : width, label->sizeHint().width()), height);
    return label;
}

void SetTabOrder(const QList<QWidget *> &controls)
{
    // Links each control to the one before it: A, B, C gives A to B, then B to C. An empty list or
    // a single control changes nothing.
    for (int i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls.at(i - 1), controls.at(i));
}

namespace {
// Counts characters as the table stores them: composed.
class LengthValidator : public QValidator
{
public:
    LengthValidator(int maxLength, QObject *parent) : QValidator(parent), m_maxLength(maxLength) {}
    State validate(QString &input, int &) const override
    {
        // An "e" followed by a combining acute accent counts as one character here, though it is
        // two in the edit. Invalid, rather than Intermediate, is what makes QLineEdit refuse the
        // change and emit inputRejected, on which LimitLength relies. The input itself is not
        // altered.
        return input.normalized(QString::NormalizationForm_C).size() <= m_maxLength ? Acceptable : Invalid;
    }

private:
    int m_maxLength;
};
}

void LimitLength(QLineEdit *edit, int maxLength, const QString &field)
{
    // Zero or a negative length means no limit: no validator is set and no message can come.
    if (maxLength <= 0)
        return;
    // The edit is the validator's parent and so deletes it.
    edit->setValidator(new LengthValidator(maxLength, edit));
    QObject::connect(edit, &QLineEdit::inputRejected, edit,
                     [edit, maxLength, field] { TellTooLong(edit, maxLength, field); });
}

void TellTooLong(QWidget *control, int maxLength, const QString &field)
{
    // The flag is a dynamic property on the control itself, so each control has its own and a
    // message pending for one field does not hold back another's.
    static const char pending[] = "tooLongMessagePending";
    if (control->property(pending).toBool())
        return;
    control->setProperty(pending, true);
    const QString text = QStringLiteral("Le texte est trop long pour le champ « %1 » : %2 caractères au plus.")
                             .arg(field)
                             .arg(maxLength);
    // The zero timer lets the key or paste event finish before a modal box starts its own event
    // loop. With the control as context, the call is dropped if the control is destroyed first.
    // The flag is cleared only after the box has closed, so refusals that arrive while it is open
    // add no second one.
    QTimer::singleShot(0, control, [control, text] {
        Dialogs::Current().Message(control->window(), text);
        control->setProperty(pending, false);
    });
}

namespace {
// The frame of the program's windows, once the window manager has shown one.
QMargins knownFrame;

// Returns the window's own margins when they are known, and remembers them for the next window.
// Otherwise it returns the last ones remembered, which are all zero until some window has shown a
// frame.
QMargins FrameOf(QWidget *window)
{
    // There is no window handle until the native window has been created.
    if (QWindow *handle = window->windowHandle()) {
        const QMargins frame = handle->frameMargins();
        if (!frame.isNull())
            knownFrame = frame;
    }
    return knownFrame;
}

// Places the window again once its own frame is known.
class Recentring : public QObject
{
public:
    static constexpr const char *Name = "Recentring";
    Recentring(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(Name));
        window->installEventFilter(this);
    }
    // Stores what the last centring assumed. A repeated CentreWindow call overwrites it, so the
    // correction follows the latest area.
    void Placed(const QRect &area, const QPoint &placed, const QMargins &frame)
    {
        m_area = area;
        m_placed = placed;
        m_frame = frame;
    }

protected:
    // Waits for an event after which the frame margins are known, corrects the position at most
    // once and then retires. It returns false on every path, so the window still receives its
    // events.
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Move && type != QEvent::Show && type != QEvent::Expose && type != QEvent::WindowActivate)
            return false;
        QWindow *handle = m_window->windowHandle();
        if (!handle || handle->frameMargins().isNull())
            return false;
        // The filter goes first because move() below can send a Move event straight back here. The
        // object is running its own method, hence deleteLater() and not delete.
        m_window->removeEventFilter(this);
        deleteLater();
        const QMargins frame = FrameOf(m_window);
        // If the assumed frame was right, the window already stands correctly. If its position is
        // no longer the one CentreWindow gave it, it has been moved since and is left there.
        if (frame != m_frame && m_window->pos() == m_placed)
            m_window->move(CentredPosition(m_area, m_window->size(), frame));
        return false;
    }

private:
    QWidget *m_window;
    QRect m_area;
    QPoint m_placed;
    QMargins m_frame;
};
}

QPoint CentredPosition(const QRect &area, const QSize &client, const QMargins &frame)
{
    // For an area of 1920 x 1080 at 0,0 the centre is 959,539. A client of 600 x 400 with margins
    // of 1 left, right and below and 30 above is 602 x 431 outside, so the result is 658,324. That
    // suits QWidget::move, which places a top-level window by its frame.
    const QSize outer = client.grownBy(frame);
    return area.center() - QPoint(outer.width() / 2, outer.height() / 2);
}

void CentreWindow(QWidget *window, const QRect &area)
{
    const QMargins frame = FrameOf(window);
    const QPoint placed = CentredPosition(area, window->size(), frame);
    window->move(placed);
    // With the window's own margins known, the move above was exact and no later correction is
    // needed.
    QWindow *handle = window->windowHandle();
    if (handle && !handle->frameMargins().isNull())
        return;
    // Recentring has no Q_OBJECT macro, so findChild cannot look for it by type; the object name
    // takes that role and makes the static_cast valid. No other direct child of a window may bear
    // this name. Reusing the object found avoids two filters on one window.
    auto *later = static_cast<Recentring *>(
        window->findChild<QObject *>(QLatin1String(Recentring::Name), Qt::FindDirectChildrenOnly));
    if (!later)
        later = new Recentring(window);
    later->Placed(area, placed, frame);
}

TPanel::TPanel(QWidget *parent, const QString &name, int left, int top, int width, int height, const QString &caption)
    : QLabel(caption, parent)
{
    Place(this, name, left, top, width, height);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    // A QLabel is transparent by default and would let the parent's background through.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

TBitBtn::TBitBtn(QWidget *parent, const QString &name, int left, int top, int width, int height, const QString &caption,
                 const QString &picture)
    : QPushButton(caption, parent)
{
    Place(this, name, left, top, width, height);
    if (!picture.isEmpty())
        setIcon(QIcon(picture));
    setIconSize(QSize(32, 32));
    setCursor(Qt::PointingHandCursor);
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter in an edit
    // could then press it.
    setAutoDefault(false);
    setDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}

// QPushButton answers Enter only when it is default or auto-default, and the constructor turns
// both off, so Enter is handled here. Enter with Ctrl, Shift or Alt goes on to the base class.
void TBitBtn::keyPressEvent(QKeyEvent *event)
{
    // The Enter key of the numeric pad arrives with KeypadModifier; without this mask it would not
    // count as a plain Enter.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

TSpeedButton::TSpeedButton(QWidget *parent, const QString &name, int left, int top, int width, int height,
                           const QString &caption, const QString &picture)
    : QToolButton(parent)
{
    Place(this, name, left, top, width, height);
    setText(caption);
    if (!picture.isEmpty())
        setIcon(QIcon(picture));
    setIconSize(QSize(32, 32));
    // A QToolButton shows only its icon by default; this brings the caption in beside it.
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Flat: the window's picture shows through, also under the mouse, where
    // the style's light hover panel would hide the white caption.
    setStyleSheet(QStringLiteral("QToolButton { color: white; background: transparent; border: 1px solid transparent;"
                                 " border-radius: 2px; }"
                                 "QToolButton:hover { border-color: rgba(255, 255, 255, 140); }"
                                 "QToolButton:pressed { background: rgba(0, 0, 0, 60); }"));
}

TEdit::TEdit(QWidget *parent, const QString &name, int left, int top, int width, int height, const QString &text)
    : QLineEdit(text, parent)
{
    Place(this, name, left, top, width, height);
}

// Runs OnKeyDown for every key that arrives, then OnKeyPress for a single printable character.
// Backspace, arrows and characters made of two UTF-16 units skip OnKeyPress and reach QLineEdit
// unchanged.
void TEdit::keyPressEvent(QKeyEvent *event)
{
    if (OnKeyDown)
        OnKeyDown(event->key(), event->modifiers());
    const QString text = event->text();
    if (OnKeyPress && text.size() == 1 && text.at(0).isPrint()) {
        QChar key = text.at(0);
        OnKeyPress(key);
        if (key != text.at(0)) {
            // The text of a key event cannot be exchanged in place, so a copy with the new
            // character goes to QLineEdit: a typed "A" that OnKeyPress turns into "a" is entered
            // as "a". The key code stays that of the original. The acceptance is copied back,
            // since Qt looks at the original event to decide whether the parent gets the key too.
            QKeyEvent replaced(event->type(), event->key(), event->modifiers(), QString(key), event->isAutoRepeat(),
                               ushort(event->count()));
            QLineEdit::keyPressEvent(&replaced);
            event->setAccepted(replaced.isAccepted());
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit Click();
}

void LowerCaseAsciiCapital(QChar &key)
{
    // "M" (77) becomes "m" (109). "É" (201) lies outside 65 to 90 and stays.
    if (key.unicode() >= 'A' && key.unicode() <= 'Z')
        key = QChar(key.unicode() + 32);
}

TMemo::TMemo(QWidget *parent, const QString &name, int left, int top, int width, int height) : QPlainTextEdit(parent)
{
    Place(this, name, left, top, width, height);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the next control instead of entering a tab character.
    setTabChangesFocus(true);
}

namespace {
// A piece is short enough to lay out at once even without a space in it.
constexpr qsizetype kLongestPiece = 4096;
// The state of a block that goes on from the one before, with no line end.
constexpr int kContinued = 1;

// What the text box takes for a line end.
bool EndsLine(QChar c)
{
    const char16_t u = c.unicode();
    return u <= u'\r' ? u == u'\n' || u == u'\r' : u == QChar::ParagraphSeparator || u == 0xFDD0 || u == 0xFDD1;
}

// Where a piece of a long line starting at `from` ends: after its last
// blank, so that words stay whole, or else at its length, never between
// the two halves of a character.
qsizetype PieceEnd(const QString &text, qsizetype from)
{
    qsizetype end = from + kLongestPiece;
    for (qsizetype i = end - 1; i > from + kLongestPiece / 2; --i)
        if (text.at(i) == QLatin1Char(' '))
            return i + 1;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return end;
}
}   // namespace

// Measures first whether any line exceeds kLongestPiece, and if not hands the text over as it is.
// Otherwise it inserts a line feed after each piece, notes in `continued` which blocks came from
// such a cut, and marks those blocks once the box has built them. Text() reads the marks to join
// the pieces.
void TMemo::SetText(const QString &text)
{
    qsizetype run = 0;
    for (const QChar c : text)
        if ((run = EndsLine(c) ? 0 : run + 1) > kLongestPiece)
            break;
    m_pieces = run > kLongestPiece;
    if (!m_pieces) {
        setPlainText(text);
        return;
    }
    QString shown;
    // A cut takes more than half of kLongestPiece, so the inserted line feeds fit in this reserve.
    shown.reserve(text.size() + text.size() / (kLongestPiece / 2) + 1);
    QList<bool> continued;   // per block of the box: whether it goes on from the one before
    qsizetype lineStart = 0;
    // The loop goes one step past the last character so that the final line, even an empty one, is
    // handled like the others and gets its entry in `continued`.
    for (qsizetype i = 0;; ++i) {
        const bool last = i == text.size();
        if (!last && !EndsLine(text.at(i)))
            continue;
        qsizetype from = lineStart;
        continued.append(false);
        // A line of 10,000 characters with no blank and no surrogates becomes pieces of 4096, 4096
        // and 1808, with the entries false, true, true.
        while (i - from > kLongestPiece) {
            const qsizetype end = PieceEnd(text, from);
            shown += QStringView(text).mid(from, end - from);
            shown += QLatin1Char('\n');
            continued.append(true);
            from = end;
        }
        shown += QStringView(text).mid(from, i - from);
        if (last)
            break;
        // The line end as given; CR LF is one, as the box takes it.
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            shown += text.at(i++);
        shown += text.at(i);
        lineStart = i + 1;
    }
    // The blocks exist only after this call, so their states can be set only now. They come in the
    // same order as the entries of `continued`.
    setPlainText(shown);
    qsizetype line = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next(), ++line)
        block.setUserState(line < continued.size() && continued.at(line) ? kContinued : -1);
}

// Without pieces, each line feed from toPlainText() simply becomes CR LF. With pieces, the text is
// put together block by block, and a block marked kContinued is joined to the one before with
// nothing between.
QString TMemo::Text() const
{
    const QString plain = toPlainText();
    if (!m_pieces)
        return QString(plain).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QString text;
    text.reserve(plain.size() + qsizetype(document()->blockCount()) * 2);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin() && block.userState() != kContinued)
            text += QStringLiteral("\r\n");
        // A block's position counts one separator per earlier block, as does `plain`, so it serves
        // as an index there. Its length includes its own separator, hence the 1 taken off.
        text += QStringView(plain).mid(block.position(), block.length() - 1);
    }
    return text;
}

void TMemo::mousePressEvent(QMouseEvent *event)
{
    // Noted on press so that the release can tell whether a left press began in the text. Pressing
    // another button meanwhile clears it, and no Click follows.
    m_pressed = event->button() == Qt::LeftButton;
    QPlainTextEdit::mousePressEvent(event);
}

void TMemo::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton;
    m_pressed = false;
    QPlainTextEdit::mouseReleaseEvent(event);
    if (click)
        emit Click();
}

TListBox::TListBox(QWidget *parent, const QString &name, int left, int top, int width, int height)
    : QListView(parent), m_model(new QStringListModel(this))
{
    Place(this, name, left, top, width, height);
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The items of a string list model are editable, so a double click would otherwise open an
    // editor in the list.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view may measure one entry and use its size for the rest, which matters for long lists.
    setUniformItemSizes(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    setPalette(palette);
}

int TListBox::ItemIndex() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

// An index outside the list, -1 included, clears the selection. Otherwise the focus entry moves
// along with the selection, so the arrow keys go on from there. Click is emitted only in the event
// handlers, so none is raised here.
void TListBox::SetItemIndex(int index)
{
    if (index < 0 || index >= count()) {
        clearSelection();
        return;
    }
    const QModelIndex entry = m_model->index(index);
    selectionModel()->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect);
    scrollTo(entry);
}

void TListBox::addItem(const QString &text)
{
    const int row = m_model->rowCount();
    // The new row is empty until setData fills it.
    m_model->insertRows(row, 1);
    m_model->setData(m_model->index(row), text);
}

void TListBox::addItems(const QStringList &texts)
{
    // setStringList replaces the whole content in one reset, quick but with the loss of any
    // selection. It is therefore used only for an empty list; otherwise the texts are appended row
    // by row.
    if (m_model->rowCount() == 0)
        m_model->setStringList(texts);
    else
        for (const QString &text : texts)
            addItem(text);
}

void TListBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();   // a right click does not select
        return;
    }
    QListView::mousePressEvent(event);
    // Pressing an entry that is already selected raises Click again. A press on the empty space
    // below the last entry raises none, even if an entry is selected.
    if (indexAt(event->position().toPoint()).isValid() && ItemIndex() >= 0)
        emit Click();
}

void TListBox::mouseReleaseEvent(QMouseEvent *event)
{
    const int before = ItemIndex();
    QListView::mouseReleaseEvent(event);
    // The press has already raised Click, so the release does so only when the base class changes
    // the selection during it.
    if (event->button() == Qt::LeftButton && ItemIndex() != before && ItemIndex() >= 0)
        emit Click();
}

void TListBox::keyPressEvent(QKeyEvent *event)
{
    const int before = ItemIndex();
    QListView::keyPressEvent(event);
    // Down on the last entry changes nothing and so raises no Click.
    if (ItemIndex() != before && ItemIndex() >= 0)
        emit Click();
}

void TListBox::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(QPoint(0, 0));
    emit ContextPopup(at);
}

TComboBox::TComboBox(QWidget *parent, const QString &name, int left, int top, int width, int height,
                     const QStringList &items, bool editable)
    : QComboBox(parent)
{
    Place(this, name, left, top, width, height);
    setEditable(editable);
    setInsertPolicy(QComboBox::NoInsert);
    addItems(items);
    // The drop-down opens without scrolling: 3 items give a limit of 8, 20 items one of 20.
    setMaxVisibleItems(qMax(8, items.size()));
    // Qt selects the first item when items enter an empty box; this undoes it, so it must follow
    // addItems.
    setCurrentIndex(-1);
}

void TComboBox::SetItemIndex(int index)
{
    // With 5 items, 4 selects the last one, while 5 counts as no selection.
    setCurrentIndex(index < count() ? index : -1);
    if (index < 0 && isEditable())
        setEditText(QString());
}

TCheckBox::TCheckBox(QWidget *parent, const QString &name, int left, int top, int width, int height,
                     const QString &caption)
    : QCheckBox(caption, parent)
{
    Place(this, name, left, top, width, height);
}

TRadioButton::TRadioButton(QWidget *parent, const QString &name, int left, int top, int width, int height)
    : QRadioButton(parent)
{
    Place(this, name, left, top, width, height);
    setAutoExclusive(true);
}

void TRadioButton::SetChecked(bool checked)
{
    // Only unchecking a checked button needs the detour below.
    if (checked || !isChecked()) {
        setChecked(checked);
        return;
    }
    // Qt refuses to uncheck the checked button of an exclusive group.
    setAutoExclusive(false);
    // Works only while the button is out of the exclusive group. It must rejoin afterwards, or
    // checking another button would no longer uncheck this one.
    setChecked(false);
    setAutoExclusive(true);
}

TStatusBar::TStatusBar(QWidget *parent, const QString &name, int left, int top, int width, int height,
                       const QList<int> &panelWidths)
    : QStatusBar(parent)
{
    Place(this, name, left, top, width, height);
    setSizeGripEnabled(false);
    setAutoFillBackground(true);
    setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < panelWidths.size(); ++i) {
        auto *panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("%1Panel%2").arg(name).arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setFont(WindowFont());
        // Widths of 100, 150 and 50 give two fixed panels; the third ignores its 50 and stretches
        // over the rest.
        const bool last = i == panelWidths.size() - 1;
        if (!last)
            panel->setFixedWidth(panelWidths.at(i));
        addPermanentWidget(panel, last ? 1 : 0);
        m_panels << panel;
    }
}

TModalForm::TModalForm(QWidget *parent) : QDialog(parent)
{
    setModal(true);
    setFont(WindowFont());
}

// Arms FormActivate for this showing and clears the result of the previous one before exec()
// blocks. It returns the value that FinishClose passes to done().
int TModalForm::ShowModal()
{
    m_activatePending = true;
    m_modalResult = mrNone;
    return exec();
}

// Several calls before the close takes effect cause one close, with the last result: mrOk followed
// by mrCancel returns 2.
void TModalForm::SetModalResult(int result)
{
    m_modalResult = result;
    if (m_closePending)
        return;
    m_closePending = true;
    // The close takes effect once the running handler has returned.
    QTimer::singleShot(0, this, [this] { FinishClose(); });
}

void TModalForm::FinishClose()
{
    m_closePending = false;
    // Guard shows an exception from FormClose in the error box and returns, so done() still runs
    // and exec() ends.
    Guard([this] { FormClose(); });
    done(m_modalResult);
}

void TModalForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_activatePending) {
        // Cleared before the call, so a show event that arrives while FormActivate runs does not
        // start it again.
        m_activatePending = false;
        Guard([this] { FormActivate(); });
    }
}

void TModalForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();   // these windows close only by their buttons
        return;
    }
    QDialog::keyPressEvent(event);
}

void TModalForm::closeEvent(QCloseEvent *event)
{
    // QDialog would hide the window at once. Ignoring the event leaves the hiding to FinishClose,
    // so FormClose runs first. A disabled close button ignores click(), and the window then stays
    // open.
    event->ignore();
    if (!isVisible())
        return;
    if (m_closeButton)
        m_closeButton->click();
    else
        Close();
}
