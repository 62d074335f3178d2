/*
 * A repeating timer on the GUI thread runs closures that the scenario thread queues under a mutex.
 * Each tick re-arms itself, calls the observer, then runs the queued closures in order, even
 * inside modal loops those closures open. RunScenario keeps the event loop going until a final
 * posted closure marks the scenario done. CurrentModal snapshots the innermost modal window.
 */
#include "tests/gui/GuiDriver.h"

#include <atomic>
#include <thread>

namespace guitest {

// clang-format off
FXDEFMAP(GuiDriver) GuiDriverMap[] = {
    FXMAPFUNC(SEL_TIMEOUT, GuiDriver::ID_TICK, GuiDriver::onTick),
};
// clang-format on
FXIMPLEMENT(GuiDriver, FXObject, GuiDriverMap, ARRAYNUMBER(GuiDriverMap))

namespace {
constexpr FXuint kTickMs = 10;
}

GuiDriver::GuiDriver(FXApp* app) : app_(app) {
    app_->addTimeout(this, ID_TICK, kTickMs);
}

GuiDriver::~GuiDriver() {
    // Drops the pending tick so the timer never fires at a destroyed driver.
    app_->removeTimeout(this, ID_TICK);
}

void GuiDriver::Post(std::function<void()> action) {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(action));
}

bool GuiDriver::WaitFor(std::function<bool()> condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // The condition runs on the GUI thread. The deadline is checked only between polls, so a
        // poll the GUI thread never runs blocks past the timeout.
        if (Call([&] { return condition(); })) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

long GuiDriver::onTick(FXObject*, FXSelector, void*) {
    // Re-armed first: the closures below may open modal loops, and the ticks must go on inside them.
    app_->addTimeout(this, ID_TICK, kTickMs);
    if (observer_) observer_();
    for (;;) {
        std::function<void()> action;
        {
            const std::lock_guard lock(mutex_);
            if (queue_.empty()) break;
            action = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs outside the lock so that a closure may Post. Closures queued meanwhile still run in
        // this tick.
        action();
    }
    return 1;
}

void RunScenario(FXApp* app, const std::function<void(GuiDriver&)>& scenario) {
    GuiDriver driver(app);
    std::atomic<bool> done{false};
    std::thread script([&] {
        scenario(driver);
        // Leaves every loop, the modal ones included, once the scenario is over.
        driver.Post([app, &done] {
            done = true;
            app->exit(0);
        });
    });
    while (!done) app->run();
    script.join();
}

std::string ModalView::Text() const {
    std::string text;
    for (const auto& label : labels) {
        if (!text.empty()) text += "\n";
        text += label;
    }
    return text;
}

namespace {

void CollectLabels(FXWindow* window, std::vector<std::string>& out) {
    for (FXWindow* child = window->getFirst(); child; child = child->getNext()) {
        auto* label = dynamic_cast<FXLabel*>(child);
        // Buttons are labels too and are left out, as are empty texts, but every child is still
        // searched.
        if (label && !dynamic_cast<FXButton*>(child) && !label->getText().empty())
            out.emplace_back(label->getText().text());
        CollectLabels(child, out);
    }
}

}  // namespace

ModalView CurrentModal(FXApp* app) {
    ModalView view;
    FXWindow* modal = app->getModalWindow();
    if (!modal) return view;
    view.window = modal;
    view.className = modal->getClassName();
    if (auto* top = dynamic_cast<FXTopWindow*>(modal)) view.title = top->getTitle().text();
    CollectLabels(modal, view.labels);
    return view;
}

void ClickMessageBox(FXWindow* box, FXSelector button) {
    box->handle(box, FXSEL(SEL_COMMAND, button), nullptr);
}

}  // namespace guitest
