#pragma once
// The album's own files written, with the system's reason in French when
// one cannot be.
#include <QByteArray>
#include <QString>

namespace SiteFile {

// Writes `bytes` as the whole file `path` (made or truncated), unless it
// holds exactly them already: an album made again after a few changes
// rewrites a few pages, not every one (the disc's writes, not the pages'
// making, take the time). `what` names the file in the message: « La
// page », « L'image ». Throws Exception.
void Write(const QString &path, const QByteArray &bytes, const QString &what);

}   // namespace SiteFile
