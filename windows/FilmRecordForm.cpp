/*
 * Builds the window in which a film's record is typed, keeps the input within the widths of the
 * table's columns and writes it to film.dbf. The constructor makes the controls, opens the table
 * and then sets the limits, which need both. Check boxes and the poster button fill fields through
 * their handlers; PosterPath, not the text shown in Edit1, is the poster that gets stored. To
 * save, CheckedValues first tests the input and turns it into a film value, which SetColumns then
 * writes to the table's current record; RewriteRecords repeats that for the records that bear a
 * given title.
 */
#include "windows/FilmRecordForm.h"
#include "windows/Startup.h"
#include "dbase/Notices.h"

#include "catalogue/Categories.h"
#include "catalogue/TextRules.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "error/Exception.h"
#include "windows/MainWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>

// CheckBox2Click puts this text into the memo, and CheckedValues then takes it as the description
// like a typed one.
const QString TFilmRecordForm::NoDescription = NoDescriptionYet();

namespace {
// Added to the background's height when the window is sized and taken off again in resizeEvent.
constexpr int StatusBarHeight = 19;

// Characters as the table stores a description: letters composed, each
// line break as CR LF.
int StoredLength(const QString &text)
{
    // The text holds a line break as one LF, so each one adds 1 for its CR. An "e" with a separate
    // acute accent, a line break and "b" are 4 characters here: composing makes them 3, the break
    // adds 1, and the result is 4.
    return int(text.normalized(QString::NormalizationForm_C).size() + text.count(QLatin1Char('\n')));
}

// A memo has no length limit of its own: what goes past the column's width
// is taken back out of what was just typed or pasted, and the user told.
// It goes by whole letters, so that no accent is left without its letter.
void LimitMemo(TMemo *memo, int maxLength, const QString &field)
{
    // The signal comes once the change is in the document, so the text read here already holds it
    // and the excess has to be removed afterwards. The memo is also the context object, which ends
    // the connection with it.
    QObject::connect(memo->document(), &QTextDocument::contentsChange, memo,
                     [memo, maxLength, field](int position, int, int added) {
                         const QString text = memo->toPlainText();
                         // Text put into an empty memo comes counted with
                         // the document's closing paragraph.
                         const int end = qMin(position + added, int(text.size()));
                         // A change that adds nothing passes even when the text is over the limit,
                         // so a description that is too long can still be shortened. The removal
                         // below triggers this handler again and stops here too.
                         if (end <= position || StoredLength(text) <= maxLength)
                             return;
                         const QString inserted = text.mid(position, end - position);
                         // What the text around the insertion leaves free. With a limit of 10 and
                         // 8 stored characters around it, pasting "abc" gives 2: "a" leaves 1, "b"
                         // leaves 0, "c" would leave -1, so fits stays at 2 and "c" goes. If the
                         // surrounding text is already over the limit, the whole insertion goes.
                         int room = maxLength - StoredLength(text.left(position) + text.mid(end));
                         QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, inserted);
                         int fits = 0;
                         // Measured letter by letter in stored length, not by cutting at room
                         // characters: a line break costs 2, and a letter typed with a separate
                         // accent may cost 1.
                         for (int next = letters.toNextBoundary(); next != -1; next = letters.toNextBoundary()) {
                             room -= StoredLength(inserted.mid(fits, next - fits));
                             if (room < 0)
                                 break;
                             // Moves on only after a whole letter has fitted, so the cut falls
                             // between two letters.
                             fits = next;
                         }
                         // Plain text has one character for each document position, so indexes
                         // into the text serve as cursor positions.
                         QTextCursor cursor(memo->document());
                         cursor.setPosition(position + fits);
                         cursor.setPosition(end, QTextCursor::KeepAnchor);
                         cursor.removeSelectedText();
                         TellTooLong(memo, maxLength, field);
                     });
}
}

// The order matters: LimitToColumns reads the column sizes of the open table and applies them to
// the controls, so it comes after both BuildControls and SetActive. The table's folder, name and
// notice sink are set before the opening.
TFilmRecordForm::TFilmRecordForm(const Look &look)
    : TModalForm(MainWindow::Widget()), Table1(std::make_unique<Table>()), m_centreOnDesktop(look.centreOnDesktop)
{
    BuildControls(look);
    Table1->SetDatabaseName(QDir::currentPath());
    Table1->SetTableName(QStringLiteral("film.dbf"));
    Table1->SetNotices(EngineNotices());
    Table1->SetActive(true);
    LimitToColumns();
}

