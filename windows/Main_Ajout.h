#pragma once
// The Add window: a new film, or an existing title overwritten.
#include "windows/FilmRecordForm.h"

class TForm2 : public TFilmRecordForm
{
    Q_OBJECT
public:
    TForm2();
    ~TForm2() override;

    // Handlers.
    void FormActivate() override;
    void BitBtn1Click() override;

    // Empties every input, for the next film.
    void ResetAddForm();
};

extern TForm2 *Form2;
