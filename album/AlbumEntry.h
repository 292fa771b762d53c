#pragma once
// The album module's entry points, as the command line finds them: plain
// functions, so that nothing but their arguments crosses into the module
// (an error comes back as its message).
#include <QCoreApplication>

#include "album/Album.h"

class NoticeSink;

extern "C" {
// A Qt Gui application on no display: fonts and pictures work, nothing is
// shown.
QCoreApplication *FilmorelAlbumApplication(int *argc, char **argv);
// 0 when the album was made; else 1 and `error` says why.
int FilmorelAlbumMake(const Album::Request *request, NoticeSink *notices, Album::Outcome *outcome, QString *error);
}