// Creation order is also stacking order: a later child lies above an earlier one. The background
// therefore comes first, then the frames and strips, then the labels and the input controls; an
// image created last would cover the controls under it.
void TFilmRecordForm::BuildControls(const Look &look)
{
    using Draw = TImage::Draw;
    setObjectName(look.name);
    setWindowTitle(look.caption);
    // A title bar without any button: the windows close by their own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const QSize client(542, look.backgroundHeight + StatusBarHeight);
    if (look.sizeable)
        resize(client);
    else
        setFixedSize(client);

    // An empty resource name leaves the image blank, as for Image1, whose picture ShowIndicator
    // loads later.
    auto picture = [this](const QString &name, int l, int t, int w, int h, const QString &res,
                          Draw draw = Draw::Stretch) {
        auto *image = new TImage(this, name, l, t, w, h, draw);
        if (!res.isEmpty())
            image->SetResource(res);
        return image;
    };
    const QString strip = QStringLiteral(":/window/bandeau.png");
    const QString box = QStringLiteral(":/window/cadre.png");
    const QString bar = QStringLiteral(":/window/degrade.png");

    Image15 = picture("Image15", 0, 0, 542, look.backgroundHeight, ":/window/fond.png", Draw::TopLeft);
    Image18 = picture("Image18", 8, 15, 329, 50, box);
    Image2 = picture("Image2", 8, 87, 329, 65, box);
    Image13 = picture("Image13", 8, 170, 145, 41, box);
    Image8 = picture("Image8", 192, 170, 145, 41, box);
    Image11 = picture("Image11", 8, 231, 329, 90, box);
    Image7 = picture("Image7", 8, 338, 145, 47, box);
    Image19 = picture("Image19", 8, 1, 329, 15, strip);
    Image3 = picture("Image3", 8, 73, 329, 15, strip);
    Image14 = picture("Image14", 8, 156, 145, 15, strip);
    Image10 = picture("Image10", 192, 156, 145, 15, strip);
    Image12 = picture("Image12", 8, 217, 329, 15, strip);
    Image9 = picture("Image9", 8, 324, 145, 15, strip);
    Image17 = picture("Image17", 352, 0, 177, 15, strip);
    Image16 = picture("Image16", 352, 16, 177, 9, bar);
    Image20 = picture("Image20", 352, 312, 177, 9, bar);
    Image1 = picture("Image1", 16, 243, 17, 17, QString(), Draw::Center);
    qualite = picture("qualite", 70, 98, 57, 17, ":/window/etoiles1.png", Draw::Center);
    Image4 = picture("Image4", 70, 122, 57, 17, ":/window/etoiles2.png", Draw::Center);
    Image5 = picture("Image5", 240, 98, 57, 17, ":/window/etoiles3.png", Draw::Center);
    Image6 = picture("Image6", 240, 122, 57, 17, ":/window/etoiles4.png", Draw::Center);

    auto label = [this](const QString &name, int l, int t, const QString &text, const QColor &color = Qt::white) {
        return MakeLabel(this, name, l, t, 0, 13, text, color, true);
    };
    Label2 = label("Label2", 147, 2, QStringLiteral("Titre du film"));
    Label1 = label("Label1", 139, 75, QStringLiteral("Qualitée globale"));
    Label6 = label("Label6", 52, 156, QStringLiteral("Son / image"));
    Label4 = label("Label4", 240, 156, QStringLiteral("Catégorie"));
    Label5 = label("Label5", 160, 218, QStringLiteral("Affiche"));
    Label8 = label("Label8", 34, 274, QStringLiteral("Affiche non disponible"), Qt::black);
    Label3 = label("Label3", 52, 324, QStringLiteral("Rangement"));
    Label9 = label("Label9", 32, 369, QStringLiteral("Pas de rangement "),
                   QGuiApplication::palette().color(QPalette::WindowText));
    Label7 = label("Label7", 387, 2, QStringLiteral("Description du film"));

    Film = new TEdit(this, "Film", 16, 26, 313, 21);
    Ranger = new TEdit(this, "Ranger", 18, 346, 121, 21);
    // The list ends with an empty entry. FieldsComplete asks for an item index other than -1, so
    // having no category is a choice from the list like the others.
    QStringList categories = Categories();
    categories << QString();   // a film may have no category
    Type = new TComboBox(this, "Type", 203, 178, 121, 21, categories, true);
    // The look must supply at least three button texts and two pictures, as at() does not accept
    // an index past the end.
    BitBtn1 = new TBitBtn(this, "BitBtn1", 208, 336, 121, 41, look.buttons.at(0), look.pictures.at(0));
    BitBtn2 = new TBitBtn(this, "BitBtn2", 376, 336, 121, 41, look.buttons.at(1), look.pictures.at(1));
    SetCloseButton(BitBtn2);
    BitBtn3 = new TBitBtn(this, "BitBtn3", 208, 268, 121, 43, look.buttons.at(2), ":/window/btn_affiche.png");
    Etoile1 = new TRadioButton(this, "Etoile1", 48, 98, 17, 17);
    Etoile2 = new TRadioButton(this, "Etoile2", 48, 122, 17, 17);
    Etoile3 = new TRadioButton(this, "Etoile3", 216, 98, 17, 17);
    Etoile4 = new TRadioButton(this, "Etoile4", 216, 122, 17, 17);
    Edit1 = new TEdit(this, "Edit1", 32, 240, 297, 21);
    // Typing is barred because text entered here would not reach PosterPath; the handlers set the
    // two together.
    Edit1->setReadOnly(true);
    QPalette grey = Edit1->palette();
    grey.setColor(QPalette::Text, Qt::gray);
    Edit1->setPalette(grey);
    SonImage = new TComboBox(this, "SonImage", 19, 178, 121, 21, Sources(), true);
    Memo1 = new TMemo(this, "Memo1", 352, 24, 177, 273);
    // The two boxes beside a label of their own show only the box.
    CheckBox1 = new TCheckBox(this, "CheckBox1", 16, 272, 15, 15, QStringLiteral("CheckBox1"));
    // The box's own text is cut off by its width of 15, so a screen reader is given the text of
    // the label beside it instead.
    CheckBox1->setAccessibleName(Label8->text());
    CheckBox2 =
        new TCheckBox(this, "CheckBox2", 352, 296, 177, 17, QStringLiteral("Pas de description pour l'instant"));
    CheckBox2->setFont(WindowFont(8));
    // The box paints its own background, in the palette's HighlightedText colour, so that what
    // lies beneath does not show through.
    CheckBox2->setAutoFillBackground(true);
    QPalette light = CheckBox2->palette();
    light.setColor(QPalette::Window, light.color(QPalette::HighlightedText));
    CheckBox2->setPalette(light);
    CheckBox3 = new TCheckBox(this, "CheckBox3", 16, 368, 15, 15, QStringLiteral("CheckBox3"));
    CheckBox3->setAccessibleName(Label9->text());
    StatusBar1 = new TStatusBar(this, "StatusBar1", 0, look.backgroundHeight, 542, StatusBarHeight, {542});

    // What a screen reader says of the controls: their labels' texts.
    const QList<QPair<QWidget *, QLabel *>> labelled = {{Film, Label2},     {Ranger, Label3}, {Type, Label4},
                                                        {SonImage, Label6}, {Edit1, Label5},  {Memo1, Label7}};
    for (const auto &[control, caption] : labelled) {
        control->setAccessibleName(caption->text());
        caption->setBuddy(control);
    }
    // The position gives the number of stars: index 0 reads "1 étoile" and index 3 "4 étoiles".
    // The order must agree with the numbers QualityNumber returns.
    const QList<TRadioButton *> stars = {Etoile1, Etoile2, Etoile3, Etoile4};
    for (int i = 0; i < stars.size(); ++i)
        stars.at(i)->setAccessibleName(i == 0 ? QStringLiteral("1 étoile") : QStringLiteral("%1 étoiles").arg(i + 1));

    // Direct children only, so an image nested inside another control keeps its own focus policy.
    for (QWidget *image : findChildren<TImage *>(QString(), Qt::FindDirectChildrenOnly))
        image->setFocusPolicy(Qt::NoFocus);
    SetTabOrder({Film, Ranger, Type, BitBtn1, BitBtn2, BitBtn3, Etoile1, Etoile2, Etoile3, Etoile4, Edit1, SonImage,
                 Memo1, CheckBox1, CheckBox2, CheckBox3});

    connect(BitBtn1, &QPushButton::clicked, this, Handler(this, &TFilmRecordForm::BitBtn1Click));
    connect(BitBtn2, &QPushButton::clicked, this, Handler(this, &TFilmRecordForm::BitBtn2Click));
    connect(BitBtn3, &QPushButton::clicked, this, Handler(this, &TFilmRecordForm::BitBtn3Click));
    // toggled also fires when code changes a box, not just on a click; SetChecked relies on
    // knowing this and blocks it.
    connect(CheckBox1, &QCheckBox::toggled, this, Handler(this, &TFilmRecordForm::CheckBox1Click));
    connect(CheckBox2, &QCheckBox::toggled, this, Handler(this, &TFilmRecordForm::CheckBox2Click));
    connect(CheckBox3, &QCheckBox::toggled, this, Handler(this, &TFilmRecordForm::CheckBox3Click));
    // The key is passed by reference, so the handler can replace the character before the edit
    // receives it.
    Film->OnKeyPress = [this](QChar &key) { FilmKeyPress(key); };
    Ranger->OnKeyPress = [this](QChar &key) { RangerKeyPress(key); };
}

