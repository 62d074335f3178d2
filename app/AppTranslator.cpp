/*
 * Routes the toolkit's text lookups through the program's catalogue lookup. tr ignores context and
 * hint and hands the message to Translate. The factory constructor passes the toolkit's built-in
 * dialog texts through the same lookup so they are marked for the catalogue.
 */
#include "app/AppTranslator.h"

#include "core/Translate.h"

FXIMPLEMENT(CAppTranslator, FXTranslator, nullptr, 0)

CAppTranslator::CAppTranslator() {
    // The toolkit's own texts, spelled as the toolkit spells them: the file dialog, then the
    // message boxes.
    Translate("&File Name:");
    Translate("&OK");
    Translate("File F&ilter:");
    Translate("Read Only");
    Translate("&Cancel");
    Translate("Directory:");
    Translate("\tGo up one directory\tMove up to higher directory.");
    Translate("\tGo to home directory\tBack to home directory.");
    Translate("\tGo to work directory\tBack to working directory.");
    Translate("\tShow list\tDisplay directory with small icons.");
    Translate("\tShow icons\tDisplay directory with big icons.");
    Translate("\tShow details\tDisplay detailed directory listing.");
    Translate("Name");
    Translate("Type");
    Translate("Size");
    Translate("Modified Date");
    Translate("&Yes");
    Translate("&No");
    Translate("You have installed another version of this software, uninstall it to continue?");
    Translate("&Browse");
    Translate("&Edit");
}

CAppTranslator::CAppTranslator(FXApp* application) : FXTranslator(application) {}

const FXchar* CAppTranslator::tr(const FXchar*, const FXchar* message, const FXchar*) const {
    // A null message comes back as null without reaching the lookup; any other text returns
    // translated, or unchanged when the catalogue has no entry.
    return message == nullptr ? message : Translate(message);
}
