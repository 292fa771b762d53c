#include "platform/Picture.h"

#include "platform/Exception.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>

QStringList PictureExtensions()
{
    static const QStringList wanted = {"bmp", "ico", "jpg", "jpeg", "gif", "png", "webp", "tif", "tiff", "wmf", "emf"};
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
    const QString ext = QFileInfo(path).suffix().toLower();
    if (path.isEmpty() || !PictureExtensions().contains(ext))
        throw Exception(QStringLiteral("Format d'image inconnu : « %1 »").arg(path));
    QImageReader reader(path, ext.toLatin1());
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
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit Click();
}