// Nothing typed is cut when written: the edits take no more than their
// column holds, and say so when a paste would go past it.
void TFilmRecordForm::LimitToColumns()
{
    // The labels' texts are handed over as the names of the fields, so the labels must exist by
    // now. The two combo boxes are limited through their inner line edits.
    LimitLength(Film, Table1->FieldByName("Film").Size(), Label2->text());
    LimitLength(Ranger, Table1->FieldByName("Ranger").Size(), Label3->text());
    LimitLength(Type->lineEdit(), Table1->FieldByName("Type").Size(), Label4->text());
    LimitLength(SonImage->lineEdit(), Table1->FieldByName("ImgSon").Size(), Label6->text());
    // A size of 0 sets no limit. Passed on to LimitMemo, it would leave no room and take out
    // everything typed.
    if (const int size = Table1->FieldByName("Descrip").Size())
        LimitMemo(Memo1, size, Label7->text());
}

QString TFilmRecordForm::StartDir()
{
    return MainWindow::StartDir();
}

void TFilmRecordForm::setVisible(bool visible)
{
    // Placing comes before the base class shows the window, so it does not appear in one spot and
    // jump to another. virtualGeometry spans the screens together: two of 1920 side by side give a
    // width of 3840, against 1920 for the primary one alone. Without a primary screen the window
    // stays where it is.
    if (visible) {
        // Placed at each showing, as the screen may have changed meanwhile.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            CentreWindow(this, m_centreOnDesktop ? screen->virtualGeometry() : screen->geometry());
        Film->setFocus();
    }
    TModalForm::setVisible(visible);
}

