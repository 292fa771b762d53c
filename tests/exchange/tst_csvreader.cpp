// The CSV reader on its own: bytes in, rows of cells out, as the import of
// film lists gets them. A row is shown as "line: cell|cell", "first-last:"
// when a quoted cell spans lines, and "line ! fault" when it is refused.
#include "exchange/CsvReader.h"
#include "error/Exception.h"

#include <QTest>

namespace {

using Quoting = CsvReader::Quoting;

// Holds both what was read and how reading ended: rows taken before a throw stay in it beside the
// message, which is what unclosedQuote() compares.
struct Reading
{
    QStringList rows;
    QString error;   // the Exception's message, empty when none
};

// Every row the reader gives, until it throws; the cells are taken from each
// row as the import takes them.
Reading ReadAll(const QByteArray &bytes, Quoting quoting = Quoting::Quoted)
{
    // Declared outside the try, so the rows already collected survive the Exception and are still
    // returned.
    Reading reading;
    try {
        CsvReader(bytes).Read(quoting, [&](CsvReader::Row &row) {
            QString shown = QString::number(row.line);
            if (row.last != row.line)
                shown += QLatin1Char('-') + QString::number(row.last);
            // The move may leave row.cells empty once the callback returns, refused rows included.
            // A reader that measured the header's width from that list afterwards would get it
            // wrong, and the ragged-row cases would show it.
            const QStringList cells = std::move(row.cells);
            if (!row.fault.isEmpty())
                shown += QStringLiteral(" ! ") + row.fault;
            else
                shown += QStringLiteral(": ") + cells.join(QLatin1Char('|'));
            reading.rows << shown;
        });
    } catch (const Exception &e) {
        reading.error = e.Message();
    }
    return reading;
}

// Compared as whole strings with the fault the reader gives, so a change of wording there has to
// be made here too.
const QString kUnreadable = QStringLiteral("caractères illisibles en UTF-8");
const QString kRagged = QStringLiteral("valeur hors des colonnes de l'en-tête");

// The line is the one where the quote opens, not the one where the file ends.
QString Unclosed(int line)
{
    return QStringLiteral("Ligne %1 : un guillemet ouvert à cette ligne n'est jamais fermé ; fichier refusé, rien "
                          "n'est importé")
        .arg(line);
}

}   // namespace

// Qt Test pairs a slot with its table by name: headerLine() runs once for each row of
// headerLine_data(). A renamed slot needs its _data twin renamed with it.
class TestCsvReader : public QObject
{
    Q_OBJECT

private slots:
    void headerLine_data();
    void headerLine();
    void quotedRows_data();
    void quotedRows();
    void plainLines_data();
    void plainLines();
    void encoding_data();
    void encoding();
    void unclosedQuote_data();
    void unclosedQuote();
};

