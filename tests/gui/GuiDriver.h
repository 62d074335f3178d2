// Drives the toolkit from a test's own thread while the GUI thread runs the event loop.
//
// The GUI thread (the test's main thread) runs the application; a timer of the driver fires every
// few milliseconds, also inside the modal loops of dialogs and message boxes, and runs the
// closures that the scenario thread queued. Call() waits for its closure's result; Post() does not,
// for actions that open a modal loop of their own (picking a version runs three dialogs).
//
//   RunScenario(app, [&](GuiDriver& gui) {
//       gui.Post([&] { window->handle(...); });
//       ASSERT_TRUE(gui.WaitFor([&] { return ...; }));
//   });
#pragma once

#include <fx.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace guitest {

class GuiDriver : public FXObject {
    FXDECLARE(GuiDriver)

  public:
    enum { ID_TICK = 1 };
    explicit GuiDriver(FXApp* app);
    ~GuiDriver() override;

    // Scenario thread.
    void Post(std::function<void()> action);
    template <class F>
    auto Call(F f) -> decltype(f()) {
        auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
        auto result = task->get_future();
        Post([task] { (*task)(); });
        return result.get();
    }
    // Asks `condition` on the GUI thread until it holds or the time is up.
    bool WaitFor(std::function<bool()> condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // GUI thread: called on every tick (for observers that must not miss a short-lived dialog).
    void SetObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    long onTick(FXObject*, FXSelector, void*);

  protected:
    GuiDriver() = default;

  private:
    FXApp* app_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::function<void()> observer_;
};

// Runs the event loop on this (the GUI) thread and `scenario` on a thread of its own; returns when
// the scenario has ended and every modal loop is left.
void RunScenario(FXApp* app, const std::function<void(GuiDriver&)>& scenario);

// What a modal window shows: its class, its title, and the texts of its labels, in tree order.
struct ModalView {
    FXWindow* window = nullptr;
    std::string className;
    std::string title;
    std::vector<std::string> labels;
    std::string Text() const;  // the labels joined by "\n"
};
// GUI thread: the innermost modal window, if any.
ModalView CurrentModal(FXApp* app);
// GUI thread: ends a message box as if `button` (FXMessageBox::ID_CLICKED_*) was pressed.
void ClickMessageBox(FXWindow* box, FXSelector button);

}  // namespace guitest