// A sizeable window keeps its controls in place; the background fills it
// and the status bar stays at the bottom.
void TFilmRecordForm::resizeEvent(QResizeEvent *event)
{
    TModalForm::resizeEvent(event);
    // Needs the controls to exist. Qt holds back the resize event of a hidden window until it is
    // shown, so the sizing done in BuildControls does not reach this line too early. At a height
    // of 419 the background gets 400 and the bar starts at 400.
    Image15->resize(width(), height() - StatusBarHeight);
    StatusBar1->setGeometry(0, height() - StatusBarHeight, width(), StatusBarHeight);
}

// Sets a box from code and runs its handler exactly once. A box already in the wanted state is
// left alone, handler included, so the text in the field it governs is not replaced.
void TFilmRecordForm::SetChecked(TCheckBox *box, bool checked)
{
    if (box->isChecked() == checked)
        return;
    {
        // Without the blocker the handler would run twice, once through toggled and once by the
        // call below. The inner braces end the blocking before that call.
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
    }
    if (box == CheckBox1)
        CheckBox1Click();
    else if (box == CheckBox2)
        CheckBox2Click();
    else if (box == CheckBox3)
        CheckBox3Click();
}

// The name must begin with a slash, since it is joined to StartDir() as it stands.
void TFilmRecordForm::ShowIndicator(const QString &name)
{
    Image1->LoadFromFile(StartDir() + name);
}

