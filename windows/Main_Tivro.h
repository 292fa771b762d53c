#pragma once
// The main window: title list and filter, details pane, search, the list's
// context menu, the three command buttons and the status bar.
#include "catalogue/Categories.h"
#include "catalogue/Table.h"
#include "platform/Controls.h"
#include "platform/Picture.h"
#include "windows/MainWindow.h"

#include <QMenu>
#include <QWidget>
#include <memory>

class LoanBook;

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    // Routines the other windows call.
    void ReloadAllTitles();
    void ApplyCategoryFilter();
    void ShowSelectedFilm();
    void ClearDetails();
    // fsStayOnTop when true, fsNormal when false.
    void SetFormStyle(bool stayOnTop);
    bool StaysOnTop() const;
    // Brings the loan book in line with film.dbf, once per run.
    void ReconcileLoans();

    // Handlers.
    void FormCreate();
    void FormActivate();
    void FormClose();
    void BitBtn2Click();
    void BitBtn1Click();
    void BitBtn6Click();
    void ComboBox3Change();
    void ListBox1Click();
    void Image1Click();
    void Memo1Click();
    void Edit1Click();
    void Edit1KeyDown(int key, Qt::KeyboardModifiers shift);
    void Edit1KeyPress(QChar &key);
    void SpeedButton2Click();
    void SearchTitle();
    void ListBox1ContextPopup(const QPoint &globalPos);
    void PopupMenu1Change();
    void Mofifier1Click();
    void Supprimer1Click();
    void Prter1Click();
    void Rendre1Click();

    QString StartDir;
    std::unique_ptr<Table> Table1;
    // The loan book, kept open: its image is shared with the loans'
    // changes, and read again only when another program changes pret.dbf.
    std::unique_ptr<LoanBook> Loans;

    TImage *Image20, *Image6, *Image5, *Image1, *Image13, *Image12, *Image11, *Image8, *Image7, *Image2, *qualite,
        *Image9, *Image10, *dispo, *Image3, *Image4, *Image17, *Image16, *Image19, *Image18, *Image15, *Image14;
    TPanel *Panel1, *Panel2;
    TMemo *Memo1;
    QLabel *Label1, *Label7, *son, *Label11, *Label8, *image, *Label10, *Label5, *Label2, *Label6, *Label3, *Label9,
        *Label4;
    TListBox *ListBox1;
    TEdit *Edit1;
    TSpeedButton *SpeedButton2;
    TComboBox *ComboBox3;
    TBitBtn *BitBtn2, *BitBtn6, *BitBtn1;
    TStatusBar *StatusBar1;
    QMenu *PopupMenu1;
    QAction *Mofifier1, *Supprimer1, *Prter1, *Rendre1;
    // The save dialog's memory: the name chosen last, proposed again.
    QString SaveDialog1FileName;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildControls();
    // The record display steps shared by the list click and the search.
    void ShowPoster();
    void ShowStars();
    void ShowLoanState();
    // The loan label's tooltip and accessible description: since when the
    // film is out, or when it came back, from the loan book.
    void ShowLoanSentence();
    void SetLoanSentence(const QString &sentence);
    void ShowRecord(bool rememberDescription);
    // Grows (+1) or shrinks (-1) the description box 273 times by one pixel.
    void RollDescription(int step);
    bool m_activated = false;
};

extern TForm1 *Form1;
// The description of the film ShowSelectedFilm showed last in this run.
extern QString LastDescription;