// Values are streamed in the order of the addColumn calls. A bare literal goes in as a QString, so
// the bytes need an explicit QByteArray to match their column.
void TestCsvReader::headerLine_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("crLf");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("comma, CR LF") << QByteArray("Titre,Note\r\na,1\r\n") << "," << 1 << "Titre,Note" << true
                                  << QStringList{"1: Titre|Note", "2: a|1"};
    // Two semicolons against one comma in the header, so the semicolon wins and the comma in
    // "Note, sur 5" stays text.
    QTest::newRow("semicolons outnumber commas")
        << QByteArray("Titre;Note, sur 5;Genre\na, b;1;x\n") << ";" << 1 << "Titre;Note, sur 5;Genre" << false
        << QStringList{"1: Titre|Note, sur 5|Genre", "2: a, b|1|x"};
    // One semicolon and one comma: the tie goes to the comma. The lone CR ends the line but does
    // not count as CR LF.
    QTest::newRow("as many: comma") << QByteArray("a;b,c\r") << "," << 1 << "a;b,c" << false << QStringList{"1: a;b|c"};
    QTest::newRow("a tab wins over more semicolons")
        << QByteArray("Titre\tNote;x;y\na;b\t1\n") << "\t" << 1 << "Titre\tNote;x;y" << false
        << QStringList{"1: Titre|Note;x;y", "2: a;b|1"};
    // With no candidate in the header the comma is the fallback, so "a;b" stays one cell and is
    // not refused as too wide.
    QTest::newRow("one column: comma") << QByteArray("Titre\na;b\n") << "," << 1 << "Titre" << false
                                       << QStringList{"1: Titre", "2: a;b"};
    QTest::newRow("only the header line counts") << QByteArray("Titre,Note\na;b;c\n") << "," << 1 << "Titre,Note"
                                                 << false << QStringList{"1: Titre|Note", "2: a;b;c"};
    QTest::newRow("sep= names it; rows count from line 2")
        << QByteArray("sep=;\r\nTitre,x;Note\r\na;1\r\n") << ";" << 2 << "Titre,x;Note" << true
        << QStringList{"2: Titre,x|Note", "3: a|1"};
    QTest::newRow("\"SEP=|\" quoted, any case, blanks after")
        << QByteArray("\"SEP=|\"  \nTitre|Note\na|1") << "|" << 2 << "Titre|Note" << false
        << QStringList{"2: Titre|Note", "3: a|1"};
    QTest::newRow("sep= a tab") << QByteArray("sep=\t\nTitre\tNote\n") << "\t" << 2 << "Titre\tNote" << false
                                << QStringList{"2: Titre|Note"};
    // Not taken as a sep= line, the text is split like any header: two semicolons give "sep=" and
    // two empty cells.
    QTest::newRow("sep= with more than one character is the header")
        << QByteArray("sep=;;\na;b\n") << ";" << 1 << "sep=;;" << false << QStringList{"1: sep=||", "2: a|b"};
    QTest::newRow("byte-order mark left out")
        << QByteArray("\xEF\xBB\xBFTitre;Note\r\n") << ";" << 1 << "Titre;Note" << true << QStringList{"1: Titre|Note"};
    QTest::newRow("blank first line: its text is blank, the next row heads")
        << QByteArray(" ,  \nTitre,Note\na,1\n") << "," << 1 << " ,  " << false
        << QStringList{"2: Titre|Note", "3: a|1"};
    QTest::newRow("empty file") << QByteArray() << "," << 1 << "" << false << QStringList{};
}

void TestCsvReader::headerLine()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, separator);
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(bool, crLf);
    QFETCH(QStringList, rows);
    // The reader is const and Read() has not been called on it: separator, header line, text and
    // line ends are known from construction. ReadAll() below builds a second reader on the same
    // bytes.
    const CsvReader reader(file);
    QCOMPARE(QString(reader.Separator()), separator);
    QCOMPARE(reader.HeaderLine(), line);
    QCOMPARE(reader.HeaderText(), text);
    QCOMPARE(reader.CrLf(), crLf);
    QCOMPARE(ReadAll(file).rows, rows);
}

