#include "windows/Startup.h"

#include "dbase/Notices.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "error/Exception.h"

#include "windows/Main_Ajout.h"
#include "windows/Main_Modif.h"
#include "windows/Main_Option.h"
#include "windows/Main_Tivro.h"
#include "windows/Pret.h"
#include "windows/Unit1.h"

#include <QtGlobal>

namespace {
// A window whose construction fails leaves no global behind it.
template <class Form>
void Build(Form *&global)
{
    try {
        new Form;
    } catch (...) {
        global = nullptr;
        throw;
    }
}
}

void CreateWindows()
{
    // The window pictures live in a static library: register them here.
    Q_INIT_RESOURCE(window);
    Build(Form1);
    Build(DataModule1);
    Build(Form2);
    Build(Form3);
    Build(Form4);
    Build(Form5);
}

void DestroyWindows()
{
    delete Form5;
    delete Form4;
    delete Form3;
    delete Form2;
    delete DataModule1;
    delete Form1;
    Form5 = nullptr;
    Form4 = nullptr;
    Form3 = nullptr;
    Form2 = nullptr;
    DataModule1 = nullptr;
    Form1 = nullptr;
}

NoticeQueue &EngineNotices()
{
    static NoticeQueue notices;
    return notices;
}

void ShowEngineNotices(QWidget *parent)
{
    for (const QString &notice : EngineNotices().Take())
        Dialogs::Current().Message(parent, notice);
}

int RunProgram(Application &application)
{
    for (;;) {
        try {
            CreateWindows();
            break;
        } catch (const BusyException &e) {
            // Another program holds the catalogue: it may let go soon.
            DestroyWindows();
            if (!Dialogs::Current().Question(nullptr, e.Message()
                                                          + QStringLiteral(".\n\nOK : réessayer ; "
                                                                           "Annuler : quitter Filmorel.")))
                return 0;
        } catch (const std::exception &e) {
            ShowCaughtException(e);
            return 0;
        }
    }
    Form1->show();
    ShowEngineNotices(Form1);
    // Ask for the focus: without a window manager nobody else gives it, and
    // the list is filled when the main window first gets it.
    Form1->activateWindow();
    return application.exec();
}
