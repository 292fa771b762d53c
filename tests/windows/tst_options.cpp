// The Options window and the stay-on-top setting kept beside the program.
#include "tests/support/Program.h"

#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "windows/Main_Option.h"

#include <QCheckBox>
#include <QFrame>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString PlanInFile()
{
    return IniFile(SettingsFilePath()).ReadString("Parametres", "Plan", "<absent>");
}

// Presses "Options" and runs `steps` while the Options window is shown.
// The window is closed afterwards if the steps did not close it, so that a
// failing step cannot hang the test.
void WithOptions(const std::function<void()> &steps)
{
    QTimer::singleShot(0, Form5, [steps] {
        steps();
        QTimer::singleShot(0, Form5, [] {
            if (Form5->isVisible())
                Form5->reject();
        });
    });
    QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
}

const char ChildVariable[] = "FILMOREL_OPTIONS_CHILD";

// The copy of this program under another name, run by the parent case: it
// starts with the settings file of its own name (which says 0), ticks the
// box and closes. The parent then finds 1 in that file only if the copy read
// its own file and no other. The exit code says what went wrong.
int RenamedExecutableChild()
{
    if (!SettingsFilePath().endsWith("/filmorel-copie.ini"))
        return 2;
    Program program;
    if (!program.Start())
        return 3;
    if (Form1->StaysOnTop())
        return 4;
    WithOptions([] {
        QTest::mouseClick(Form5->CheckBox1, Qt::LeftButton);
        QTest::mouseClick(Form5->BitBtn2, Qt::LeftButton);
    });
    if (!Form1->StaysOnTop())
        return 5;
    if (!Form1->close() || !program.dialogs.Errors().isEmpty())
        return 6;
    return 0;
}

}   // namespace

class TestOptions : public QObject
{
    Q_OBJECT
private slots:
    // Every case starts without a settings file.
    void init() { QFile::remove(SettingsFilePath()); }
    void cleanup()
    {
        QFile::remove(SettingsFilePath());
        QDir().rmdir(SettingsFilePath());
    }

    void firstStartStaysOnTopAndCreatesTheFile();
    void uncheckAndCloseMakesTheMainWindowNormal();
    void activationShowsTheFlag();
    void accessKeys();
    void settingsFileAsTheUserEditedIt_data();
    void settingsFileAsTheUserEditedIt();
    void unwritableSettingsFileStillEndsTheProgram();
    void renamedExecutableUsesItsOwnFile();
    void windowLayoutAndTexts_data();
    void windowLayoutAndTexts();
    void windowFrame();
    void helpAndMail();
};

void TestOptions::firstStartStaysOnTopAndCreatesTheFile()
{
    Program program;
    QVERIFY(program.Start());
    QVERIFY(StayOnTop);
    QVERIFY(Form1->StaysOnTop());
    bool checked = false;
    WithOptions([&] {
        checked = Form5->CheckBox1->isChecked();
        QTest::mouseClick(Form5->BitBtn2, Qt::LeftButton);
    });
    QVERIFY(checked);
    QVERIFY(!QFile::exists(SettingsFilePath()));   // nothing written before the close

    QVERIFY(Form1->close());
    QCOMPARE(ReadFile(SettingsFilePath()), QByteArray("[Parametres]\nPlan=1\n"));
    QVERIFY(program.dialogs.Errors().isEmpty());
}

void TestOptions::uncheckAndCloseMakesTheMainWindowNormal()
{
    {
        Program program;
        QVERIFY(program.Start());
        bool onTopWhileOpen = false;
        bool onTopAfterFermer = true;
        WithOptions([&] {
            QTest::mouseClick(Form5->CheckBox1, Qt::LeftButton);
            // The flag follows the box at once; the main window waits for "&Fermer".
            QVERIFY(!StayOnTop);
            onTopWhileOpen = Form1->StaysOnTop();
            QTest::mouseClick(Form5->BitBtn2, Qt::LeftButton);
            onTopAfterFermer = Form1->StaysOnTop();
        });
        QVERIFY(onTopWhileOpen);
        QVERIFY(!onTopAfterFermer);
        QVERIFY(!Form5->isVisible());
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form1->StaysOnTop());
        QVERIFY(Form1->close());
        QCOMPARE(PlanInFile(), QStringLiteral("0"));
    }
    // The next start reads it back.
    Program program;
    QVERIFY(program.Start());
    QVERIFY(!StayOnTop);
    QVERIFY(!Form1->StaysOnTop());
    bool checked = true;
    WithOptions([&] {
        checked = Form5->CheckBox1->isChecked();
        QTest::mouseClick(Form5->BitBtn2, Qt::LeftButton);
    });
    QVERIFY(!checked);
}

