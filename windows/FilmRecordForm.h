#pragma once
// What the Add and Modify windows have in common: the same controls at the
// same places, the poster, description and location check boxes, the poster
// choice, the lower-casing of typed capitals, and the checks and values of
// their main button. Each window adds only what differs.
#include "catalogue/Film.h"
#include "catalogue/Table.h"
#include "platform/Controls.h"
#include "platform/Picture.h"

#include <functional>
#include <memory>
#include <optional>

class TFilmRecordForm : public TModalForm
{
    Q_OBJECT
public:
    // Where the twins differ in looks.
    struct Look
    {
        QString name, caption;
        QStringList buttons;    // captions of BitBtn1, BitBtn2, BitBtn3
        QStringList pictures;   // pictures of BitBtn1, BitBtn2
        int backgroundHeight;   // the status bar lies below the background
        bool sizeable;
        bool centreOnDesktop;   // else on the (primary) screen
    };

    // The text a film without a description is given.
    static const QString NoDescription;

    // Handlers.
    virtual void BitBtn1Click() = 0;
    void BitBtn2Click();
    void BitBtn3Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void FilmKeyPress(QChar &key);
    void RangerKeyPress(QChar &key);

    // The poster written to Affiche: a chosen picture's full path, the
    // default poster's path for a film without one, or empty.
    QString PosterPath;
    std::unique_ptr<Table> Table1;

    TImage *Image15, *Image19, *Image3, *Image14, *Image10, *Image12, *Image9, *Image17, *Image18, *Image2, *Image13,
        *Image8, *Image11, *Image7, *Image16, *Image20;
    TImage *Image1, *qualite, *Image4, *Image5, *Image6;
    QLabel *Label2, *Label1, *Label6, *Label4, *Label5, *Label8, *Label3, *Label9, *Label7;
    TEdit *Film, *Ranger, *Edit1;
    TComboBox *Type, *SonImage;
    TBitBtn *BitBtn1, *BitBtn2, *BitBtn3;
    TRadioButton *Etoile1, *Etoile2, *Etoile3, *Etoile4;
    TMemo *Memo1;
    TCheckBox *CheckBox1, *CheckBox2, *CheckBox3;
    TStatusBar *StatusBar1;

protected:
    explicit TFilmRecordForm(const Look &look);

    enum class ColumnOrder {
        Insert,
        Edit
    };

    // The start-up directory, in front of every picture path.
    static QString StartDir();
    // 0 when no star row is checked, else the number of the checked one.
    int QualityNumber() const;

    // Location check, field check, then the values, as both main buttons
    // begin. A location equal to ownLocation does not clash. False (after
    // telling the user) when the input is refused.
    // The film holds the seven values that the main button writes (not Dispo).
    bool CheckedValues(const std::optional<QString> &ownLocation, ::Film &film);
    // Sets the columns of the record being inserted or edited.
    void SetColumns(const ::Film &film, ColumnOrder order);
    // Rewrites every record with this title, running `written` after each.
    void RewriteRecords(const QString &title, const ::Film &film, const std::function<void()> &written);

    // Sets a check box from code: its click handler runs when, and only
    // when, the state changes, and what it throws reaches the caller.
    void SetChecked(TCheckBox *box, bool checked);
    // Loads StartDir + name into the poster indicator.
    void ShowIndicator(const QString &name);

    void setVisible(bool visible) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildControls(const Look &look);
    void LimitToColumns();
    bool FieldsComplete(const QString &title, const QString &location, int quality) const;
    // The message refusing a text that cannot go into its column, or empty.
    QString TextFault() const;
    bool m_centreOnDesktop;
};
