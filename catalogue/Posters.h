#pragma once
// Where a film's poster is found when the catalogue has moved: a stored
// path keeps naming the old folder, while the picture now sits in the
// catalogue's own image/ or affiches/ folder under the same name.
#include <QString>

// The file of the same name under `catalogueDir`'s image/ or affiches/
// folder when `stored` no longer exists; empty otherwise (the stored path
// stands, or nothing better is there). Nothing is rewritten.
QString MovedPoster(const QString &stored, const QString &catalogueDir);
