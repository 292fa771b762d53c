#pragma once
// The album's pictures: for each poster a card picture and a large one,
// JPEG, made once into the album's picture folder and made again only
// when the poster's size or date changed. A poster that is missing or
// cannot be read gets the default poster's pictures under its own name,
// so that a page never needs to know which posters failed.
#include <QHash>
#include <QString>
#include <QStringList>

#include "album/PosterFile.h"

class Thumbnails
{
public:
    static constexpr int kCardHeight = 300;    // shown 150 pixels high, sharp on a dense screen
    static constexpr int kLargeHeight = 720;   // the film page's poster, never enlarged
    // A picture of more pixels than this is refused before it is decoded.
    static constexpr qint64 kMostPixels = qint64(100) * 1000 * 1000;

    // `folder` is made if missing; what was made there before is read back.
    explicit Thumbnails(const QString &folder);

    // The name of a poster's pictures, from its path alone: the pages can
    // be written before the pictures are made.
    static QString NameOf(const QString &posterPath);
    // Files of `name` inside the folder.
    static QString CardFile(const QString &name) { return name + QStringLiteral(".jpg"); }
    static QString LargeFile(const QString &name) { return name + QStringLiteral("-g.jpg"); }
    // The name of the default poster's pictures.
    static QString DefaultName() { return QStringLiteral("affiche-absente"); }

    // Makes what is missing or out of date for every poster of `posters`
    // (paths, each once), forgets pictures of posters no longer named,
    // and writes down what it made. Returns how many posters were made.
    int Update(const QStringList &posters);
    // Of the last Update: posters that could not be read (missing ones
    // included), shown with the default poster.
    int Unreadable() const { return m_unreadable; }

    // The card picture of `posterPath` made by Update (empty when none).
    QString CardPath(const QString &posterPath) const;

private:
    struct Entry
    {
        PosterFile::Stamp stamp;
        bool readable = false;
    };
    bool MakeDefault();
    Entry Make(const QString &path, const QString &name);
    void CopyDefault(const QString &name);
    void LoadRecord();
    void SaveRecord() const;

    QString m_folder;
    QHash<QString, Entry> m_made;   // by name
    int m_unreadable = 0;
};
