#include "windows/Pret.h"
#include "windows/Startup.h"
#include "dbase/Notices.h"

#include "catalogue/Film.h"
#include "catalogue/TextRules.h"
#include "dbase/Clock.h"
#include "loans/Lending.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "windows/MainWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

TForm3 *Form3 = nullptr;

namespace {
// The window's outer size, frame included.
constexpr int OuterWidth = 240;
constexpr int OuterHeight = 144;
// Its client area under a classic sizeable frame (4-pixel borders, a
// 19-pixel caption), used until the platform tells the real frame.
constexpr int ClientWidth = 232;
constexpr int ClientHeight = 117;
}

TForm3::TForm3() : TModalForm(MainWindow::Widget()), Table1(std::make_unique<Table>())
{
    Form3 = this;
    BuildControls();

    Table1->SetDatabaseName(QDir::currentPath());
    Table1->SetTableName(QStringLiteral("film.dbf"));
    Table1->SetNotices(EngineNotices());
    Table1->SetActive(true);
    // A name longer than the column would be refused: typing stops there,
    // and a longer paste is refused with a word.
    LimitLength(Edit1, Table1->FieldByName("Dispo").Size(), Edit1->accessibleName());
}

void TForm3::BuildControls()
{
    using Draw = TImage::Draw;
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Prêt d'un DivX"));
    // A sizeable frame with a caption and no title-bar buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(ClientWidth, ClientHeight);
    // Centred on the desktop once; an explicit position also keeps Qt from
    // centring it over the main window at every showing, so it reopens
    // where it was left.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(OuterWidth / 2, OuterHeight / 2));

    Image1 = new TImage(this, "Image1", 0, 0, ClientWidth, ClientHeight, Draw::TopLeft);
    Image1->SetResource(":/window/fond.png");
    Image13 = new TImage(this, "Image13", 8, 8, 209, 15);
    Image13->SetResource(":/window/bandeau.png");
    Image4 = new TImage(this, "Image4", 8, 16, 209, 41);
    Image4->SetResource(":/window/cadre.png");
    Label1 = MakeLabel(this, "Label1", 80, 8, 58, 13, QStringLiteral("Ptrêter à :"));
    Edit1 = new TEdit(this, "Edit1", 24, 27, 177, 21);
    Edit1->setAccessibleName(QStringLiteral("Prêter à"));   // the label's text without its typo
    Label1->setBuddy(Edit1);
    BitBtn1 = new TBitBtn(this, "BitBtn1", 8, 64, 89, 41, QStringLiteral("OK"), ":/window/btn_ok.png");
    BitBtn2 = new TBitBtn(this, "BitBtn2", 128, 64, 89, 41, QStringLiteral("Abandon"), ":/window/btn_abandon.png");
    SetCloseButton(BitBtn2);

    SetTabOrder({Edit1, BitBtn1, BitBtn2});
    Edit1->setFocus();

    // Each button sets its modal result before its handler runs; the window
    // closes once the handler has returned.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        SetModalResult(mrOk);
        Guard([this] { BitBtn1Click(); });
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(mrAbort); });
}

void TForm3::FormActivate()
{
    setWindowTitle(QStringLiteral(" Prêt du film ") + MainWindow::Title(MainWindow::SelectedIndex()));
}

void TForm3::BitBtn1Click()
{
    // Lending to nobody would report a loan that did not happen. A name of
    // blanks only counts as none: it shows no borrower, and a dBASE text
    // column of blanks reads as empty in other dBASE programs.
    if (Edit1->text().trimmed().isEmpty()) {
        SetModalResult(mrNone);   // before the message: its event loop would close us
        Dialogs::Current().Message(this, QStringLiteral("Indiquez le nom de la personne à qui vous prêtez ce film"));
        Edit1->setFocus();
        return;
    }
    // A tab or a line break in the name would break the export's line.
    if (const QString fault = TextRules::OneLineFieldFault(Edit1->accessibleName(), Edit1->text()); !fault.isEmpty()) {
        SetModalResult(mrNone);
        Dialogs::Current().Message(this, fault);
        Edit1->setFocus();
        return;
    }
    // As typed, composed: an accent typed after its letter is the accented letter.
    const QString name = Edit1->text().normalized(QString::NormalizationForm_C);
    const QString title = MainWindow::Title(MainWindow::SelectedIndex());
    if (SeekTitle(*Table1, title)) {
        // Dispo as typed, and the day in the loan book, both or neither.
        Lending::Lend(*Table1, title, name, Clock::System().Today());
        SetStatusMessage(title + QStringLiteral(" prêté à ") + name);
    }
    MainWindow::ShowSelectedFilm();
}

void TForm3::done(int result)
{
    if (result == mrNone)
        return;
    TModalForm::done(result);
}

void TForm3::FitOuterSize()
{
    if (m_outerSizeFitted || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;   // not known yet (or no frame at all): keep the classic client size
    m_outerSizeFitted = true;
    resize(OuterWidth - frame.left() - frame.right(), OuterHeight - frame.top() - frame.bottom());
}

bool TForm3::event(QEvent *event)
{
    const bool handled = TModalForm::event(event);
    // The frame is known once the window is on screen, under some window
    // managers only once it is active.
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
        FitOuterSize();
    return handled;
}

void TForm3::resizeEvent(QResizeEvent *event)
{
    TModalForm::resizeEvent(event);
    if (Image1)
        Image1->resize(size());   // the background fills the window
}