void TFilmRecordForm::FilmKeyPress(QChar &key)
{
    LowerCaseAsciiCapital(key);
}

void TFilmRecordForm::RangerKeyPress(QChar &key)
{
    LowerCaseAsciiCapital(key);
}

// Either way the previous poster path is lost: checking the box replaces it with the no-poster
// path, unchecking it empties it, and FieldsComplete then refuses the record until a poster is
// chosen or the box is checked again.
void TFilmRecordForm::CheckBox1Click()
{
    const bool noPoster = CheckBox1->isChecked();
    PosterPath = noPoster ? NoPoster(StartDir()) : QString();
    Edit1->setText(PosterPath);
    ShowIndicator(noPoster ? "/image/hvert.gif" : "/image/horange.gif");
}

// A change in either direction replaces the memo's text, so a description typed before the box was
// checked does not come back when it is unchecked.
void TFilmRecordForm::CheckBox2Click()
{
    const bool declared = CheckBox2->isChecked();
    Memo1->SetText(declared ? NoDescription : QString());
    Memo1->setReadOnly(declared);
}

void TFilmRecordForm::CheckBox3Click()
{
    const bool declared = CheckBox3->isChecked();
    // The "?" is stored as the location. Being a non-empty text, it meets the test in
    // FieldsComplete.
    Ranger->setText(declared ? QStringLiteral("?") : QString());
    Ranger->setReadOnly(declared);
}

// Leaves without writing to the table; the main window's details are cleared and its filter
// applied before this window closes.
void TFilmRecordForm::BitBtn2Click()
{
    MainWindow::ClearDetails();
    MainWindow::ApplyCategoryFilter();
    Close();
}

// The poster choice: the path is stored as chosen, the file not opened.
void TFilmRecordForm::BitBtn3Click()
{
    // An empty path means the choice was cancelled, and the earlier poster, box and indicator stay
    // as they were.
    const QString path = Dialogs::Current().OpenPictureFileName(this);
    if (path.isEmpty())
        return;
    // Must come before the path is set: if the box was checked, CheckBox1Click runs here, empties
    // PosterPath and shows the orange indicator. Done afterwards, it would wipe out the poster
    // just chosen.
    SetChecked(CheckBox1, false);
    PosterPath = path;
    Edit1->setText(PosterPath);
    ShowIndicator("/image/hvert.gif");
}

// Gives 1 to 4, or 0 when no star is chosen, which FieldsComplete refuses. The tests run upwards,
// so the highest checked button decides.
int TFilmRecordForm::QualityNumber() const
{
    int quality = 0;
    if (Etoile1->isChecked())
        quality = 1;
    if (Etoile2->isChecked())
        quality = 2;
    if (Etoile3->isChecked())
        quality = 3;
    if (Etoile4->isChecked())
        quality = 4;
    return quality;
}

// The title and the location as the table will keep them: a title or a
// location of blanks only is an empty one.
bool TFilmRecordForm::FieldsComplete(const QString &title, const QString &location, int quality) const
{
    return !Memo1->Text().isEmpty() && quality != 0 && !title.isEmpty() && !PosterPath.isEmpty() && !location.isEmpty()
           && SonImage->ItemIndex() != -1 && Type->ItemIndex() != -1;
}

// Returns the first fault found, or an empty text when there is none. The memo has a rule of its
// own because, unlike the one-line fields, it may hold line breaks.
QString TFilmRecordForm::TextFault() const
{
    // The one-line fields, each named by its label.
    const QList<QPair<QString, QString>> lines = {{Label2->text(), Film->text()},
                                                  {Label3->text(), Ranger->text()},
                                                  {Label6->text(), SonImage->Text()},
                                                  {Label4->text(), Type->Text()}};
    for (const auto &[field, text] : lines)
        if (const QString fault = TextRules::OneLineFieldFault(field, text); !fault.isEmpty())
            return fault;
    return TextRules::CombinedCharacterFault(Label7->text(), Memo1->Text());
}

