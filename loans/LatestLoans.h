#pragma once
// Each title's latest entry in the book, kept in memory between looks: the
// main window asks at every click, and reading a book of thousands of
// entries each time would slow the click. The book is read again only when
// pret.dbf changed on disk (its identity, size or time stamps), whoever
// changed it.
#include "files/FileSnapshot.h"
#include "loans/LoanBook.h"

#include <QHash>
#include <QString>
#include <optional>

class LatestLoans
{
public:
    explicit LatestLoans(const QString &catalogueDir);

    // The title's open entry, else its last closed one, as LoanBook::Latest.
    std::optional<LoanEntry> Latest(const QString &title);

private:
    void Refresh();

    QString m_dir;
    QString m_path;
    bool m_read = false;
    bool m_existed = false;
    FileSnapshot m_seen;
    QHash<QString, LoanEntry> m_latest;
};
