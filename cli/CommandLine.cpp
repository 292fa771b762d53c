#include "cli/CommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

#include "catalogue/Check.h"
#include "catalogue/ExchangeFile.h"
#include "catalogue/Pack.h"
#include "catalogue/PosixFile.h"
#include "catalogue/SpreadsheetExport.h"
#include "catalogue/SpreadsheetImport.h"
#include "catalogue/Table.h"
#include "platform/Exception.h"

namespace CommandLine {

namespace {

const char kHelp[] =
    "Usage : filmorel [--catalogue DOSSIER] COMMANDE [OPTIONS] [--] [ARGUMENTS]\n"
    "        filmorel              (sans argument : ouvre les fenêtres)\n"
    "\n"
    "Travaille sans fenêtre sur film.dbf du dossier courant, ou du dossier donné\n"
    "par --catalogue. Peut tourner pendant que le programme est ouvert, sauf pack.\n"
    "\n"
    "Commandes :\n"
    "  check            vérifie le catalogue sans rien changer et signale chaque\n"
    "                   problème sur une ligne ; code de sortie 1 s'il en trouve\n"
    "  export FICHIER   écrit le fichier pour tableur du bouton « Générer fichier\n"
    "                   Excel » (mêmes octets) ; - pour la sortie standard\n"
    "  export --csv FICHIER\n"
    "                   écrit tout le catalogue (les huit colonnes, UTF-8, virgules,\n"
    "                   guillemets) : la sauvegarde que import restaure à l'identique\n"
    "  import FICHIER   ajoute les films d'une liste : CSV (virgules, points-virgules,\n"
    "                   ligne sep=X), tabulations, export du bouton ; UTF-8 ou\n"
    "                   Windows-1252 ; - pour l'entrée standard. Les lignes valables\n"
    "                   sont écrites, chaque ligne refusée est signalée avec ses\n"
    "                   raisons (code de sortie 1)\n"
    "  pack             réécrit la table et le fichier mémo sans les fiches effacées\n"
    "                   ni les blocs inutilisés (programme fermé)\n"
    "\n"
    "Options :\n"
    "  --catalogue DOSSIER  le dossier du catalogue (film.dbf)\n"
    "  --csv                export : le fichier d'échange complet\n"
    "  --replace            import : remplace les films qui existent déjà au lieu\n"
    "                       de les ignorer\n"
    "  --dry-run            import : montre ce qui serait fait, sans rien écrire\n"
    "  --ignore-unknown     import : laisse les colonnes inconnues au lieu de les\n"
    "                       ajouter à la description\n"
    "  --keep-case          import : garde la casse des titres et emplacements\n"
    "  -h, --help           affiche cette aide (aussi : filmorel help COMMANDE)\n"
    "  -V, --version        affiche la version\n"
    "  --                   la fin des options : « -x.csv » est un nom de fichier\n"
    "\n"
    "Code de sortie : 0 réussite ; 1 la commande a trouvé des problèmes ou refusé\n"
    "des données ; 2 commande ou option inconnue, argument manquant.\n"
    "\n"
    "Import d'une liste (le fichier d'export --csv est repris tel quel) :\n"
    "  colonnes   Titre/Title/Film/Nom, Qualité/Note/Rating/Étoiles, Son/Image/\n"
    "             Support/Medium/Format, Catégorie/Genre/Type, Prêté à/Loaned to/\n"
    "             Emprunteur, Rangement/Emplacement/Location, Description/Résumé/\n"
    "             Plot/Comments, Affiche/Jaquette/Cover ; casse, accents et signes\n"
    "             indifférents ; une autre colonne va dans la description\n"
    "             (« Nom : valeur »)\n"
    "  qualité    1 à 4, * à ****, ★ ; N/M et les notes sur 5, 10 ou 100 (échelle\n"
    "             de la plus haute note) ramenées à 1-4 ; vide ou 0 : sans qualité\n"
    "  catégorie  Thriller/Suspense → Thrillier, Drame/Drama → Dramatique,\n"
    "             SF/Sci-Fi → Science Fiction, Animation/Cartoon → Dessin animé,\n"
    "             Horror/Épouvante → Horreur, Crime/Polar → Policier, War → Guerre,\n"
    "             Documentary → Documentaire, Fantasy → Fantastique, Adventure →\n"
    "             Aventure, Comedy → Comédie, Parodie/Spoof → Humour, Music/\n"
    "             Musical → Concert ; le premier genre connu d'une liste ; sinon vide\n"
    "  son/image  DVD, Blu-ray, BDRip, 4K, WEB, HDTV, DivX, VHS... → DVD Rip ;\n"
    "             CAM, TS, Telesync, Screener... → Screemer ; sinon vide\n"
    "  titres     et emplacements en minuscules (--keep-case), blancs autour ôtés\n"
    "  affiche    chemin relatif au dossier du fichier ; adresse web ou fichier\n"
    "             absent : affiche par défaut\n";

// Ends a message with a full stop, as the error box does.
QString Sentence(QString text)
{
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    return text;
}

// A message as a terminal can show it: the bytes of a damaged file never
// reach the terminal as control characters, and a value of megabytes (a
// header line with no end) is shortened in its middle, so that no message
// runs over more than a few lines.
QString Printable(const QString &text)
{
    constexpr qsizetype kLongest = 400;
    QString out;
    out.reserve(qMin(text.size(), kLongest + 8));
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out += (u < 0x20 && u != u'\n') || (u >= 0x7F && u < 0xA0) ? QChar(0xFFFD) : c;
    }
    if (out.size() > kLongest)
        out = out.left(kLongest / 2) + QStringLiteral(" […] ") + out.right(kLongest / 2);
    return out;
}

void Out(const QString &text)
{
    std::fputs(Printable(text).toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void Err(const QString &text)
{
    std::fputs(Printable(text).toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

// What the engine dealt with on its own (a leftover journal set aside, a
// damaged description) is said once, as the windows say it.
void TellNotices()
{
    for (const QString &notice : Table::TakeNotices())
        Err(Sentence(notice));
}

// Every command, in order, with the options it takes; --catalogue and
// --help go with all.
const QMap<QString, QStringList> &CommandOptions()
{
    static const QMap<QString, QStringList> options = {
        {QStringLiteral("check"), {}},
        {QStringLiteral("export"), {QStringLiteral("--csv")}},
        {QStringLiteral("import"),
         {QStringLiteral("--replace"), QStringLiteral("--dry-run"), QStringLiteral("--ignore-unknown"),
          QStringLiteral("--keep-case")}},
        {QStringLiteral("pack"), {}},
        {QStringLiteral("help"), {}},
    };
    return options;
}

// The command a mistyped word most likely meant, as « (voulez-vous dire
// « check » ?) », or nothing when none is close.
QString Nearest(const QString &word)
{
    QString best;
    int bestDistance = 3;
    for (auto command = CommandOptions().keyBegin(); command != CommandOptions().keyEnd(); ++command) {
        const QString &candidate = *command;
        // Edit distance, small strings only.
        QVector<int> row(candidate.size() + 1);
        for (int j = 0; j <= candidate.size(); ++j)
            row[j] = j;
        for (int i = 1; i <= word.size(); ++i) {
            int diagonal = row[0];
            row[0] = i;
            for (int j = 1; j <= candidate.size(); ++j) {
                const int above = row[j];
                row[j] = qMin(qMin(row[j] + 1, row[j - 1] + 1),
                              diagonal + (word[i - 1].toLower() == candidate[j - 1] ? 0 : 1));
                diagonal = above;
            }
        }
        if (row[candidate.size()] < bestDistance) {
            bestDistance = row[candidate.size()];
            best = candidate;
        }
    }
    return best.isEmpty() ? QString() : QStringLiteral(" (voulez-vous dire « %1 » ?)").arg(best);
}

struct Arguments
{
    QString command;
    QStringList operands;
    QString catalogue = QStringLiteral(".");
    bool replace = false;
    bool dryRun = false;
    bool ignoreUnknown = false;
    bool keepCase = false;
    bool csv = false;
    bool help = false;
    bool version = false;
};

// A command line that asks for something that does not exist: exit status
// 2, as GNU tools have it, apart from a command that failed (1).
struct UsageError
{
    QString message;
};

Arguments Parse(const QStringList &args)
{
    Arguments a;
    QStringList given;   // the command's own options
    bool optionsEnd = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (optionsEnd || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            if (a.command.isEmpty())
                a.command = arg;
            else
                a.operands << arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnd = true;   // a file named "-x.csv" after it
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            a.help = true;
        } else if (arg == QLatin1String("-V") || arg == QLatin1String("--version")) {
            a.version = true;
        } else if (arg == QLatin1String("--catalogue")) {
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("L'option --catalogue attend un dossier")};
            a.catalogue = args[++i];
        } else if (arg.startsWith(QLatin1String("--catalogue="))) {
            a.catalogue = arg.mid(12);
        } else {
            given << arg;
        }
    }
    const auto known = CommandOptions().constFind(a.command);
    for (const QString &option : given) {
        if (known != CommandOptions().constEnd() && known->contains(option))
            continue;
        bool elsewhere = false;
        for (const QStringList &options : CommandOptions())
            elsewhere = elsewhere || options.contains(option);
        if (elsewhere && known != CommandOptions().constEnd())
            throw UsageError{QStringLiteral("La commande %1 ne prend pas l'option %2 (filmorel help %1 donne les "
                                            "siennes)")
                                 .arg(a.command, option)};
        throw UsageError{QStringLiteral("Option inconnue : %1 (filmorel --help donne la liste)").arg(option)};
    }
    a.replace = given.contains(QStringLiteral("--replace"));
    a.dryRun = given.contains(QStringLiteral("--dry-run"));
    a.ignoreUnknown = given.contains(QStringLiteral("--ignore-unknown"));
    a.keepCase = given.contains(QStringLiteral("--keep-case"));
    a.csv = given.contains(QStringLiteral("--csv"));
    return a;
}

QString TablePath(const Arguments &a)
{
    QFileInfo given(a.catalogue);
    QString folder = a.catalogue;
    if (given.exists() && !given.isDir()) {
        // The table itself named: its folder is the catalogue's.
        if (given.fileName().compare(QLatin1String("film.dbf"), Qt::CaseInsensitive) != 0)
            throw Exception(QStringLiteral("« %1 » est un fichier : --catalogue attend le dossier qui contient "
                                           "film.dbf")
                                .arg(a.catalogue));
        folder = given.absolutePath();
    } else if (!given.isDir()) {
        throw Exception(QStringLiteral("Le dossier du catalogue « %1 » n'existe pas").arg(a.catalogue));
    }
    const QDir dir(folder);
    // FILM.DBF too, as the windows open it.
    QString path = dir.absoluteFilePath(QStringLiteral("film.dbf"));
    if (!QFileInfo::exists(path)) {
        const QString other = PosixFile::FindIgnoringCase(dir.absolutePath(), QStringLiteral("film.dbf"));
        if (!other.isEmpty())
            path = other;
    }
    if (!QFileInfo::exists(path))
        throw Exception(QStringLiteral("Aucun catalogue film.dbf dans le dossier « %1 »")
                            .arg(QDir::toNativeSeparators(dir.absolutePath())));
    return path;
}

QString OneOperand(const Arguments &a, const QString &what)
{
    if (a.operands.size() != 1)
        throw UsageError{QStringLiteral("La commande %1 attend %2").arg(a.command, what)};
    return a.operands.first();
}

void NoOperand(const Arguments &a)
{
    if (!a.operands.isEmpty())
        throw UsageError{QStringLiteral("La commande %1 ne prend pas d'argument (« %2 » en trop)")
                             .arg(a.command, a.operands.first())};
}

std::unique_ptr<Table> OpenTable(const QString &tablePath)
{
    CataloguePack::RecoverIfIdle(tablePath);
    auto table = std::make_unique<Table>();
    table->SetDatabaseName(QFileInfo(tablePath).absolutePath());
    table->SetTableName(QFileInfo(tablePath).fileName());
    table->SetActive(true);
    return table;
}

int Check(const Arguments &a)
{
    NoOperand(a);
    const QVector<CatalogueCheck::Finding> findings = CatalogueCheck::Run(TablePath(a));
    for (const CatalogueCheck::Finding &f : findings)
        Out(f.text);
    if (findings.isEmpty()) {
        Out(QStringLiteral("Aucun problème trouvé."));
        return 0;
    }
    Err(findings.size() == 1 ? QStringLiteral("1 problème trouvé dans le catalogue.")
                             : QStringLiteral("%1 problèmes trouvés dans le catalogue.").arg(findings.size()));
    return 1;
}

int Export(const Arguments &a)
{
    const QString file = OneOperand(a, QStringLiteral("le nom du fichier à écrire (- pour la sortie standard)"));
    std::unique_ptr<Table> table = OpenTable(TablePath(a));
    if (file == QLatin1String("-")) {
        // Through the open standard output, after what it already holds.
        std::fflush(stdout);
        if (a.csv)
            ExchangeFile::Write(*table, STDOUT_FILENO);
        else
            WriteSpreadsheet(*table, STDOUT_FILENO);
        return 0;
    }
    if (a.csv)
        ExchangeFile::Write(*table, file);
    else
        WriteSpreadsheet(*table, file);
    Out(QStringLiteral("%1 films exportés dans %2.").arg(table->RecordCount()).arg(file));
    return 0;
}

int Import(const Arguments &a)
{
    const QString file = OneOperand(a, QStringLiteral("le nom du fichier à lire (- pour l'entrée standard)"));
    const QString tablePath = TablePath(a);
    const SpreadsheetImport::Sheet sheet = SpreadsheetImport::Read(file);
    std::unique_ptr<Table> table = OpenTable(tablePath);
    SpreadsheetImport::Options options;
    options.replace = a.replace;
    options.ignoreUnknown = a.ignoreUnknown;
    options.keepCase = a.keepCase;
    const SpreadsheetImport::Plan plan =
        SpreadsheetImport::Prepare(sheet, *table, tablePath, QFileInfo(tablePath).absolutePath(), options);
    if (!plan.records.isEmpty() && !a.dryRun)
        PostFilms(*table, plan.records, plan.replaced);

    for (const QString &decision : plan.decisions)
        Out(decision);
    QVector<QPair<int, QString>> lines = plan.refused;
    std::sort(lines.begin(), lines.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (const auto &skipped : plan.skipped)
        Out(QStringLiteral("ligne %1 : %2").arg(skipped.first).arg(skipped.second));
    for (const auto &refused : lines)
        Err(QStringLiteral("ligne %1 : %2").arg(refused.first).arg(refused.second));
    const int added = int(plan.records.size() - plan.replaced.size());
    Out(QStringLiteral("%1%2 films %3 (dont %4 remplacés), %5 ignorés, %6 lignes refusées ; fichier lu en %7%8.")
            .arg(a.dryRun ? QStringLiteral("Essai : ") : QString())
            .arg(plan.records.size())
            .arg(a.dryRun ? QStringLiteral("seraient importés") : QStringLiteral("importés"))
            .arg(plan.replaced.size())
            .arg(plan.skipped.size())
            .arg(lines.size())
            .arg(sheet.encoding)
            .arg(a.dryRun ? QStringLiteral(" ; rien n'a été écrit (%1 nouveaux films)").arg(added) : QString()));
    return lines.isEmpty() ? 0 : 1;
}

int Pack(const Arguments &a)
{
    NoOperand(a);
    const CataloguePack::Result r = CataloguePack::Run(TablePath(a));
    QString text = QStringLiteral("Catalogue compacté : %1 fiches gardées, %2 fiches effacées retirées")
                       .arg(r.kept)
                       .arg(r.dropped);
    if (r.memoBefore > 0)
        text += QStringLiteral(", fichier mémo de %1 octets, désormais %2").arg(r.memoBefore).arg(r.memoAfter);
    Out(text + QLatin1Char('.'));
    return 0;
}

}   // namespace

bool Wanted(int argc, char **argv)
{
    // The windows start with no argument, or with only the options Qt itself
    // takes; any other word is a command, and an unknown one is an error
    // rather than a window opened by surprise.
    static const char *const qtWithValue[] = {"platform",      "platformpluginpath",
                                              "platformtheme", "plugin",
                                              "style",         "stylesheet",
                                              "session",       "display",
                                              "name",          "title",
                                              "geometry",      "qwindowgeometry",
                                              "qwindowtitle",  "qwindowicon",
                                              "screen"};
    static const char *const qtAlone[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0')
            return true;
        const char *name = arg + (arg[1] == '-' ? 2 : 1);
        const char *equals = std::strchr(name, '=');
        const size_t length = equals ? size_t(equals - name) : std::strlen(name);
        const auto is = [&](const char *option) {
            return std::strlen(option) == length && std::strncmp(name, option, length) == 0;
        };
        bool known = false;
        for (const char *option : qtWithValue)
            if (is(option)) {
                known = true;
                if (!equals)
                    ++i;   // its value
            }
        for (const char *option : qtAlone)
            known = known || (is(option) && !equals);
        if (!known)
            return true;
    }
    return false;
}

int Run(int argc, char **argv)
{
    const auto told = [](int status) {
        TellNotices();
        return status;
    };
    QCoreApplication application(argc, argv);
    try {
        const Arguments a = Parse(QCoreApplication::arguments().mid(1));
        if (a.version) {
            std::fputs("filmorel " FILMOREL_VERSION "\n", stdout);
            return 0;
        }
        // "filmorel help import" as "filmorel import --help": the whole help,
        // which gives every command's options together.
        if (a.help || a.command == QLatin1String("help")) {
            const QString asked = a.command == QLatin1String("help") ? a.operands.value(0) : a.command;
            if (!asked.isEmpty() && !CommandOptions().contains(asked))
                throw UsageError{QStringLiteral("Commande inconnue : %1%2 (filmorel --help donne la liste)")
                                     .arg(asked, Nearest(asked))};
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (a.command == QLatin1String("check"))
            return told(Check(a));
        if (a.command == QLatin1String("export"))
            return told(Export(a));
        if (a.command == QLatin1String("import"))
            return told(Import(a));
        if (a.command == QLatin1String("pack"))
            return told(Pack(a));
        if (a.command.isEmpty())
            throw UsageError{QStringLiteral("Aucune commande donnée (filmorel --help donne la liste)")};
        throw UsageError{
            QStringLiteral("Commande inconnue : %1%2 (filmorel --help donne la liste)").arg(a.command, Nearest(a.command))};
    } catch (const UsageError &e) {
        Err(Sentence(e.message));
        return 2;
    } catch (const Exception &e) {
        TellNotices();
        Err(Sentence(e.Message()));
    } catch (const std::bad_alloc &) {
        Err(QStringLiteral("La mémoire manque pour mener la commande à bien ; rien n'a été changé."));
    } catch (const std::exception &e) {
        Err(Sentence(QStringLiteral("Erreur interne : %1").arg(QString::fromUtf8(e.what()))));
    }
    return 1;
}

}   // namespace CommandLine
