#pragma once
#include <QLabel>
#include <QStringList>

// Extensions that a picture file may have, lower case. The loader decides by
// the extension, in any case of letters.
QStringList PictureExtensions();

// Reads a picture file by its extension; throws Exception when the extension
// is not one we read, the file is missing or unreadable, or its data damaged.
QPixmap ReadPicture(const QString &path);

// A picture control. Loading a file that fails throws and leaves the picture
// shown before in place.
class TImage : public QLabel
{
    Q_OBJECT
public:
    enum class Draw {
        Stretch,
        Center,
        TopLeft
    };

    TImage(QWidget *parent, const QString &name, int left, int top, int width, int height, Draw draw = Draw::Stretch);

    void LoadFromFile(const QString &path);
    // A picture compiled into the program (":/window/...").
    void SetResource(const QString &resource);
    // The file last loaded with LoadFromFile, or the resource name.
    QString PictureSource() const { return m_source; }

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void Show(const QPixmap &pixmap, const QString &source);
    Draw m_draw;
    QString m_source;
    bool m_pressed = false;
};
