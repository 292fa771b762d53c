#pragma once
// The cursor the windows and the command line walk the film table with: a
// dBASE cursor that opens only a table holding the film's columns, and that
// knows a film by its title.
#include "dbase/Cursor.h"

class Table : public Cursor
{
public:
    Table();
};
