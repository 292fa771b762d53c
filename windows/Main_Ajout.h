#pragma once
#include "catalogue/Table.h"
#include "platform/Controls.h"

#include <memory>

class TForm2 : public TModalForm
{
    Q_OBJECT
public:
    TForm2();
    std::unique_ptr<Table> Table1;
};

extern TForm2 *Form2;
