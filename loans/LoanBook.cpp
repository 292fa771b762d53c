#include "loans/LoanBook.h"

#include <QDir>
#include <QFileInfo>

LoanBook::LoanBook(const QString &catalogueDir) : m_dir(catalogueDir) {}

QString LoanBook::PathIn(const QString &catalogueDir)
{
    return QDir(catalogueDir).filePath(QStringLiteral("pret.dbf"));
}

bool LoanBook::Exists() const
{
    return QFileInfo::exists(PathIn(m_dir));
}

QVector<LoanEntry> LoanBook::Entries() const
{
    return {};
}

std::optional<LoanEntry> LoanBook::Latest(const QString &title) const
{
    std::optional<LoanEntry> latest;
    for (const LoanEntry &e : Entries())
        if (e.title == title && (!latest || latest->returned.isValid()))
            latest = e;
    return latest;
}
