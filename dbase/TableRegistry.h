#pragma once
// One image per table file in the process, so that every cursor sees every
// post: the images the cursors hold, by the file's canonical path.
#include <QString>
#include <memory>

class TableFile;

namespace TableRegistry {

// The image of the file at `key` while a cursor holds it; null otherwise.
std::shared_ptr<TableFile> Find(const QString &key);
void Add(const QString &key, const std::shared_ptr<TableFile> &file);
// Drops the entry of `key` once no cursor holds its image.
void ForgetUnused(const QString &key);

}   // namespace TableRegistry
