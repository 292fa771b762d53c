#pragma once
// The pieces every page of the album is made of.
#include <QString>

namespace Html {

// `text` safe inside an element or a quoted attribute; a line end read
// from the table (CR LF) becomes one line end, and a control character,
// which HTML forbids, the replacement character.
QString Escaped(const QString &text);

// A whole page: `root` leads from the page back to the album's folder
// ("" or "../"), `body` is what goes inside <main>.
QString Page(const QString &title, const QString &root, const QString &body, const QString &script = QString());
// The same page in two halves, for a body put together as bytes.
QString PageStart(const QString &title, const QString &root);
QString PageEnd(const QString &script = QString());

// The stars of a film as shown (★★★☆) with the words a screen reader says.
QString Stars(int stars);
// "3 étoiles sur 4", "sans note".
QString StarsSaid(int stars);

// "20 films", "1 film".
QString Films(qsizetype count);

}   // namespace Html
