#include "catalogue/TextRules.h"

#include "files/CodePage.h"

#include <QTextBoundaryFinder>

namespace TextRules {

QString Stored(const QString &text)
{
    return WithoutTrailingBlanks(text.normalized(QString::NormalizationForm_C));
}

QString WithoutTrailingBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return end == text.size() ? text : text.left(end);
}

bool HasControl(const QString &text, bool multiline)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control
            && !(multiline && (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))))
            return true;
    return false;
}

QString SingleLineFault(const QString &field, const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\t'))
            return QStringLiteral("Le champ « %1 » ne peut pas contenir de tabulation.").arg(field);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0x2028) || c == QChar(0x2029)
            || c == QChar(0x85))
            return QStringLiteral("Le champ « %1 » ne peut pas contenir de retour à la ligne.").arg(field);
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("Le champ « %1 » ne peut pas contenir de caractère de contrôle (U+%2).")
                .arg(field, QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return QString();
}

QString CombinedCharacterFault(const QString &field, const QString &text)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, composed);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > 0; start = end, end = clusters.toNextBoundary()) {
        const QString cluster = composed.mid(start, end - start);
        for (const QChar c : cluster) {
            const QChar::Category category = c.category();
            if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
                || category == QChar::Mark_Enclosing)
                return QStringLiteral("Le champ « %1 » contient « %2 », qui ne peut pas être enregistré "
                                      "dans la table.")
                    .arg(field, cluster);
        }
    }
    return QString();
}

QString OneLineFieldFault(const QString &field, const QString &text)
{
    const QString fault = SingleLineFault(field, text);
    return fault.isEmpty() ? CombinedCharacterFault(field, text) : fault;
}

// Whether a spreadsheet that opens a file holding this value (the export, or
// a CSV made from the catalogue) would run it as a formula instead of showing
// it: "=HYPERLINK(...)" sends the sheet's cells away, "+cmd|' /C calc'!A0"
// starts a program. "=" always begins a formula. "+", "-" and "@" begin one
// too, but titles also begin with them ("-30 degrés", "+1", "@home",
// "- l'été"): such a value is taken unless the rest of it holds what a
// formula needs to compute or to reach beyond its cell: an operator, a
// comparison, a bracket, a quote, a pipe or an exclamation mark ("-2+3",
// "@SUM(1)", "+A1&A2"). Blanks and line breaks before the sign are passed
// over, as some spreadsheets drop them.
bool LooksLikeFormulaDecoded(QByteArrayView value, const CodePage &codePage)
{
    return LooksLikeFormula(codePage.Decode(value.data(), int(value.size())));
}

bool LooksLikeFormula(const QString &value)
{
    // Nearly every value begins with a letter or a digit: told at once (the
    // export asks it of every cell).
    if (value.isEmpty())
        return false;
    const char16_t first = value.front().unicode();
    if (first > u'@' && first < 0x80)
        return false;
    qsizetype i = 0;
    while (i < value.size() && value[i].isSpace())
        ++i;
    if (i == value.size())
        return false;
    const QChar sign = value[i];
    if (sign == QLatin1Char('='))
        return true;
    if (sign != QLatin1Char('+') && sign != QLatin1Char('-') && sign != QLatin1Char('@'))
        return false;
    static const QString syntax = QStringLiteral("=+-*/^&<>()\"|!");
    for (++i; i < value.size(); ++i)
        if (syntax.contains(value[i]))
            return true;
    return false;
}

}   // namespace TextRules
