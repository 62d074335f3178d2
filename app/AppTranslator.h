// The toolkit's translator: every built-in text of the toolkit's dialogs (file dialog, message
// boxes) goes through the program's catalogue lookup, like the program's own texts.
#pragma once

#include <fx.h>

#include <FXTranslator.h>

class CAppTranslator : public FXTranslator {
    FXDECLARE(CAppTranslator)

  protected:
    // For the toolkit's class factory only. It passes the toolkit texts the program's dialogs show
    // through the lookup, which marks them for the catalogue.
    CAppTranslator();

  public:
    explicit CAppTranslator(FXApp* application);

    // The lookup of `message`; the context and the hint do not matter to the catalogue.
    const FXchar* tr(const FXchar* context, const FXchar* message,
                     const FXchar* hint = nullptr) const override;
};
