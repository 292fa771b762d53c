#pragma once
// Makes the album a request asks for: the site, the PDF, or both.
#include "album/Album.h"
#include "album/AlbumFilms.h"

class NoticeSink;

namespace Album {

// Throws Exception in French.
Outcome Make(const Request &request, NoticeSink &notices, const LoanDays &days = {});

}   // namespace Album
