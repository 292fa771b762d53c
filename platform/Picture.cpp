/*
 * Decodes picture files and shows them in a label that reports clicks. A path must pass the
 * extension check, then open as a regular file, then decode; a failure at any of these steps
 * throws before the label is touched, so the old picture and its source stay together. Pictures
 * compiled into the program skip those checks and go straight to the label. A click is a left
 * press followed by a left release, joined by a flag that the press handler sets and the release
 * handler clears.
 */
#include "platform/Picture.h"

#include "files/SystemError.h"
#include "error/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The picture's file, opened only when it is a regular file: a FIFO would
// wait for a writer and a device never end, freezing the window. The open
// itself does not wait, whatever was put under the name meanwhile.
void OpenRegular(QFile &file, const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw Exception(QStringLiteral("Impossible de charger l'image « %1 » : %2").arg(path, SystemReason(errno)));
    struct stat info;
    // Asks about the open descriptor, not the path, so the answer holds for the very file that
    // will be read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw Exception(
            QStringLiteral("Impossible de charger l'image « %1 » : ce n'est pas un fichier ordinaire").arg(path));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // AutoCloseHandle hands the descriptor to `file`, which closes it when it is closed or
    // destroyed.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Exception(QStringLiteral("Impossible de charger l'image « %1 » : %2").arg(path, file.errorString()));
    }
}
}   // namespace

QStringList PictureExtensions()
{
    static const QStringList wanted = {"bmp", "ico", "jpg", "jpeg", "gif", "png", "webp", "tif", "tiff", "wmf", "emf"};
    // Worked out once, on the first call: the wanted extensions that Qt's installed image plugins
    // can read, in the order above.
    static const QStringList readable = [] {
        QStringList list;
        const auto supported = QImageReader::supportedImageFormats();
        for (const QString &ext : wanted)
            if (supported.contains(ext.toLatin1()))
                list << ext;
        return list;
    }();
    return readable;
}

QPixmap ReadPicture(const QString &path)
{
    // Only what follows the last dot counts: "a.b.PNG" gives "png".
    const QString ext = QFileInfo(path).suffix().toLower();
    if (path.isEmpty() || !PictureExtensions().contains(ext))
        throw Exception(QStringLiteral("Format d'image inconnu : « %1 »").arg(path));
    QFile file;
    OpenRegular(file, path);
    QImageReader reader(&file, ext.toLatin1());
    // Applies the orientation stored in the file, so a photo taken sideways is shown upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw Exception(QStringLiteral("Impossible de charger l'image « %1 » : %2").arg(path, reader.errorString()));
    return QPixmap::fromImage(image);
}

TImage::TImage(QWidget *parent, const QString &name, int left, int top, int width, int height, Draw draw)
    : QLabel(parent), m_draw(draw)
{
    setObjectName(name);
    setGeometry(left, top, width, height);
    setScaledContents(draw == Draw::Stretch);
    setAlignment(draw == Draw::Center ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TImage::LoadFromFile(const QString &path)
{
    Show(ReadPicture(path), path);
}

void TImage::SetResource(const QString &resource)
{
    // On a dense screen, the twice-as-large twin keeps the picture sharp.
    QPixmap pixmap;
    const QString twin = QString(resource).insert(resource.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
    if (qApp->devicePixelRatio() > 1.0 && pixmap.load(twin))
        pixmap.setDevicePixelRatio(2.0);
    else
        pixmap.load(resource);
    Show(pixmap, resource);
}

void TImage::Show(const QPixmap &pixmap, const QString &source)
{
    setPixmap(pixmap);
    m_source = source;
}

void TImage::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the label is no click, so dragging away cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    // Sent last, with the flag already cleared, so a slot that opens a dialog finds no press
    // pending.
    if (click)
        emit Click();
}
