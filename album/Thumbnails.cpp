#include "album/Thumbnails.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QMutex>
#include <QSaveFile>
#include <QThreadPool>
#include <QVector>

#include "album/SiteFile.h"
#include "error/Exception.h"

namespace {

// The record of what was made, beside the pictures: one line a poster.
const char kRecordName[] = "vignettes.txt";
const char kRecordHeading[] = "filmorel-album-vignettes 1";

// The picture `bytes` hold, decoded to at most `height` pixels high; null
// when they are no picture, or one too large to decode safely.
QImage Decode(const QByteArray &bytes, int height)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > Thumbnails::kMostPixels)
        return {};
    // A JPEG decodes straight to a fraction of its size: far less memory
    // and time than the whole picture scaled afterwards.
    if (size.height() > height)
        reader.setScaledSize(size.scaled(qMax(1, size.width() * height / size.height()), height, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: what was see-through shows white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    return image;
}

// A JPEG poster no taller than the large picture, upright as stored: the
// large picture is the poster's own bytes, not a second compression.
bool ServesAsLarge(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return reader.format() == "jpeg" && size.isValid() && !size.isEmpty() && size.height() <= Thumbnails::kLargeHeight
           && reader.transformation() == QImageIOHandler::TransformationNone;
}

// The pictures are written straight, not through a file replaced whole
// and synced: creating and syncing a thousand files took most of an
// album's time, and a picture lost to a crash is made again (the record
// of what was made is written last, and whole).
void SaveBytes(const QByteArray &bytes, const QString &path)
{
    SiteFile::Write(path, bytes, QStringLiteral("L'image"));
}

void SaveJpeg(const QImage &image, const QString &path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image))
        throw Exception(QStringLiteral("L'image %1 ne peut pas être faite (%2)").arg(path, writer.errorString()));
    SaveBytes(bytes, path);
}

// A picture there, and not left empty by a crash while it was written.
bool Written(const QString &path)
{
    return QFileInfo(path).size() > 0;
}

QImage ToHeight(const QImage &image, int height)
{
    return image.height() <= height ? image : image.scaledToHeight(height, Qt::SmoothTransformation);
}

}   // namespace

Thumbnails::Thumbnails(const QString &folder) : m_folder(folder)
{
    // What any one picture may take while it is decoded: a bomb of a
    // picture is refused, not allowed to take the machine's memory.
    QImageReader::setAllocationLimit(256);
    if (!QDir().mkpath(m_folder))
        throw Exception(QStringLiteral("Le dossier des images de l'album %1 ne peut pas être créé").arg(m_folder));
    LoadRecord();
}

