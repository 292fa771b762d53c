/*
 * Turns the leading bytes of a dBASE table into a checked DbfHeader, and a DbfHeader back into
 * bytes. Parse takes the fixed part first, then the columns, then compares the record count with
 * the file size; each step relies on the bounds proved by the ones before, and the first fault
 * throws. HeaderLengthOf gives, from the first 32 bytes, how many Parse will need. The column
 * offsets and memo kind Parse derives are not stored in the header. Stamp and Bytes write the
 * fields at the places Parse reads them from.
 */
#include "dbase/DbfHeader.h"

#include "error/Exception.h"

#include <QtEndian>
#include <algorithm>

namespace {

// The code page a language driver byte stands for; false when the engine
// does not know it (the caller refuses the table rather than guess).
bool CodePageOfDriver(unsigned char driver, CodePage *out)
{
    switch (driver) {
    // 0x00 says nothing; the program's own text is Windows ANSI, so is ours.
    case 0x00:
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        *out = CodePage::Windows1252();
        return true;
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37:
        *out = CodePage::Dos850();
        return true;
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
        *out = CodePage::Dos437();
        return true;
    default:
        // The output is left unset here, so the caller must test the result before using the code
        // page.
        return false;
    }
}

int Le16(const QByteArray &b, int at)
{
    // Read as unsigned and then widened, so a length lies between 0 and 65535 and is never
    // negative. The caller must have made sure that two bytes exist at this place.
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 Le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

[[noreturn]] void Invalid(const QString &path, const QString &why)
{
    throw Exception(QStringLiteral("Le fichier « %1 » n'est pas une table dBASE valide : %2").arg(path, why));
}

bool IsFoxPro(unsigned char v)
{
    return v == 0x30 || v == 0x31 || v == 0x32 || v == 0xF5 || v == 0xFB;
}

bool KnownVersion(unsigned char v)
{
    if (IsFoxPro(v))
        return true;
    switch (v) {
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x43:
    case 0x63:
    case 0x83:
    case 0x8B:
    case 0x8C:
    case 0xCB:
        return true;
    default:
        return false;
    }
}

// dBASE level 7 tables have 48-byte field descriptors after a 68-byte header.
bool IsLevel7(unsigned char v)
{
    // Among the versions KnownVersion accepts, this holds for 0x04 and 0x8C.
    return (v & 0x07) == 4 && !IsFoxPro(v);
}

}   // namespace

int DbfHeader::HeaderLengthOf(const QByteArray &first32)
{
    // Zero means too few bytes to tell; no valid header has that length.
    return first32.size() < 32 ? 0 : Le16(first32, 8);
}

// The head may stop before the records but must cover the whole header; fileSize is the size of
// the entire file. The path serves the messages only.
DbfHeader DbfHeader::Parse(const QByteArray &head, qint64 fileSize, const QString &path)
{
    if (fileSize == 0)
        Invalid(path, QStringLiteral("le fichier est vide"));
    if (head.size() < 32)
        Invalid(path, QStringLiteral("l'en-tête est incomplet (%1 octets)").arg(head.size()));

    DbfHeader h;
    h.version = static_cast<unsigned char>(head[0]);
    if (!KnownVersion(h.version))
        Invalid(
            path,
            QStringLiteral("type de table inconnu (octet de version 0x%1)").arg(h.version, 2, 16, QLatin1Char('0')));
    const int month = static_cast<unsigned char>(head[2]);
    const int day = static_cast<unsigned char>(head[3]);
    // Only the upper limits are tested, so a date whose bytes are all zero is accepted.
    if (month > 12 || day > 31)
        Invalid(path, QStringLiteral("la date de mise à jour est impossible"));
    h.recordCount = Le32(head, 4);
    h.headerLength = Le16(head, 8);
    h.recordLength = Le16(head, 10);

    const bool level7 = IsLevel7(h.version);
    const int descriptorSize = level7 ? 48 : 32;
    const int firstDescriptor = level7 ? 68 : 32;
    // Room is needed for the fixed part and at least the terminator: 33 bytes, or 69 at level 7.
    if (h.headerLength < firstDescriptor + 1)
        Invalid(path, QStringLiteral("la longueur d'en-tête (%1) est trop petite").arg(h.headerLength));
    if (h.headerLength > fileSize || head.size() < h.headerLength)
        Invalid(path, QStringLiteral("l'en-tête annonce %1 octets mais le fichier est plus court").arg(h.headerLength));
    // The shortest record is its deletion flag and a column of one byte. This also keeps the
    // division by recordLength further down away from zero.
    if (h.recordLength < 2)
        Invalid(path, QStringLiteral("la longueur d'enregistrement (%1) est impossible").arg(h.recordLength));

    h.languageDriver = static_cast<unsigned char>(head[29]);
    if (!CodePageOfDriver(h.languageDriver, &h.codePage))
        Invalid(path, QStringLiteral("jeu de caractères non pris en charge (pilote de langue 0x%1)")
                          .arg(h.languageDriver, 2, 16, QLatin1Char('0')));

    // Byte 0 of a record is the deletion flag, so the first column starts at 1.
    int offset = 1;
    bool terminated = false;
    for (int at = firstDescriptor; at < h.headerLength; at += descriptorSize) {
        if (head[at] == '\x0D') {
            terminated = true;
            break;
        }
        // A descriptor cut off by the end of the header ends the loop unterminated, which is
        // refused below. Past this test, every byte of the descriptor lies inside head.
        if (at + descriptorSize > h.headerLength)
            break;
        // The type follows the name: byte 11 of a 32-byte descriptor, with the width at 16 and the
        // decimals at 17. At level 7 these are 32, 33 and 34.
        const int nameSize = level7 ? 32 : 11;
        QByteArray rawName = head.mid(at, nameSize);
        // The name ends at its first zero byte; whatever fills the rest of its space is ignored
        // rather than checked as text.
        const int nul = rawName.indexOf('\0');
        if (nul >= 0)
            rawName.truncate(nul);
        rawName = rawName.trimmed();
        if (rawName.isEmpty())
            Invalid(path, QStringLiteral("une colonne n'a pas de nom"));
        for (char c : rawName)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                Invalid(path, QStringLiteral("un nom de colonne contient des octets illisibles"));

        DbfField f;
        f.name = QString::fromLatin1(rawName);
        f.type = static_cast<char>(head[at + nameSize]);
        f.length = static_cast<unsigned char>(head[at + nameSize + (level7 ? 1 : 5)]);
        // For a text column with width byte 44 and decimal byte 1, the width becomes 44 + 256 =
        // 300.
        const int decimals = static_cast<unsigned char>(head[at + nameSize + (level7 ? 2 : 6)]);
        // Some writers store character widths over 255 with the high byte in
        // the decimal count (checked against the record length below).
        if (f.type == 'C' && !level7)
            f.length += decimals * 256;
        if (f.length == 0)
            Invalid(path, QStringLiteral("la colonne « %1 » a une largeur nulle").arg(f.name));
        f.binaryMemoPointer = (f.type == 'M' || f.type == 'G' || f.type == 'P') && f.length == 4;
        f.offset = offset;
        offset += f.length;
        h.fields.append(f);
    }
    if (!terminated)
        Invalid(path, QStringLiteral("la liste des colonnes n'est pas terminée"));
    if (h.fields.isEmpty())
        Invalid(path, QStringLiteral("la table n'a aucune colonne"));
    // Two text columns of 10 bytes, the first with a decimal count of 2, add up to 1 + 522 + 10 =
    // 533. If the header announces records of 21 bytes, the high bytes are dropped and the sum is
    // 1 + 10 + 10 = 21, which fits. All offsets are computed again, since each depends on the
    // widths before it.
    if (offset > h.recordLength) {
        // Not wide columns after all, but a stray decimal count.
        offset = 1;
        for (DbfField &f : h.fields) {
            if (f.type == 'C')
                f.length &= 0xFF;
            // Tested again because a width that was a multiple of 256 has just become zero.
            if (f.length == 0)
                Invalid(path, QStringLiteral("la colonne « %1 » a une largeur nulle").arg(f.name));
            f.offset = offset;
            offset += f.length;
        }
    }
    // Only an excess is refused. When the columns take less than the record length, the bytes left
    // at the end of each record belong to no column.
    if (offset > h.recordLength) {
        // A record is its deletion flag followed by the columns.
        Invalid(path, QStringLiteral("les colonnes demandent des enregistrements de %1 octets (%2 octets de colonnes "
                                     "et 1 octet de marque d'effacement), mais l'en-tête annonce des "
                                     "enregistrements de %3 octets")
                          .arg(offset)
                          .arg(offset - 1)
                          .arg(h.recordLength));
    }
    // Compared without regard to case, as FieldIndex does: it returns the first match, so a second
    // column of that name could never be reached.
    for (int i = 0; i < h.fields.size(); ++i)
        for (int j = 0; j < i; ++j)
            if (h.fields[i].name.compare(h.fields[j].name, Qt::CaseInsensitive) == 0)
                Invalid(path, QStringLiteral("la colonne « %1 » figure deux fois").arg(h.fields[i].name));

    // Computed in 64 bits, as a 32-bit count times the record length can overflow an int. With a
    // header of 97 bytes and 10 records of 21, 307 bytes are needed; a file of 200 holds (200 -
    // 97) / 21 = 4 whole records. A longer file is accepted.
    const qint64 needed = qint64(h.headerLength) + qint64(h.recordCount) * h.recordLength;
    if (needed > fileSize) {
        const qint64 present = (fileSize - h.headerLength) / h.recordLength;
        throw Exception(QStringLiteral("Le fichier « %1 » est tronqué : l'en-tête annonce %2 fiches "
                                       "mais le fichier n'en contient que %3")
                            .arg(path)
                            .arg(h.recordCount)
                            .arg(present));
    }

    bool anyMemo = false;
    for (const DbfField &f : h.fields)
        anyMemo = anyMemo || f.IsMemo() || f.type == 'G' || f.type == 'P';
    // The columns decide before the version does: a table of version 0x83 without any memo column
    // has no memo kind. 0x8B and 0xCB are named one by one because their low three bits are 3,
    // which the mask would miss.
    if (!anyMemo)
        h.memoKind = MemoKind::None;
    else if (IsFoxPro(h.version))
        h.memoKind = MemoKind::FoxPro;
    else if (h.version == 0x8B || h.version == 0x8C || h.version == 0xCB || (h.version & 0x07) == 4)
        h.memoKind = MemoKind::Dbase4;
    else
        h.memoKind = MemoKind::Dbase3;
    return h;
}

int DbfHeader::FieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int DbfHeader::FieldIndex(QLatin1String name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool DbfHeader::HasMemo() const
{
    return memoKind != MemoKind::None;
}

// Returns the first fault as a message instead of throwing, or a null string when each required
// column exists and holds text or numbers. Columns that are not required are not looked at.
QString DbfHeader::ColumnFault(const QStringList &required, const QString &path) const
{
    for (const QString &name : required) {
        const int index = FieldIndex(name);
        if (index < 0)
            return QStringLiteral("La table « %1 » n'a pas de colonne %2").arg(path, name);
        const DbfField &field = fields[index];
        if (!field.IsText() && !field.IsNumber())
            return QStringLiteral("La colonne %2 de la table « %1 » n'est pas une colonne de texte (type « %3 »)")
                .arg(path, name, QChar::fromLatin1(field.type));
    }
    return QString();
}

DbfHeader::PastCount DbfHeader::RecordsPast(const char *bytes, qint64 size) const
{
    PastCount past;
    // A record length of zero would keep the loop below from advancing.
    if (recordLength <= 0)
        return past;
    // Counts whole records only: 50 bytes with records of 21 hold two, and the last 8 bytes are
    // left out. The count stops at the first record whose flag is neither the deleted nor the live
    // mark, since what follows cannot be taken for records.
    for (qint64 at = 0; at + recordLength <= size; at += recordLength) {
        const bool deleted = IsDeleted(bytes + at);
        if (!deleted && bytes[at] != kLive)
            break;
        past.live = past.live || !deleted;
        ++past.present;
    }
    return past;
}

QByteArray DbfHeader::DateStamp(const QDate &day)
{
    QByteArray b(3, '\0');
    // The year is stored as a count from 1900 in one byte: 2024 gives 124, and years outside 1900
    // to 2155 are held to the nearest limit. An invalid QDate gives three zero bytes, which Parse
    // accepts.
    b[0] = static_cast<char>(qBound(0, day.year() - 1900, 255));
    b[1] = static_cast<char>(day.month());
    b[2] = static_cast<char>(day.day());
    return b;
}

// The day takes three bytes and the count the next four, side by side, so that a single write of
// seven bytes can change both.
QByteArray DbfHeader::Stamp(const QDate &day, quint32 recordCount)
{
    QByteArray b = DateStamp(day);
    b.resize(7);
    qToLittleEndian(recordCount, b.data() + 3);
    return b;
}

// Writes 32-byte descriptors whatever the version, so it does not suit a level 7 table. The
// headerLength must be at least 33 + 32 times the number of columns, or the writes below would run
// past the buffer.
QByteArray DbfHeader::Bytes(const QDate &day) const
{
    QByteArray b(headerLength, '\0');
    b[0] = static_cast<char>(version);
    b.replace(kStampAt, 7, Stamp(day, recordCount));
    qToLittleEndian(quint16(headerLength), b.data() + 8);
    qToLittleEndian(quint16(recordLength), b.data() + 10);
    b[languageDriverOffset] = static_cast<char>(languageDriver);
    for (int i = 0; i < fields.size(); ++i) {
        char *at = b.data() + 32 + qsizetype(32) * i;
        // Cut to 10 of the 11 bytes, so that the last one stays zero and ends the name.
        const QByteArray name = fields[i].name.toLatin1().left(10);
        std::copy(name.begin(), name.end(), at);
        at[11] = fields[i].type;
        // A text wider than a byte keeps its high byte in the decimal count,
        // as Parse() reads it.
        at[16] = static_cast<char>(fields[i].length & 0xFF);
        // A text width of 300 is stored as 44 and 1. For other types this byte stays zero, since
        // no decimal count is written.
        if (fields[i].type == 'C')
            at[17] = static_cast<char>(fields[i].length >> 8);
    }
    // The terminator comes right after the last descriptor, at byte 128 for three columns; without
    // it Parse refuses the table.
    b[32 + 32 * fields.size()] = '\x0D';
    return b;
}