void TestOptions::activationShowsTheFlag()
{
    Program program;
    QVERIFY(program.Start());
    WithOptions([] {
        QTest::mouseClick(Form5->CheckBox1, Qt::LeftButton);
        QTest::mouseClick(Form5->CheckBox1, Qt::LeftButton);
        QTest::mouseClick(Form5->CheckBox1, Qt::LeftButton);
        QTest::mouseClick(Form5->BitBtn2, Qt::LeftButton);
    });
    QVERIFY(!StayOnTop);
    // Changed elsewhere meanwhile: the box shows the flag, not its old state.
    StayOnTop = true;
    bool checked = false;
    WithOptions([&] {
        checked = Form5->CheckBox1->isChecked();
        QTest::mouseClick(Form5->BitBtn2, Qt::LeftButton);
    });
    QVERIFY(checked);
    QVERIFY(StayOnTop);
    QVERIFY(Form1->StaysOnTop());
}

void TestOptions::accessKeys()
{
    Program program;
    QVERIFY(program.Start());
    bool helpOpened = false;
    WithOptions([&] {
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form5));
        QTest::keyClick(Form5, Qt::Key_A, Qt::AltModifier);
        // An access key presses its button as a click would, a moment later.
        QTRY_COMPARE(program.dialogs.Texts("OpenUrl").size(), 1);
        helpOpened = true;
        QVERIFY(Form5->isVisible());
        QTest::keyClick(Form5, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(!Form5->isVisible());
    });
    QVERIFY(helpOpened);
    QVERIFY(!Form5->isVisible());   // closed by Alt+F, not by the safety net
    QCOMPARE(Form5->ModalResultValue(), int(mrCancel));
}

void TestOptions::settingsFileAsTheUserEditedIt_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("onTop");
    QTest::newRow("0") << QByteArray("[Parametres]\r\nPlan=0\r\n") << false;
    QTest::newRow("1") << QByteArray("[Parametres]\nPlan=1\n") << true;
    QTest::newRow("other case and blanks") << QByteArray("; mes réglages\n[ PARAMETRES ]\n  plan = 0 \n") << false;
    QTest::newRow("hexadecimal zero") << QByteArray("[Parametres]\nPlan=$0\n") << false;
    QTest::newRow("not a number") << QByteArray("[Parametres]\nPlan=faux\n") << true;
    QTest::newRow("empty value") << QByteArray("[Parametres]\nPlan=\n") << true;
    QTest::newRow("other section") << QByteArray("[Autre]\nPlan=0\n") << true;
    QTest::newRow("empty file") << QByteArray() << true;
}

// Read at start-up; the close writes only the one line back.
void TestOptions::settingsFileAsTheUserEditedIt()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, onTop);
    WriteFile(SettingsFilePath(), file);
    Program program;
    QVERIFY(program.Start());
    QCOMPARE(StayOnTop, onTop);
    QCOMPARE(Form1->StaysOnTop(), onTop);
    QVERIFY(Form1->close());
    QCOMPARE(PlanInFile(), QString(onTop ? "1" : "0"));
    if (file.contains("mes réglages"))
        QVERIFY(ReadFile(SettingsFilePath()).startsWith("; mes réglages\n[ PARAMETRES ]\n"));
}

