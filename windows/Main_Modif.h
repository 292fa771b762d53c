#pragma once
// The Modify window: the film selected in the main window, changed in place.
#include "catalogue/Film.h"
#include "windows/FilmRecordForm.h"

#include <optional>

class TForm4 : public TFilmRecordForm
{
    Q_OBJECT
public:
    TForm4();
    ~TForm4() override;

    // Handlers.
    void FormActivate() override;
    void FormClose() override;
    void BitBtn1Click() override;

    // The main window's list position the window was opened for.
    int SelectedIndex = -1;
    // The film's title and location as loaded: they never clash with it.
    QString OriginalTitle;
    QString OriginalLocation;

    // The record as loaded, to tell whether another program changed it
    // before the user saves.
    std::optional<::Film> Loaded;

private:
    void LoadRecord(const ::Film &film);
    bool StillAsLoaded(const QString &title);
};

extern TForm4 *Form4;
