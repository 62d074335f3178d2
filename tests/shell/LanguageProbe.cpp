// Starts like the program up to the application's initialisation and prints what the user would
// see: a text of the program before and after the toolkit's initialisation, a text of the
// toolkit's own dialogs through the translator, and the normal font. The language tests run it
// beside a settings file of their own, under environments that try to mislead the choice.
#include <cstdio>
#include <string>

#include <fx.h>

#include <FXTranslator.h>

#include "app/OrrinApp.h"
#include "app/Startup.h"
#include "core/FilePublic.h"
#include "core/Translate.h"

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // every line out even if the end goes wrong
    char16_t moduleDirectory[kMaxPath] = {};
    std::string catalogues;
    if (!IsSuccess(GetModuleDirectory(moduleDirectory, kMaxPath)) ||
        !IsSuccess(GetCatalogueDirectory(moduleDirectory, catalogues)))
        return 2;
    const int32_t localeId = SelectInterfaceLanguage(catalogues);
    std::printf("locale=%d\n", localeId);
    std::printf("before=%s\n", Translate("Download"));

    auto* app = new OrrinApp(Translate(kProductName), Translate(kProductName));
    app->init(argc, argv, true);
    std::printf("after=%s\n", Translate("Download"));
    std::printf("toolkit=%s\n", app->getTranslator()->tr("FXMessageBox", "&Cancel"));
    FXFont* font = app->getNormalFont();
    std::printf("font=%s\n", font->getActualName().text());
    std::printf("size=%u\n", font->getSize());
    std::printf("ideograph=%d\n", font->hasChar(0x65E5) ? 1 : 0);
    std::printf("cyrillic=%d\n", font->hasChar(0x0416) ? 1 : 0);
    delete app;
    return 0;
}
