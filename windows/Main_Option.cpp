/*
 * Shows the options window and holds the stay-on-top choice. Ticking the box changes the program
 * settings at once, through the reference StayOnTop, but the main window follows only when the
 * close button is clicked. LoadSettings applies the stored choice the same way, and SaveSettings
 * writes out whatever the settings then hold.
 */
#include "windows/Main_Option.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Picture.h"
#include "settings/Settings.h"
#include "windows/MainWindow.h"

#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>

TForm5 *Form5 = nullptr;
// A reference, not a copy: what Read loads and what the check box stores are the same variable, so
// nothing has to be copied back before Write.
bool &StayOnTop = ProgramSettings().StayOnTop;

namespace {
// Product settings, given at configure time.
const QString MakerName = QString::fromUtf8(FILMOREL_MAKER_NAME);
// Serves both as the visible text of Label3 and as the address its click opens, so the two cannot
// differ.
const QString ContactEmail = QString::fromUtf8(FILMOREL_CONTACT_EMAIL);
}

TForm5::TForm5() : TModalForm(MainWindow::Widget())
{
    Form5 = this;
    BuildControls();
}

void TForm5::BuildControls()
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Option de Filmorel"));
    // No border icons: the window is closed with "&Fermer" only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Fixed before centring, which needs the final size; the background image below has the same
    // 450 by 295.
    setFixedSize(450, 295);
    // A window moved before its first showing is not re-centred on its parent.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        CentreWindow(this, screen->geometry());

    // Created first, because later siblings are stacked above earlier ones and the background must
    // stay beneath the controls.
    Image20 = new TImage(this, QStringLiteral("Image20"), 0, 0, 450, 295, TImage::Draw::TopLeft);
    Image20->SetResource(QStringLiteral(":/window/fond.png"));
    CheckBox1 = new TCheckBox(this, QStringLiteral("CheckBox1"), 8, 8, 15, 15, QStringLiteral("CheckBox1"));
    Label1 = MakeLabel(this, QStringLiteral("Label1"), 24, 10, 136, 13, QStringLiteral("Afficher en premier plan"));
    // The box's own caption is cut off; screen readers get the visible one.
    CheckBox1->setAccessibleName(Label1->text());
    BitBtn1 = new TBitBtn(this, QStringLiteral("BitBtn1"), 8, 64, 121, 41, QStringLiteral("&Aide"),
                          QStringLiteral(":/window/btn_aide.png"));
    BitBtn1->unsetCursor();   // only "&Fermer" shows the hand
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 112, 433, 121);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Label6 = MakeLabel(this, QStringLiteral("Label6"), 24, 128, 407, 52,
                       QStringLiteral("Voici la toute première version de Filmorel !  Celle ci comporte les \n"
                                      "principales fonctions utiles pour une bonne gestion des DivX.\n"
                                      "Si Filmorel remporte un succès au près des utilisateurs d'autres\n"
                                      "versions sortiront avec des améliorations proposées et d'autres options."));
    Label5 = MakeLabel(this, QStringLiteral("Label5"), 24, 192, 377, 26,
                       QStringLiteral("Pour toute suggestion de votre part ou pour tout rapport de Bogue\n"
                                      "merci de bien vouloir m'écrire au mail ci dessous"));
    // At 159 wide its right edge is 166, so Label3 keeps to 168; at 200 wide the edge is 207 and
    // Label3 starts at 208.
    Label2 = MakeLabel(this, QStringLiteral("Label2"), 8, 248, 159, 13,
                       QStringLiteral("Réalisé par ") + MakerName + QStringLiteral(" : "));
    // A longer credit than the window was drawn for pushes the address along.
    Label3 = MakeLabel(this, QStringLiteral("Label3"), qMax(168, Label2->geometry().right() + 1), 248, 121, 13,
                       ContactEmail, Qt::yellow);
    // font() gives a copy to change, so it has to be set back on the label.
    QFont underlined = Label3->font();
    underlined.setUnderline(true);
    Label3->setFont(underlined);
    Label3->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal; eventFilter turns its mouse release into a click.
    Label3->installEventFilter(this);
    Label4 = MakeLabel(this, QStringLiteral("Label4"), 8, 272, 134, 13, QStringLiteral("Filmorel version 1.0"));
    BitBtn2 = new TBitBtn(this, QStringLiteral("BitBtn2"), 320, 248, 121, 41, QStringLiteral("&Fermer"),
                          QStringLiteral(":/window/btn_fermer.png"));
    SetCloseButton(BitBtn2);

    // Keyboard focus stays with the three controls of the tab order below.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child != CheckBox1 && child != BitBtn1 && child != BitBtn2)
            child->setFocusPolicy(Qt::NoFocus);
    SetTabOrder({CheckBox1, BitBtn2, BitBtn1});

    // toggled also fires when code changes the box, not just on a user's click.
    connect(CheckBox1, &QCheckBox::toggled, this, Handler(this, &TForm5::CheckBox1Click));
    connect(BitBtn1, &QPushButton::clicked, this, Handler(this, &TForm5::BitBtn1Click));
    connect(BitBtn2, &QPushButton::clicked, this, Handler(this, &TForm5::BitBtn2Click));
}

// The label that was pressed also receives the release when the pointer has left it, so the
// position test lets the user cancel by dragging off. Other events go on to the base class.
bool TForm5::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && Label3->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        Guard([this] { Label3Click(); });
        return true;
    }
    return TModalForm::eventFilter(watched, event);
}

void TForm5::FormActivate()
{
    // If this flips the box, CheckBox1Click runs and stores the same value again, which changes
    // nothing.
    CheckBox1->setChecked(StayOnTop);
}

void TForm5::CheckBox1Click()
{
    StayOnTop = CheckBox1->isChecked();
}

void TForm5::BitBtn2Click()
{
    // Until this point a changed tick has no visible effect on the main window.
    MainWindow::SetFormStyle(StayOnTop);
    Close();
}

void TForm5::BitBtn1Click()
{
    // fromLocalFile builds a proper file URL from the path, so spaces in the start-up directory do
    // no harm.
    Dialogs::Current().OpenUrl(this, QUrl::fromLocalFile(MainWindow::StartDir() + QStringLiteral("/aide/aide.htm")));
}

void TForm5::Label3Click()
{
    Dialogs::Current().OpenUrl(this, QUrl(QStringLiteral("mailto:") + ContactEmail));
}

// Call it once the main window exists, since SetFormStyle goes through it. Read comes first, or
// the old value of StayOnTop would be applied.
void LoadSettings()
{
    ProgramSettings().Read();
    MainWindow::SetFormStyle(StayOnTop);
}

// Includes a tick made in the options window, as that is already in the settings.
void SaveSettings()
{
    ProgramSettings().Write();
}
