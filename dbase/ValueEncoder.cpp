/*
 * Turns a value into the bytes its column stores, or refuses it. Check picks the rule by column
 * type and returns a fault code; Encode runs Check and throws the French message for that fault.
 * Place writes into a record, going through Encode unless a character column's text can be encoded
 * straight into its place.
 */
#include "dbase/ValueEncoder.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>

#include "dbase/MemoBlock.h"
#include "dbase/MemoFile.h"
#include "error/Exception.h"

QString TooLongMessage(const QString &value, const QString &column, int width)
{
    return QStringLiteral("La valeur « %1 » est trop longue pour la colonne %2 (%3 caractères au plus)")
        .arg(value, column)
        .arg(width);
}

// The header and the path are kept by reference: both must outlive the encoder.
ValueEncoder::ValueEncoder(const DbfHeader &header, MemoKind memoKind, const QString &path)
    : m_header(header), m_memoKind(memoKind), m_path(path)
{}

ValueEncoder::Fault ValueEncoder::Check(int field, const QString &value, QByteArray *bytes, QString *bad) const
{
    const DbfField &f = m_header.fields[field];
    if (f.IsNumber()) {
        // Takes "-12.5", "7." and ".5", but not "1e3" or "1,5"; an empty value skips the pattern
        // and is stored as blanks.
        static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)"));
        if (!value.isEmpty() && !number.match(value).hasMatch())
            return Fault::NotNumber;
        // Only ASCII gets past the pattern, so characters count as bytes here.
        if (value.size() > f.length)
            return Fault::TooLong;
        *bytes = value.toLatin1().rightJustified(f.length, ' ');
        return Fault::None;
    }
    if (f.IsDate()) {
        // What every dBASE reader makes a day of; blank is no day.
        static const QRegularExpression day(QStringLiteral(R"(^\d{8}$)"));
        // The digits alone are not enough: 20240230 has eight of them but is no day.
        if (!value.isEmpty()
            && (!day.match(value).hasMatch() || !QDate::fromString(value, QStringLiteral("yyyyMMdd")).isValid()))
            return Fault::NotDate;
        *bytes = value.toLatin1().leftJustified(f.length, ' ');
        // A blank date fits a column of any width; a real one needs 8 bytes.
        return f.length >= 8 || value.isEmpty() ? Fault::None : Fault::TooLong;
    }
    if (!f.IsText())
        return Fault::NotText;
    if (!m_header.codePage.Encode(value, bytes, bad))
        return Fault::Character;
    // Limits on text apply to the encoded bytes, so encoding comes first.
    if (f.IsMemo()) {
        if (bytes->size() > MemoFile::kMaxText)
            return Fault::TooLongText;
        char c = 0;
        if (!MemoBlock::CanHold(m_memoKind, *bytes, &c)) {
            *bad = QChar(uchar(c));
            return Fault::EndsText;
        }
    } else if (bytes->size() > f.length) {
        return Fault::TooLong;
    }
    // Text is returned unpadded, unlike numbers and dates: Place adds the blanks.
    return Fault::None;
}

QByteArray ValueEncoder::Encode(int field, const QString &value) const
{
    const DbfField &f = m_header.fields[field];
    QByteArray bytes;
    QString bad;
    switch (Check(field, value, &bytes, &bad)) {
    case Fault::None:
        return bytes;
    case Fault::NotText:
        throw Exception(QStringLiteral("La colonne %1 de la table « %2 » n'est pas une colonne de texte : "
                                       "le programme ne l'écrit pas")
                            .arg(f.name, m_path));
    case Fault::NotNumber:
        throw Exception(QStringLiteral("La colonne %1 de la table « %2 » est une colonne de nombres : « %3 » n'y "
                                       "tient pas")
                            .arg(f.name, m_path, value));
    case Fault::NotDate:
        throw Exception(QStringLiteral("La colonne %1 de la table « %2 » est une colonne de dates : « %3 » n'y "
                                       "tient pas (une date s'écrit AAAAMMJJ)")
                            .arg(f.name, m_path, value));
    case Fault::Character:
        throw Exception(QStringLiteral("Le caractère « %1 » ne peut pas être enregistré dans la table « %2 » "
                                       "(jeu de caractères %3)")
                            .arg(bad, m_path, m_header.codePage.Name()));
    case Fault::TooLong:
        throw Exception(TooLongMessage(value, f.name, f.length));
    case Fault::TooLongText:
        // Check has filled `bytes` before it refuses the size. The size is rounded up to whole Mo:
        // 1048577 bytes show as 2.
        throw Exception(QStringLiteral("Le texte de la colonne %1 est trop long pour la table « %2 » (%3 Mo ; au "
                                       "plus %4 Mo)")
                            .arg(f.name, m_path)
                            .arg((bytes.size() + (1 << 20) - 1) >> 20)
                            .arg(MemoFile::kMaxText >> 20));
    // Check left the one offending character in `bad`; byte 26 shows as 0x1a.
    case Fault::EndsText:
        throw Exception(
            QStringLiteral("Le caractère de contrôle %1 ne peut pas être enregistré dans la "
                           "colonne %2 de la table « %3 »")
                .arg(QStringLiteral("0x%1").arg(int(bad.front().unicode()), 2, 16, QLatin1Char('0')), f.name, m_path));
    }
    return bytes;
}

void ValueEncoder::Place(int field, const QString &value, char *out) const
{
    const DbfField &f = m_header.fields[field];
    // The usual case, a text that fits, without a copy.
    if (f.type == 'C' && value.size() <= f.length && m_header.codePage.EncodeInto(value, out, nullptr)) {
        // The blanks start at value.size(), which counts on one byte per character.
        std::fill(out + value.size(), out + f.length, ' ');
        return;
    }
    // Other column types come here, as do texts too long or not encodable, for which Encode throws
    // the message.
    const QByteArray bytes = Encode(field, value);
    std::fill(out, out + f.length, ' ');
    // Check holds every column but a memo to f.length bytes, so the copy stays within the field; a
    // memo column must not be passed.
    std::copy(bytes.begin(), bytes.end(), out);
}
