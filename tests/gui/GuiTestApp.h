// The application the GUI tests run the window on, set up as the program sets up its own: the
// English catalogue lookups, the normal font, created on the display.
#pragma once

#include <fx.h>

#include <memory>

namespace guitest {

class TestApp {
  public:
    TestApp(int& argc, char** argv);
    ~TestApp();
    static FXApp* Get();

  private:
    // The application does not delete the normal font it was given: it goes after the application.
    std::unique_ptr<FXFont> font_;
    std::unique_ptr<FXApp> app_;
};

// The normal font the program uses: "Segoe UI" 9 points, or a face that can draw `sample` and the
// CJK language names the site lists.
std::unique_ptr<FXFont> MakeNormalFont(FXApp* app, const FXString& sample);

}  // namespace guitest