// The message with the full path in the default error box, and then the
// program ends all the same.
void TestOptions::unwritableSettingsFileStillEndsTheProgram()
{
    QVERIFY(QDir().mkdir(SettingsFilePath()));   // a folder in the way: even root cannot write
    Program program;
    QVERIFY(program.Start());
    QVERIFY(Form1->StaysOnTop());
    QVERIFY(program.dialogs.Errors().isEmpty());   // reading it is no error

    QTimer::singleShot(0, Form1, [] { Form1->close(); });
    QTimer stuck;   // a window that will not close would keep the loop running
    stuck.setSingleShot(true);
    connect(&stuck, &QTimer::timeout, qApp, [] { qApp->exit(99); });
    stuck.start(10000);
    QCOMPARE(qApp->exec(), 0);
    QCOMPARE(program.dialogs.Errors(),
             QStringList({QStringLiteral("Impossible d'écrire dans %1.").arg(SettingsFilePath())}));
    QVERIFY(!Form1->isVisible());
}

// The same program under another file name reads and writes a settings
// file of that name: a copy of this test program, run as a child.
void TestOptions::renamedExecutableUsesItsOwnFile()
{
    QTemporaryDir place;
    const QString copy = place.filePath("filmorel-copie.bin");
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString copySettings = place.filePath("filmorel-copie.ini");
    WriteFile(copySettings, "[Parametres]\nPlan=0\n");
    WriteFile(SettingsFilePath(), "[Parametres]\nPlan=1\n");

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ChildVariable, "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(copy, {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);

    QCOMPARE(IniFile(copySettings).ReadString("Parametres", "Plan", "<absent>"), QStringLiteral("1"));
    QVERIFY(!QFile::exists(place.filePath("filmorel-copie.bin.ini")));
    QCOMPARE(ReadFile(SettingsFilePath()), QByteArray("[Parametres]\nPlan=1\n"));
}

void TestOptions::windowLayoutAndTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("background") << "Image20" << QRect(0, 0, 450, 295) << "";
    QTest::newRow("check box") << "CheckBox1" << QRect(8, 8, 15, 15) << "CheckBox1";
    QTest::newRow("its caption") << "Label1" << QRect(24, 10, 136, 13) << "Afficher en premier plan";
    QTest::newRow("help") << "BitBtn1" << QRect(8, 64, 121, 41) << "&Aide";
    QTest::newRow("frame") << "Bevel1" << QRect(8, 112, 433, 121) << "";
    QTest::newRow("about") << "Label6" << QRect(24, 128, 407, 52)
                           << "Voici la toute première version de Filmorel !  Celle ci comporte les \n"
                              "principales fonctions utiles pour une bonne gestion des DivX.\n"
                              "Si Filmorel remporte un succès au près des utilisateurs d'autres\n"
                              "versions sortiront avec des améliorations proposées et d'autres options.";
    QTest::newRow("suggestions") << "Label5" << QRect(24, 192, 377, 26)
                                 << "Pour toute suggestion de votre part ou pour tout rapport de Bogue\n"
                                    "merci de bien vouloir m'écrire au mail ci dessous";
    QTest::newRow("credit") << "Label2" << QRect(8, 248, 159, 13)
                            << QStringLiteral("Réalisé par ") + QString::fromUtf8(FILMOREL_MAKER_NAME) + " : ";
    QTest::newRow("address") << "Label3" << QRect(168, 248, 121, 13) << QString::fromUtf8(FILMOREL_CONTACT_EMAIL);
    QTest::newRow("version") << "Label4" << QRect(8, 272, 134, 13) << "Filmorel version 1.0";
    QTest::newRow("close") << "BitBtn2" << QRect(320, 248, 121, 41) << "&Fermer";
}

// Every control at its place with its exact text. A label may grow to the
// right when the substitute font is wider, and the address moves along with
// the credit; none may overlap its neighbour.
void TestOptions::windowLayoutAndTexts()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    Program program;
    QVERIFY(program.Start());
    auto *control = Form5->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), Form5);
    if (qobject_cast<QLabel *>(control) && name != "Image20") {
        QCOMPARE(qobject_cast<QLabel *>(control)->text(), text);
        QCOMPARE(control->y(), geometry.y());
        QCOMPARE(control->height(), geometry.height());
        QVERIFY(control->width() >= geometry.width());
        if (name == "Label3")
            QCOMPARE(control->x(), qMax(168, Form5->Label2->geometry().right() + 1));
        else
            QCOMPARE(control->x(), geometry.x());
    } else {
        QCOMPARE(control->geometry(), geometry);
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            QCOMPARE(button->text(), text);
    }
}