void TestCsvReader::quotedRows_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("LF, CR LF and lone CR end lines alike")
        << QByteArray("h,i\na,1\r\nb,2\rc,3") << QStringList{"1: h|i", "2: a|1", "3: b|2", "4: c|3"};
    QTest::newRow("blanks around cells are kept")
        << QByteArray("h,i\n a , 1\t\n") << QStringList{"1: h|i", "2:  a | 1\t"};
    // A separator at the end of a line opens one more, empty cell: "a,," gives three cells, not
    // two.
    QTest::newRow("empty cells, a separator last")
        << QByteArray("h,i,j\na,,\n,b,\n") << QStringList{"1: h|i|j", "2: a||", "3: |b|"};
    QTest::newRow("separator inside quotes") << QByteArray("h;i\n\"a;b\";\"1\"\n") << QStringList{"1: h|i", "2: a;b|1"};
    // In the last cell the outer two of the four quotes delimit and the inner two stand for one,
    // leaving a single quote.
    QTest::newRow("doubled quotes are one")
        << QByteArray("h,i\n\"il dit \"\"oui\"\"\",\"\"\"\"\n") << QStringList{"1: h|i", "2: il dit \"oui\"|\""};
    QTest::newRow("an empty quoted cell")
        << QByteArray("h,i\n\"\",x\nx,\"\"\n") << QStringList{"1: h|i", "2: |x", "3: x|"};
    // A quote opens a quoted cell only as the cell's first character, so the comma after a"b still
    // splits.
    QTest::newRow("a quote inside an unquoted cell is text")
        << QByteArray("h,i\na\"b,c\"\n") << QStringList{"1: h|i", "2: a\"b|c\""};
    // After the closing quote the rest of the cell is plain text, later quotes included: "d" "e"
    // becomes d "e".
    QTest::newRow("text after a closing quote is kept")
        << QByteArray("h,i\n\"ab\"c,\"d\" \"e\"\n") << QStringList{"1: h|i", "2: abc|d \"e\""};
    QTest::newRow("line ends inside quotes are kept, and counted")
        << QByteArray("h,i\n\"un\ndeux\",\"a\r\nb\rc\"\nz,1\n")
        << QStringList{"1: h|i", "2-5: un\ndeux|a\r\nb\rc", "6: z|1"};
    QTest::newRow("a quoted header over two lines")
        << QByteArray("\"Ti\ntre\",i\na,1\n") << QStringList{"1-2: Ti\ntre|i", "3: a|1"};
    QTest::newRow("empty lines and rows of blank cells are left out")
        << QByteArray("h,i\n\na,1\n , \n\"\",\"  \"\r\n\r\nb,2\n\n") << QStringList{"1: h|i", "3: a|1", "7: b|2"};
    QTest::newRow("fewer cells than the header is no fault")
        << QByteArray("h,i,j\na\n") << QStringList{"1: h|i|j", "2: a"};
    QTest::newRow("a value past the header's cells is refused")
        << QByteArray("h,i\na,1,x\nb,2, ,\"\"\nc,3\n")
        << QStringList{"1: h|i", "2 ! " + kRagged, "3: b|2| |", "4: c|3"};
    QTest::newRow("the header sets the width, not the widest row")
        << QByteArray("h\na,1\n") << QStringList{"1: h", "2 ! " + kRagged};
}

void TestCsvReader::quotedRows()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);
    const Reading reading = ReadAll(file);
    QCOMPARE(reading.error, QString());
    QCOMPARE(reading.rows, rows);
}

// The button's export: " \t " between values, never quoted.
void TestCsvReader::plainLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rows");

    // With quotes as plain text a line end always ends the row, so "x and y" are two rows. The
    // blanks around the tab stay in the cells.
    QTest::newRow("quotes are text") << QByteArray("h \t i\r\n\"a \t \"b\"\"\r\n\"x\ny\"\r\n")
                                     << QStringList{"1: h | i", "2: \"a | \"b\"\"", "3: \"x", "4: y\""};
    QTest::newRow("every separator splits; empty lines left out, blank ones given")
        << QByteArray("h\ti\tj\n\na\t\tb\r\n \t \rc\n") << QStringList{"1: h|i|j", "3: a||b", "4:  | ", "5: c"};
    QTest::newRow("a value past the header's cells is refused")
        << QByteArray("h\ti\na\tb\tc\nd\te\t \n") << QStringList{"1: h|i", "2 ! " + kRagged, "3: d|e| "};
    QTest::newRow("an unreadable line is refused") << QByteArray("h\ti\n\xc3\xa9t\xc3\xa9\t1\n\xe9t\xe9\t2\nb\t3\n")
                                                   << QStringList{"1: h|i", "2: été|1", "3 ! " + kUnreadable, "4: b|3"};
}

void TestCsvReader::plainLines()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);
    const Reading reading = ReadAll(file, Quoting::None);
    QCOMPARE(reading.error, QString());
    QCOMPARE(reading.rows, rows);
}