// Returns false after telling the user about the first obstacle, with film left unchanged; it is
// filled only once the tests have passed. Nothing is written to the table here.
bool TFilmRecordForm::CheckedValues(const std::optional<QString> &ownLocation, ::Film &film)
{
    // Compared and written as the table keeps them, trailing blanks dropped:
    // "a1 " is the location "a1", and a title typed with a blank after it
    // is the title already stored.
    const QString location = TextRules::Stored(Ranger->text());
    const QString title = TextRules::Stored(Film->text());
    const int quality = QualityNumber();

    // Comes before the completeness test, so the location may still be empty at this point.
    if (LocationTaken(*Table1, location, ownLocation)) {
        Dialogs::Current().Message(this, QStringLiteral("Impossible un film est déjà rangé à cet emplacement"));
        return false;
    }

    if (!FieldsComplete(title, location, quality)) {
        const QString incomplete = QStringLiteral("Verifiez vos champs");
        Dialogs::Current().Message(this, incomplete);
        // The status bar keeps the text in view after the message has been closed.
        StatusBar1->SetPanelText(0, incomplete);
        return false;
    }

    // A tab or a line break would break the export's lines; refused before
    // anything is written.
    if (const QString fault = TextFault(); !fault.isEmpty()) {
        Dialogs::Current().Message(this, fault);
        return false;
    }

    // The leading colons are needed: inside this class, Film alone is the edit control. Starting
    // from a new value clears whatever the caller's film held.
    film = ::Film();
    film.title = title;
    film.poster = PosterPath;
    // Composed as in StoredLength, so the description has the form in which its length was
    // measured. Unlike the other texts, it does not go through TextRules::Stored.
    film.description = Memo1->Text().normalized(QString::NormalizationForm_C);
    film.category = TextRules::Stored(Type->Text());
    film.location = location;
    film.source = TextRules::Stored(SonImage->Text());
    film.quality = QString::number(quality);
    return true;
}

// Fills the table's current record, which the caller must have put into edit or insert state and
// must post afterwards. The two orders differ in the place of ImgSon, second for a new record and
// sixth for an edited one.
void TFilmRecordForm::SetColumns(const ::Film &film, ColumnOrder order)
{
    // The orders in which a new record and an edited one receive their columns.
    static const QStringList insertOrder = {"Descrip", "ImgSon", "Film", "Affiche", "Ranger", "Type", "Qualiter"};
    static const QStringList editOrder = {"Descrip", "Film", "Affiche", "Ranger", "Type", "ImgSon", "Qualiter"};
    // Each column is named to the user by the label of its field.
    const QMap<QString, QString> fieldNames = {{"Descrip", Label7->text()}, {"Film", Label2->text()},
                                               {"ImgSon", Label6->text()},  {"Type", Label4->text()},
                                               {"Ranger", Label3->text()},  {"Qualiter", Label1->text()}};
    // The callback never returns normally: it turns the failure into an exception that names the
    // field. Affiche has a message of its own and is therefore absent from fieldNames.
    WriteFilm(*Table1, film, order == ColumnOrder::Insert ? insertOrder : editOrder,
              [&](const QString &column, const Exception &e) {
                  // The message says which value could not be stored, even
                  // one the user never typed (the no-poster path holds the
                  // catalogue's directory).
                  if (column == QLatin1String("Affiche"))
                      throw Exception(QStringLiteral("Le chemin de l'affiche « %1 » ne peut pas être enregistré. %2")
                                          .arg(film.poster, e.Message()));
                  throw Exception(QStringLiteral("Le champ « %1 » ne peut pas être enregistré. %2")
                                      .arg(fieldNames.value(column), e.Message()));
              });
}

// Writes the same film into each record whose title equals the given one exactly, so duplicates
// all change; film may carry a new title. Records already posted stay written if a later one
// fails, and the table is left at its end when the loop completes.
void TFilmRecordForm::RewriteRecords(const QString &title, const ::Film &film, const std::function<void()> &written)
{
    for (Table1->First(); !Table1->Eof(); Table1->Next())
        if (Table1->FieldByName("Film").AsString() == title) {
            // The record must be in edit state before SetColumns touches it. An exception from
            // there skips both Post and the callback for this record.
            Table1->Edit();
            SetColumns(film, ColumnOrder::Edit);
            Table1->Post();
            // Runs after the post, once per rewritten record: three records with the title mean
            // three calls, none at all when nothing matches.
            written();
        }
}
