#pragma once
// The album on paper: a PDF, A4, the statistics first, then the cards,
// twelve a page.
#include <QString>
#include <vector>

#include "album/AlbumFilms.h"

namespace AlbumPdf {

constexpr int kColumns = 3;
constexpr int kRows = 4;

// Writes `cards` to `path` (replaced all at once), their pictures taken
// from `pictureFolder` as the album made them. Returns the number of
// pages. Throws Exception in French.
int Write(const QString &path, const std::vector<AlbumCard> &cards, const QString &pictureFolder,
          const LoanDays &days = {});

}   // namespace AlbumPdf
