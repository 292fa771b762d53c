#include "loans/Lending.h"

#include "catalogue/Table.h"

namespace Lending {

void Lend(Table &, const QString &, const QString &, const QDate &) {}
void Return(Table &, const QString &, const QDate &) {}
void Reconcile(Table &, const QString &, const QDate &) {}
void Record(const QString &, const QVector<LoanEntry> &) {}

}   // namespace Lending
