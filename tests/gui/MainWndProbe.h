// Reads the main window's widgets for the tests: the state table of the window is the oracle.
#pragma once

#include <fx.h>

#include <string>

#include "ui/MainWnd.h"

// One row of the window's state table, as the widgets show it.
struct WindowState {
    struct Chooser {
        bool enabled = false;
        int items = 0;
        int current = -1;
    };
    Chooser version, edition, language, arch;
    std::string link;
    bool copyEnabled = false;
    std::string downloadText;
    bool downloadEnabled = false;
    int progress = 0;
};

class MainWndProbe {
  public:
    explicit MainWndProbe(CMainWnd* window) : w_(window) {}

    WindowState State() const {
        WindowState s;
        s.version = Of(w_->versionBox);
        s.edition = Of(w_->editionBox);
        s.language = Of(w_->languageBox);
        s.arch = Of(w_->archBox);
        s.link = w_->linkField->getText().text();
        s.copyEnabled = w_->copyButton->isEnabled();
        s.downloadText = w_->downloadButton->getText().text();
        s.downloadEnabled = w_->downloadButton->isEnabled();
        s.progress = static_cast<int>(w_->progressBar->getProgress());
        return s;
    }

    FXComboBox* versionBox() const { return w_->versionBox; }
    FXComboBox* editionBox() const { return w_->editionBox; }
    FXComboBox* languageBox() const { return w_->languageBox; }
    FXComboBox* archBox() const { return w_->archBox; }
    FXButton* copyButton() const { return w_->copyButton; }
    FXButton* downloadButton() const { return w_->downloadButton; }
    FXTextField* linkField() const { return w_->linkField; }
    bool downloading() const { return w_->downloading.load() != 0; }
    bool hasDownloadThread() const { return w_->downloadThread.joinable(); }
    // The download's last report as the worker left it.
    DownloadProgress status() const { return w_->ReadStatus(); }

    // What a click on a button does: its command to the window.
    void Click(FXButton* button) const {
        w_->handle(button, FXSEL(SEL_COMMAND, button->getSelector()), nullptr);
    }
    // What a pick in a chooser's list does.
    void Pick(FXComboBox* box, int index) const { box->setCurrentItem(index, TRUE); }

  private:
    static WindowState::Chooser Of(FXComboBox* box) {
        return {box->isEnabled() != 0, box->getNumItems(), box->getCurrentItem()};
    }
    CMainWnd* w_;
};
