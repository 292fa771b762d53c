#pragma once
#include "catalogue/Table.h"
#include "platform/Controls.h"

#include <memory>

class TForm3 : public TModalForm
{
    Q_OBJECT
public:
    TForm3();
    std::unique_ptr<Table> Table1;
};

extern TForm3 *Form3;