// The cases fix how the encoding is chosen: lines that are not valid UTF-8 are weighed against
// valid ones with accents. More broken than good means Windows-1252; a tie, fewer, or a byte-order
// mark means UTF-8, and broken lines are then refused one by one. When adding bytes, note that a
// \x escape swallows any hex digits that follow it.
void TestCsvReader::encoding_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("plain ASCII") << QByteArray("h\na\n") << "UTF-8" << QStringList{"1: h", "2: a"};
    QTest::newRow("UTF-8") << QByteArray("Qualit\xc3\xa9\n\xc3\xa9t\xc3\xa9 \xe2\x82\xac\n") << "UTF-8"
                           << QStringList{"1: Qualité", "2: été €"};
    QTest::newRow("Windows-1252 with its own signs: ’ œ € …")
        << QByteArray("Qualit\xe9\nl\x92\x9cuvre \x80\x85\n") << "Windows-1252"
        << QStringList{"1: Qualité", "2: l’œuvre €…"};
    // Two broken lines against one good: C2 A9 is valid UTF-8 for ©, but the file is read as
    // Windows-1252, where the same bytes are Â and ©.
    QTest::newRow("Windows-1252 that forms one UTF-8 pair by chance")
        << QByteArray("Qualit\xe9\ncaf\xe9\n\xc2\xa9 copie\n") << "Windows-1252"
        << QStringList{"1: Qualité", "2: café", "3: Â© copie"};
    QTest::newRow("UTF-8 with fewer broken lines than good accented ones")
        << QByteArray("h;i\n\xc3\xa9t\xc3\xa9;1\nl'\xe9t\xe9;2\nno\xc3\xabl;3\n") << "UTF-8"
        << QStringList{"1: h|i", "2: été|1", "3 ! " + kUnreadable, "4: noël|3"};
    QTest::newRow("as many broken lines as good ones: UTF-8")
        << QByteArray("h\n\xc3\xa9t\xc3\xa9\n\xe9t\xe9\n") << "UTF-8"
        << QStringList{"1: h", "2: été", "3 ! " + kUnreadable};
    QTest::newRow("a byte-order mark says UTF-8 even with no good line")
        << QByteArray("\xEF\xBB\xBFh\n\xe9t\xe9\nb\n") << "UTF-8" << QStringList{"1: h", "2 ! " + kUnreadable, "3: b"};
    QTest::newRow("a broken line inside a quoted cell refuses its row, not the next")
        << QByteArray("h;i\nb;\"un\ndeux \xe9\"\nc;\xc3\xa9t\xc3\xa9\nd;\xc3\xa0\n") << "UTF-8"
        << QStringList{"1: h|i", "2-3 ! " + kUnreadable + " à la ligne 3", "4: c|été", "5: d|à"};
    QTest::newRow("a broken line's quote is read so that the next lines stay in step")
        << QByteArray("h;i\n\xe9;\"x\n;\"\n\xc3\xa9;\xc3\xa9\n\xc3\xa0;1\n") << "UTF-8"
        << QStringList{"1: h|i", "2-3 ! " + kUnreadable, "4: é|é", "5: à|1"};
    // One broken line against two good ones gives UTF-8, yet the header is not refused: its E9
    // byte still comes out as é.
    QTest::newRow("a broken header is still the header") << QByteArray("Qualit\xe9\n\xc3\xa9t\xc3\xa9\n\xc3\xa0\n")
                                                         << "UTF-8" << QStringList{"1: Qualité", "2: été", "3: à"};
}

void TestCsvReader::encoding()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, encoding);
    QFETCH(QStringList, rows);
    // Asked of a reader that has read no rows, so the choice of encoding does not depend on
    // Read().
    QCOMPARE(CsvReader(file).Encoding(), encoding);
    const Reading reading = ReadAll(file);
    QCOMPARE(reading.error, QString());
    QCOMPARE(reading.rows, rows);
}

// Rows ahead of the open quote reach the callback before the throw. A caller that must import
// nothing from such a file has to hold them back until Read() returns.
void TestCsvReader::unclosedQuote_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("before");   // the rows given before it

    QTest::newRow("in the middle") << QByteArray("h,i\nb,court\nc,\"ouvert\nd,x\r\ne,x\n") << Unclosed(3)
                                   << QStringList{"1: h|i", "2: b|court"};
    QTest::newRow("after a closed one over two lines")
        << QByteArray("h\t\"i\"\nb\t\"deux\r\nlignes\"\nc\t\"\"\"fin\"\"\n") << Unclosed(4)
        << QStringList{"1: h|i", "2-3: b|deux\r\nlignes"};
    QTest::newRow("in the header") << QByteArray("\"h,i\na,1\n") << Unclosed(1) << QStringList{};
    QTest::newRow("the last character, counted after a sep= line")
        << QByteArray("sep=,\nh,i\na,\"") << Unclosed(3) << QStringList{"2: h|i"};
}

void TestCsvReader::unclosedQuote()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QFETCH(QStringList, before);
    const Reading reading = ReadAll(file);
    QCOMPARE(reading.error, error);
    QCOMPARE(reading.rows, before);
}

// Runs on a QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCsvReader)
#include "tst_csvreader.moc"