void TestOptions::windowFrame()
{
    Program program;
    QVERIFY(program.Start());
    QCOMPARE(Form5->windowTitle(), QStringLiteral("Option de Filmorel"));
    QCOMPARE(Form5->parentWidget(), Form1);
    QCOMPARE(Form5->size(), QSize(450, 295));
    QCOMPARE(Form5->minimumSize(), Form5->maximumSize());
    const Qt::WindowFlags flags = Form5->windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QCOMPARE(Form5->Image20->PictureSource(), QStringLiteral(":/window/fond.png"));

    QPalette::ColorRole role = QPalette::WindowText;
    for (QLabel *label : {Form5->Label1, Form5->Label6, Form5->Label5, Form5->Label2, Form5->Label4}) {
        QCOMPARE(label->palette().color(role), QColor(Qt::white));
        QVERIFY(label->font().bold());
    }
    QCOMPARE(Form5->Label3->palette().color(role), QColor(Qt::yellow));
    QVERIFY(Form5->Label3->font().bold() && Form5->Label3->font().underline());
    QCOMPARE(Form5->Label3->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(Form5->BitBtn2->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(Form5->BitBtn1->cursor().shape(), Qt::ArrowCursor);   // only "&Fermer" has the hand
    QVERIFY(Form5->Label3->geometry().right() < Form5->BitBtn2->x());
    QVERIFY(!Form5->Label3->geometry().intersects(Form5->Label2->geometry()));
    QVERIFY(!Form5->BitBtn1->isDefault() && !Form5->BitBtn2->isDefault());
    QVERIFY(!Form5->BitBtn1->autoDefault() && !Form5->BitBtn2->autoDefault());

    Form1->move(0, 0);
    QPoint centre;
    QWidget *focusFirst = nullptr;
    QStringList tabOrder;
    WithOptions([&] {
        centre = Form5->frameGeometry().center();
        QTRY_VERIFY(QApplication::activeWindow() == Form5);
        focusFirst = QApplication::focusWidget();
        QWidget *w = Form5->CheckBox1;
        for (int i = 0; i < 100 && tabOrder.size() < 4; ++i, w = w->nextInFocusChain()) {
            if (w->focusPolicy() & Qt::TabFocus)
                tabOrder << w->objectName();
        }
        QTest::mouseClick(Form5->BitBtn2, Qt::LeftButton);
    });
    // Centred on the desktop, not on the main window.
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    QVERIFY((centre - desktop.center()).manhattanLength() <= 6);   // the frame's few pixels
    QCOMPARE(focusFirst, Form5->CheckBox1);
    QCOMPARE(tabOrder, QStringList({"CheckBox1", "BitBtn2", "BitBtn1", "CheckBox1"}));
}

// Help and mail go to the desktop; the window stays open; clicking the
// check box's caption changes nothing.
void TestOptions::helpAndMail()
{
    Program program;
    QVERIFY(program.Start());
    bool stillOpen = false;
    bool checkedAfterCaptionClick = false;
    WithOptions([&] {
        QTest::mouseClick(Form5->BitBtn1, Qt::LeftButton);
        QTest::mouseClick(Form5->Label3, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(Form5->Label1, Qt::LeftButton, {}, QPoint(5, 5));
        checkedAfterCaptionClick = Form5->CheckBox1->isChecked();
        stillOpen = Form5->isVisible();
        QTest::mouseClick(Form5->BitBtn2, Qt::LeftButton);
    });
    QVERIFY(stillOpen);
    QVERIFY(checkedAfterCaptionClick);
    QCOMPARE(program.dialogs.Texts("OpenUrl"),
             QStringList({QUrl::fromLocalFile(Form1->StartDir + "/aide/aide.htm").toString(),
                          "mailto:" + QString::fromUtf8(FILMOREL_CONTACT_EMAIL)}));
    for (const ScriptedDialogs::Asked &asked : program.dialogs.asked)
        QCOMPARE(asked.parent, static_cast<QWidget *>(Form5));
}

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    if (qEnvironmentVariableIsSet(ChildVariable))
        return RenamedExecutableChild();
    TestOptions tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_options.moc"
