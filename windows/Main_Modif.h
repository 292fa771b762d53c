#pragma once
#include "catalogue/Table.h"
#include "platform/Controls.h"

#include <memory>

class TForm4 : public TModalForm
{
    Q_OBJECT
public:
    TForm4();
    std::unique_ptr<Table> Table1;
};

extern TForm4 *Form4;
