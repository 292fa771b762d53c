// The details pane of the main window: one film, its poster and, on demand,
// its description rolled over the poster.
#include "windows/Main_Tivro.h"

#include <QDir>
#include "windows/Startup.h"

#include "catalogue/Categories.h"
#include "catalogue/Film.h"
#include "catalogue/Posters.h"
#include "dbase/Clock.h"
#include "loans/LoanBook.h"
#include "loans/LoanText.h"
#include "error/Exception.h"
#include "settings/Settings.h"

QString LastDescription;

namespace {
void SetCaption(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}
constexpr int DescriptionHeight = 273;   // exactly the poster's height
}

void TForm1::ShowPoster()
{
    try {
        // A catalogue moved to another folder still shows its posters.
        const QString stored = Table1->FieldByName("Affiche").AsString();
        const QString moved = MovedPoster(stored, QDir::currentPath());
        Image1->LoadFromFile(moved.isEmpty() ? stored : moved);
    } catch (const std::exception &) {
        Image1->LoadFromFile(NoPoster(StartDir));
    }
}

void TForm1::ShowRecord(bool rememberDescription)
{
    ShowPoster();
    if (rememberDescription)
        LastDescription = Table1->FieldByName("Descrip").AsString();
    Memo1->SetText(Table1->FieldByName("Descrip").AsString());
    Panel1->setText(Table1->FieldByName("Film").AsString());
    SetCaption(Label2, Table1->FieldByName("Type").AsString());
    SetCaption(Label3, Table1->FieldByName("Ranger").AsString());
    SetCaption(Label11, Table1->FieldByName("ImgSon").AsString());
    ShowStars();
    ShowEngineNotices(this);   // a description found damaged
}

void TForm1::ShowStars()
{
    for (int stars = 1; stars <= 4; ++stars)
        if (Table1->FieldByName("Qualiter").AsString() == QString::number(stars)) {
            qualite->LoadFromFile(StartDir + QStringLiteral("/image/etoile%1.gif").arg(stars));
            // The picture's value, for a screen reader.
            qualite->setAccessibleName(stars == 1 ? QStringLiteral("1 étoile")
                                                  : QStringLiteral("%1 étoiles").arg(stars));
            return;
        }
}

void TForm1::ShowLoanState()
{
    dispo->setVisible(true);
    if (Table1->FieldByName("Dispo").AsString().isEmpty()) {
        dispo->LoadFromFile(StartDir + "/image/hvert.gif");
        SetCaption(Label10, QStringLiteral("Dispo."));
    } else {
        dispo->LoadFromFile(StartDir + "/image/horange.gif");
        SetCaption(Label10, Table1->FieldByName("Dispo").AsString());
    }
    ShowLoanSentence();
}

void TForm1::ShowLoanSentence()
{
    QString sentence;
    try {
        sentence = LoanText::Sentence(Table1->FieldByName("Dispo").AsString(),
                                      Loans->Latest(Table1->FieldByName("Film").AsString()), Clock::System().Today(),
                                      ProgramSettings().LoanDelay);
    } catch (const Exception &error) {
        // A damaged book must not keep the film from showing: it says why
        // in place of the dates it cannot give.
        sentence = QStringLiteral("Carnet des prêts illisible : ") + error.Message();
    }
    SetLoanSentence(sentence);
}

void TForm1::SetLoanSentence(const QString &sentence)
{
    Label10->setToolTip(sentence);
    // The role first, as a screen reader said it before the book existed.
    Label10->setAccessibleDescription(sentence.isEmpty() ? Label8->text()
                                                         : Label8->text() + QStringLiteral(". ") + sentence);
}

void TForm1::ShowSelectedFilm()
{
    Memo1->clear();
    const int index = ListBox1->ItemIndex();
    if (index == -1)
        return;
    if (SeekTitle(*Table1, ListBox1->Item(index))) {
        ShowRecord(true);
        ShowLoanState();   // the cursor stays on the film shown
    }
}

void TForm1::ClearDetails()
{
    Memo1->clear();
    Panel1->clear();
    SetCaption(Label2, QString());
    SetCaption(Label3, QString());
    SetCaption(Label11, QString());
    ListBox1->SetItemIndex(-1);
    Image1->LoadFromFile(NoPoster(StartDir));
    qualite->LoadFromFile(StartDir + "/image/etoile.gif");
    qualite->setAccessibleName(QString());
    dispo->setVisible(false);
    SetCaption(Label10, QString());
    SetLoanSentence(QString());
}

void TForm1::ListBox1Click()
{
    ShowSelectedFilm();
}

void TForm1::RollDescription(int step)
{
    for (int i = 0; i < DescriptionHeight; ++i) {
        Memo1->resize(Memo1->width(), Memo1->height() + step);
        if (i % 8 == 7)
            repaint(Memo1->geometry());   // shows the box unrolling, quickly
    }
}

void TForm1::Image1Click()
{
    Memo1->clear();
    RollDescription(+1);
    ShowSelectedFilm();
    Memo1->SetText(LastDescription);
}

void TForm1::Memo1Click()
{
    Memo1->clear();
    RollDescription(-1);
}
