#pragma once
// The data module: a table and a data source that nothing configures or uses.
#include "catalogue/Table.h"

#include <QObject>
#include <memory>

class TDataModule1 : public QObject
{
public:
    TDataModule1();
    std::unique_ptr<Table> Table1;
};

extern TDataModule1 *DataModule1;
