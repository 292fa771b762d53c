#include "catalogue/Table.h"

#include "catalogue/FilmTable.h"

// The title is the first column (FilmColumns()).
Table::Table() : Cursor(FilmTable::ColumnNames(), FilmTable::ColumnNames().first()) {}