QString Thumbnails::NameOf(const QString &posterPath)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(posterPath.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

QString Thumbnails::CardPath(const QString &posterPath) const
{
    const QString name = NameOf(posterPath);
    return m_made.contains(name) ? m_folder + QLatin1Char('/') + CardFile(name) : QString();
}

int Thumbnails::Update(const QStringList &posters)
{
    m_unreadable = 0;
    const bool defaultMade = MakeDefault();
    QHash<QString, Entry> now;
    now.reserve(posters.size());
    QVector<QPair<QString, QString>> toMake;   // path, name
    for (const QString &path : posters) {
        const QString name = NameOf(path);
        if (now.contains(name))
            continue;
        const PosterFile::Stamp stamp = PosterFile::Look(path);
        const auto before = m_made.constFind(name);
        const bool current = before != m_made.cend() && before->stamp == stamp && (before->readable || !defaultMade)
                             && Written(m_folder + QLatin1Char('/') + CardFile(name))
                             && Written(m_folder + QLatin1Char('/') + LargeFile(name));
        if (current)
            now.insert(name, *before);
        else {
            now.insert(name, Entry());
            toMake.append({path, name});
        }
    }
    // Each poster on its own: decoding and compressing keep every core busy.
    QVector<Entry> made(toMake.size());
    QString failure;
    QMutex failureLock;
    QThreadPool pool;
    for (qsizetype i = 0; i < toMake.size(); ++i)
        pool.start([&, i] {
            try {
                made[i] = Make(toMake[i].first, toMake[i].second);
            } catch (const Exception &e) {
                const QMutexLocker locked(&failureLock);
                failure = e.Message();
            }
        });
    pool.waitForDone();
    if (!failure.isEmpty())
        throw Exception(failure);
    for (qsizetype i = 0; i < toMake.size(); ++i)
        now[toMake[i].second] = made[i];
    for (const Entry &entry : std::as_const(now))
        m_unreadable += entry.readable ? 0 : 1;
    // Pictures of posters no film names any more.
    for (auto it = m_made.cbegin(); it != m_made.cend(); ++it)
        if (!now.contains(it.key())) {
            QFile::remove(m_folder + QLatin1Char('/') + CardFile(it.key()));
            QFile::remove(m_folder + QLatin1Char('/') + LargeFile(it.key()));
        }
    m_made = now;
    SaveRecord();
    return int(toMake.size());
}

// The default poster's pictures, made when missing; true when made now
// (the posters shown with it are then made again too).
bool Thumbnails::MakeDefault()
{
    const QString card = m_folder + QLatin1Char('/') + CardFile(DefaultName());
    const QString large = m_folder + QLatin1Char('/') + LargeFile(DefaultName());
    if (QFile::exists(card) && QFile::exists(large))
        return false;
    QFile logo(QStringLiteral(":/album/logo.jpg"));
    logo.open(QIODevice::ReadOnly);
    const QImage image = Decode(logo.readAll(), kLargeHeight);
    if (image.isNull())
        throw Exception(QStringLiteral("L'affiche par défaut manque au programme : réinstallez Filmorel"));
    SaveJpeg(ToHeight(image, kCardHeight), card);
    SaveJpeg(image, large);
    return true;
}

Thumbnails::Entry Thumbnails::Make(const QString &path, const QString &name)
{
    Entry entry;
    const QByteArray bytes = PosterFile::Read(path, &entry.stamp);
    const QString card = m_folder + QLatin1Char('/') + CardFile(name);
    const QString large = m_folder + QLatin1Char('/') + LargeFile(name);
    if (!bytes.isEmpty() && ServesAsLarge(bytes)) {
        const QImage image = Decode(bytes, kCardHeight);
        entry.readable = !image.isNull();
        if (entry.readable) {
            SaveJpeg(image, card);
            SaveBytes(bytes, large);
        }
    } else if (!bytes.isEmpty()) {
        const QImage image = Decode(bytes, kLargeHeight);
        entry.readable = !image.isNull();
        if (entry.readable) {
            SaveJpeg(ToHeight(image, kCardHeight), card);
            SaveJpeg(image, large);
        }
    }
    if (!entry.readable)
        CopyDefault(name);
    return entry;
}

void Thumbnails::CopyDefault(const QString &name)
{
    const QString folder = m_folder + QLatin1Char('/');
    for (const auto file : {&Thumbnails::CardFile, &Thumbnails::LargeFile}) {
        QFile made(folder + file(DefaultName()));
        if (!made.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("L'image %1 ne peut pas être lue").arg(made.fileName()));
        SaveBytes(made.readAll(), folder + file(name));
    }
}

void Thumbnails::LoadRecord()
{
    QFile file(m_folder + QLatin1Char('/') + QLatin1String(kRecordName));
    if (!file.open(QIODevice::ReadOnly) || file.readLine().trimmed() != kRecordHeading)
        return;   // none yet, or not ours: everything is made again
    while (!file.atEnd()) {
        const QList<QByteArray> parts = file.readLine().trimmed().split('\t');
        if (parts.size() != 5)
            continue;
        Entry entry;
        entry.stamp.present = parts[1] == "1";
        entry.stamp.size = parts[2].toLongLong();
        entry.stamp.modifiedNs = parts[3].toLongLong();
        entry.readable = parts[4] == "1";
        m_made.insert(QString::fromLatin1(parts[0]), entry);
    }
}

void Thumbnails::SaveRecord() const
{
    QByteArray text = QByteArray(kRecordHeading) + '\n';
    for (auto it = m_made.cbegin(); it != m_made.cend(); ++it)
        text += it.key().toLatin1() + '\t' + (it->stamp.present ? "1" : "0") + '\t' + QByteArray::number(it->stamp.size)
                + '\t' + QByteArray::number(it->stamp.modifiedNs) + '\t' + (it->readable ? "1" : "0") + '\n';
    QSaveFile file(m_folder + QLatin1Char('/') + QLatin1String(kRecordName));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw Exception(QStringLiteral("La liste des images de l'album ne peut pas être écrite dans %1").arg(m_folder));
}
