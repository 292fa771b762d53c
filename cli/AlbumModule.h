#pragma once
// The album draws pictures and a PDF with Qt Gui; every other command
// starts with Qt Core alone. So the album lives in a module of its own,
// loaded only when the album is asked for.
#include <QCoreApplication>
#include <memory>

#include "album/Album.h"

class NoticeSink;

namespace AlbumModule {

// The application the album draws with (fonts and pictures need a Qt Gui
// one, on no display); null when the module cannot be loaded.
std::unique_ptr<QCoreApplication> Application(int &argc, char **argv);
// Makes the album; throws Exception in French.
Album::Outcome Make(const Album::Request &request, NoticeSink &notices);

}   // namespace AlbumModule
