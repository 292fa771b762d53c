/*
 * Builds the main window, opens film.dbf and the loan book beside it, and routes clicks, keys and
 * menu choices to the handlers. Work is spread over three moments: the constructor makes the
 * controls, opens the data and loads the settings; the first activation reconciles the loans, then
 * fills the list and the status bar; closing writes the settings. The handlers share Table1 and
 * its cursor, so a record read depends on the last seek or walk. Handlers are called through a
 * guard, so that an exception ends the action and not the program.
 */
#include "windows/Main_Tivro.h"
#include "windows/Startup.h"
#include "dbase/Clock.h"
#include "dbase/Notices.h"
#include "loans/LoanBook.h"
#include "loans/Lending.h"

#include "platform/Application.h"
#include "platform/RegionalFormats.h"
#include "windows/Main_Ajout.h"
#include "windows/Main_Option.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

// Set by the constructor and null again once that window is destroyed.
TForm1 *Form1 = nullptr;

TForm1::TForm1()
{
    // Set before anything else, so that code reached from the rest of the constructor through the
    // global already finds this window.
    Form1 = this;
    LastDescription.clear();   // nothing shown yet in this run
    BuildControls();

    // The folder is remembered as it was at the start: the star, loan and no-poster pictures are
    // loaded from it, even if the process's current directory changes later.
    StartDir = QDir::currentPath();

    // Folder, file name and notices are all given before SetActive opens the table, so that
    // anything noticed during the opening already has a place to go.
    Table1 = std::make_unique<Table>();
    Table1->SetDatabaseName(QDir::currentPath());
    Table1->SetTableName(QStringLiteral("film.dbf"));
    Table1->SetNotices(EngineNotices());
    Table1->SetActive(true);
    Loans = std::make_unique<LoanBook>(StartDir);

    // Last, because the settings act on a finished window. The guard keeps a failure to read them
    // from leaving the constructor, so the window still comes up.
    Guard([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // Cleared only if the global still names this object; a window created later would keep its
    // own entry.
    if (Form1 == this)
        Form1 = nullptr;
}

// Lays out every control at fixed pixel positions. Order matters: a sibling created later is drawn
// above the earlier ones, so the background comes first and each box comes before the text it
// carries. This runs before Table1 exists, so nothing called from here may read a record.
void TForm1::BuildControls()
{
    using Draw = TImage::Draw;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Filmorel - Version 1.0"));
    // CustomizeWindowHint drops the default title-bar buttons, leaving just those listed: there is
    // no maximise button, in keeping with the fixed size below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The height is the 454 pixels of background plus the 19 of the status bar: 454 + 19 = 473.
    setFixedSize(534, 473);
    setFont(WindowFont());
    // There may be no primary screen, in which case the system places the window. The available
    // geometry leaves out taskbars and docks.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        CentreWindow(this, screen->availableGeometry());

    const QString strip = QStringLiteral(":/window/bandeau.png");
    const QString box = QStringLiteral(":/window/cadre.png");
    const QString bar = QStringLiteral(":/window/degrade.png");
    auto picture = [this](const QString &name, int l, int t, int w, int h, const QString &res,
                          Draw draw = Draw::Stretch) {
        auto *made = new TImage(this, name, l, t, w, h, draw);
        made->SetResource(res);
        return made;
    };

    Image20 = picture("Image20", 0, 0, 534, 454, ":/window/fond.png", Draw::TopLeft);
    Panel1 = new TPanel(this, "Panel1", 8, 0, 177, 17);
    Image6 = picture("Image6", 8, 16, 177, 9, bar);
    Image5 = picture("Image5", 8, 296, 177, 9, bar);
    Image1 = picture("Image1", 8, 24, 177, 273, ":/window/logo.png");
    Image1->setCursor(Qt::PointingHandCursor);
    // Starts with height 0 at the poster's own position, so the poster shows and takes the clicks.
    // RollDescription adds 273 steps of one pixel, which covers the poster's 273 exactly; a change
    // to either height must be made in both places and in DescriptionHeight.
    Memo1 = new TMemo(this, "Memo1", 8, 24, 177, 0);
    Memo1->setReadOnly(true);
    Memo1->setCursor(Qt::PointingHandCursor);
    // The text area is a child widget with a cursor of its own, so setting it on the memo alone
    // would not show over the text.
    Memo1->viewport()->setCursor(Qt::PointingHandCursor);
    Image13 = picture("Image13", 192, 24, 145, 15, strip);
    Image12 = picture("Image12", 192, 82, 145, 15, strip);
    Image11 = picture("Image11", 192, 138, 145, 15, strip);
    Image8 = picture("Image8", 192, 194, 145, 15, strip);
    Image7 = picture("Image7", 192, 250, 145, 15, strip);
    Label1 = MakeLabel(this, "Label1", 219, 23, 93, 13, QStringLiteral("Qualitée globale"));
    Image2 = picture("Image2", 192, 39, 145, 33, box);
    qualite = picture("qualite", 240, 47, 57, 17, ":/window/etoiles.png", Draw::Center);
    Label7 = MakeLabel(this, "Label7", 229, 82, 71, 13, QStringLiteral("Son / Image"));
    Image9 = picture("Image9", 192, 96, 145, 33, box);
    son = MakeLabel(this, "son", 232, 96, 3, 13, QString());
    // Width 0 is enough while the text is empty: SetCaption resizes the label to its text whenever
    // a film is shown. The same holds for Label10, Label2 and Label3.
    Label11 = MakeLabel(this, "Label11", 224, 104, 0, 15, QString(), Qt::white, true);
    Label8 = MakeLabel(this, "Label8", 229, 138, 70, 13, QStringLiteral("Disponibilité"));
    Image10 = picture("Image10", 192, 152, 145, 33, box);
    image = MakeLabel(this, "image", 232, 152, 3, 13, QString());
    dispo = new TImage(this, "dispo", 208, 160, 17, 17, Draw::Center);
    // Hidden until a film is shown: ShowLoanState reveals it and ClearDetails hides it again.
    dispo->setVisible(false);
    Label10 = MakeLabel(this, "Label10", 232, 160, 0, 15, QString(), Qt::white, true);
    Label5 = MakeLabel(this, "Label5", 242, 194, 55, 13, QStringLiteral("Catégorie"));
    Image3 = picture("Image3", 192, 208, 145, 33, box);
    Label2 =
        MakeLabel(this, "Label2", 224, 216, 0, 15, QString(), QGuiApplication::palette().color(QPalette::Base), true);
    // Sized in pixels, like the layout, so that the text keeps to its box at any font resolution.
    // Qt substitutes another font where this one is not installed.
    QFont categoryFont(QStringLiteral("Baskerville Old Face"));
    categoryFont.setPixelSize(15);
    categoryFont.setBold(true);
    Label2->setFont(categoryFont);
    Label6 = MakeLabel(this, "Label6", 237, 250, 65, 13, QStringLiteral("Rangement"));
    Image4 = picture("Image4", 192, 264, 145, 33, box);
    Label3 = MakeLabel(this, "Label3", 256, 272, 0, 15, QString(), Qt::white, true);
    // Label2 is left out because it has just received its own font.
    for (QLabel *value : {Label11, Label10, Label3})
        value->setFont(WindowFont(15, true));
    Panel2 = new TPanel(this, "Panel2", 344, 0, 177, 17, QStringLiteral("Votre Filmorel"));
    Image17 = picture("Image17", 344, 16, 177, 9, bar);
    Image16 = picture("Image16", 344, 296, 177, 9, bar);
    ListBox1 = new TListBox(this, "ListBox1", 344, 24, 177, 273);
    Image19 = picture("Image19", 8, 313, 329, 15, strip);
    Label9 = MakeLabel(this, "Label9", 104, 315, 118, 13, QStringLiteral("Recherche d'un ffilm"));
    Image18 = picture("Image18", 8, 328, 329, 65, box);
    Edit1 = new TEdit(this, "Edit1", 20, 359, 189, 21, QStringLiteral("Titre Film"));
    SpeedButton2 = new TSpeedButton(this, "SpeedButton2", 216, 340, 105, 41, QStringLiteral("Rechercher"),
                                    ":/window/btn_rechercher.png");
    Image15 = picture("Image15", 344, 313, 177, 15, strip);
    Label4 = MakeLabel(this, "Label4", 357, 315, 145, 13, QStringLiteral("Sélection  du type de film"));
    Image14 = picture("Image14", 344, 328, 177, 65, box);
    ComboBox3 = new TComboBox(this, "ComboBox3", 352, 352, 161, 21, FilterItems(), false);
    BitBtn2 =
        new TBitBtn(this, "BitBtn2", 8, 400, 145, 41, QStringLiteral("&Ajouter Divx"), ":/window/btn_ajouter_divx.png");
    BitBtn6 = new TBitBtn(this, "BitBtn6", 192, 400, 145, 41, QStringLiteral("Générer fichier Excel"),
                          ":/window/btn_excel.png");
    BitBtn1 = new TBitBtn(this, "BitBtn1", 376, 400, 145, 41, QStringLiteral("Options"), ":/window/btn_options.png");
    // The three panels take 300 + 115 + 100 = 515 of the 534 pixels.
    StatusBar1 = new TStatusBar(this, "StatusBar1", 0, 454, 534, 19, {300, 115, 100});

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Mofifier1 = PopupMenu1->addAction(QStringLiteral("Modifier"));
    Supprimer1 = PopupMenu1->addAction(QStringLiteral("Supprimer"));
    Prter1 = PopupMenu1->addAction(QStringLiteral("Prêter"));
    Rendre1 = PopupMenu1->addAction(QStringLiteral("Rendre"));
    Mofifier1->setObjectName(QStringLiteral("Mofifier1"));
    Supprimer1->setObjectName(QStringLiteral("Supprimer1"));
    Prter1->setObjectName(QStringLiteral("Prter1"));
    Rendre1->setObjectName(QStringLiteral("Rendre1"));
    // Table1 is still null here. The handler gets by because it tests the selection first and
    // reads Dispo only when a title is selected; that order must be kept.
    PopupMenu1Change();   // nothing selected yet: every item starts hidden

    // What a screen reader says of the controls without a caption of their own.
    ListBox1->setAccessibleName(Panel2->text());
    ComboBox3->setAccessibleName(Label4->text());
    Label4->setBuddy(ComboBox3);   // on Linux a combo box is named by its label
    Label9->setBuddy(Edit1);
    Edit1->setAccessibleName(Label9->text());
    Memo1->setAccessibleName(QStringLiteral("Description du film"));
    Image1->setAccessibleName(QStringLiteral("Affiche"));
    dispo->setAccessibleName(Label8->text());
    // The controls that show a film's values keep the value as their name,
    // so that a screen reader says it; what they show is their description.
    const QList<QPair<QWidget *, QString>> values = {{Panel1, QStringLiteral("Titre du film")},
                                                     {qualite, Label1->text()},
                                                     {Label11, Label7->text()},
                                                     {Label10, Label8->text()},
                                                     {Label2, Label5->text()},
                                                     {Label3, Label6->text()}};
    for (const auto &[control, role] : values)
        control->setAccessibleDescription(role);

    // The tab order, and nothing else takes the focus by Tab.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child != Memo1 && child != ListBox1 && child != Edit1 && child != ComboBox3
            && !qobject_cast<QPushButton *>(child))
            child->setFocusPolicy(Qt::NoFocus);
    // Starts with the button that receives the focus at the first activation.
    SetTabOrder({BitBtn2, BitBtn6, ComboBox3, ListBox1, Edit1, Memo1, BitBtn1});

    connect(BitBtn2, &QPushButton::clicked, this, Handler(this, &TForm1::BitBtn2Click));
    connect(BitBtn6, &QPushButton::clicked, this, Handler(this, &TForm1::BitBtn6Click));
    connect(BitBtn1, &QPushButton::clicked, this, Handler(this, &TForm1::BitBtn1Click));
    // activated is raised by the user's choice alone, not by setCurrentIndex, so ReloadAllTitles
    // can put the filter back without setting off a second fill and clearing the details.
    connect(ComboBox3, &QComboBox::activated, this, Handler(this, &TForm1::ComboBox3Change));
    connect(ListBox1, &TListBox::Click, this, Handler(this, &TForm1::ListBox1Click));
    connect(ListBox1, &TListBox::ContextPopup, this,
            [this](const QPoint &at) { Guard([&] { ListBox1ContextPopup(at); }); });
    connect(Image1, &TImage::Click, this, Handler(this, &TForm1::Image1Click));
    connect(Memo1, &TMemo::Click, this, Handler(this, &TForm1::Memo1Click));
    connect(Edit1, &TEdit::Click, this, Handler(this, &TForm1::Edit1Click));
    Edit1->OnKeyDown = [this](int key, Qt::KeyboardModifiers shift) { Guard([&] { Edit1KeyDown(key, shift); }); };
    // The character is passed by reference so that the handler can replace it before it is
    // entered: a typed A becomes a.
    Edit1->OnKeyPress = [this](QChar &key) { Edit1KeyPress(key); };
    connect(SpeedButton2, &QToolButton::clicked, this, Handler(this, &TForm1::SpeedButton2Click));
    connect(Mofifier1, &QAction::triggered, this, Handler(this, &TForm1::Mofifier1Click));
    connect(Supprimer1, &QAction::triggered, this, Handler(this, &TForm1::Supprimer1Click));
    connect(Prter1, &QAction::triggered, this, Handler(this, &TForm1::Prter1Click));
    connect(Rendre1, &QAction::triggered, this, Handler(this, &TForm1::Rendre1Click));
}

// Runs inside the constructor, before the window is shown, so a stay-on-top flag applied here goes
// through SetFormStyle without any hiding and showing.
void TForm1::FormCreate()
{
    LoadSettings();
}

// Runs once, at the first activation. The loans are reconciled before the titles are read, and
// ReloadAllTitles starts from First(), so it does not matter where the reconciliation leaves the
// cursor. The time shown is that of this moment, not a running clock.
void TForm1::FormActivate()
{
    ReconcileLoans();
    ComboBox3->setCurrentIndex(1);
    ReloadAllTitles();
    StatusBar1->SetPanelText(1, LongTimeString(QTime::currentTime()));
    StatusBar1->SetPanelText(2, ShortDateString(QDate::currentDate()));
}

// The loan book learns of the loans and returns made elsewhere since the
// last run. A book it cannot use is said; the catalogue works all the same.
void TForm1::ReconcileLoans()
{
    // Caught here rather than left to the caller's guard, which would abandon the rest of
    // FormActivate and leave the list empty.
    try {
        Lending::Reconcile(*Table1, StartDir, Clock::System().Today());
    } catch (const std::exception &e) {
        ShowCaughtException(e);
    }
}

// Lets the exception of a failed write through; closeEvent catches it.
void TForm1::FormClose()
{
    SaveSettings();
}

void TForm1::BitBtn2Click()
{
    Form2->ShowModal();
}

void TForm1::BitBtn1Click()
{
    Form5->ShowModal();
}

// Does nothing when the flag already has the wanted value, which spares a visible window from
// vanishing and reappearing.
void TForm1::SetFormStyle(bool stayOnTop)
{
    if (StaysOnTop() == stayOnTop)
        return;
    // Must be read before the flag changes, since the change itself hides the window. A window not
    // yet shown gives false and stays hidden.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, stayOnTop);
    if (shown)
        show();   // changing a window's flags hides it
}

// Reads the window's own flags instead of keeping a copy that could drift from them.
bool TForm1::StaysOnTop() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

bool TForm1::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // Once per run: later activations (a modal window or a box closing)
    // must not reset the filter or the time.
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        // Set before FormActivate runs: an error box opened from there activates this window again
        // when it closes, and that must not start a second pass.
        m_activated = true;
        BitBtn2->setFocus(Qt::ActiveWindowFocusReason);
        Guard([this] { FormActivate(); });
    }
    return handled;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A settings file that cannot be written is reported, and the program
    // still ends: the user must never be kept in a window that will not close.
    Guard([this] { FormClose(); });
    event->accept();
}
