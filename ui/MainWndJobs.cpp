// The chain version -> editions -> languages -> links: each handler runs its list job behind a
// progress dialog, takes the records over and selects the next chooser's item with notification,
// which starts the next step. The jobs walk the shared road (service/SiteRoad.h).
#include <algorithm>

#include "core/TraceSite.h"
#include "core/Translate.h"
#include "platform/TextConversion.h"
#include "service/SiteRoad.h"
#include "ui/ExecProgressDlg.h"
#include "ui/MainWnd.h"
#include "ui/MessageBoxes.h"

namespace {

constexpr TraceSite kTrace{".\\MainWnd"};
constexpr size_t kMaxVisibleItems = 10;

FXString ToolkitText(std::span<const char16_t> field) {
    return FXString(platform::FieldToUtf8(field).c_str());
}

}  // namespace

nRet CMainWnd::LoadEditionsJob(CExecProgressDlg* dialog, void* context, void* param) {
    if (!dialog || !context || !param) return kTrace.Fail(kMsgInvalidParameter);
    auto& window = *static_cast<CMainWnd*>(context);
    auto& block = *static_cast<EditionJobParam*>(param);
    block.editions.clear();
    if (const nRet r = nimbrel::LoadEditions(window.service, block.versionIndex, block.editions);
        !IsSuccess(r)) {
        block.editions.clear();
        return kTrace.Up(r);
    }
    return 0;
}

nRet CMainWnd::LoadSkusJob(CExecProgressDlg* dialog, void* context, void* param) {
    if (!dialog || !context || !param) return kTrace.Fail(kMsgInvalidParameter);
    auto& window = *static_cast<CMainWnd*>(context);
    auto& block = *static_cast<SkuJobParam*>(param);
    block.skus.clear();
    if (const nRet r = nimbrel::LoadLanguages(window.service, block.edition, block.skus); !IsSuccess(r)) {
        block.skus.clear();
        return kTrace.Up(r);
    }
    return 0;
}

nRet CMainWnd::LoadLinksJob(CExecProgressDlg* dialog, void* context, void* param) {
    if (!dialog || !context || !param) return kTrace.Fail(kMsgInvalidParameter);
    auto& window = *static_cast<CMainWnd*>(context);
    auto& block = *static_cast<LinkJobParam*>(param);
    block.links.clear();
    if (!block.sku) return kTrace.Fail(kMsgInvalidParameter);
    if (const nRet r = nimbrel::LoadLinks(window.service, *block.sku, block.links); !IsSuccess(r)) {
        block.links.clear();
        return kTrace.Up(r);
    }
    return 0;
}

std::unique_ptr<CExecProgressDlg> CMainWnd::MakeLoadingDialog() {
    return std::make_unique<CExecProgressDlg>(this, Translate("Loading..."),
                                              Translate("Loading, please wait..."), 0);
}

void CMainWnd::FillAndSelect(FXComboBox* box, size_t count, size_t selected) {
    box->setNumVisible(static_cast<FXint>(std::min(count, kMaxVisibleItems)));
    box->enable();
    box->setCurrentItem(-1, FALSE);
    box->setCurrentItem(static_cast<FXint>(selected), TRUE);
}

long CMainWnd::onCmdVersion(FXObject*, FXSelector, void*) {
    const auto dialog = MakeLoadingDialog();
    editionBox->setCurrentItem(-1, TRUE);
    ResetChooser(editionBox);
    const FXint current = versionBox->getCurrentItem();
    if (current < 0) return 0;

    EditionJobParam block;
    block.versionIndex = current;
    nRet code = dialog->setJob(LoadEditionsJob, this, &block);
    if (IsSuccess(code)) {
        if (!dialog->execute(PLACEMENT_OWNER)) {
            kTrace.Fail(kMsgNotCompleted);  // the dialog has shown the job's failure
            return 0;
        }
        editions.clear();
        if (block.editions.empty()) {
            code = kTrace.Fail(kMsgInvalidData);
        } else {
            editions = std::move(block.editions);
            editionBox->clearItems();
            for (auto& edition : editions) editionBox->appendItem(ToolkitText(edition.name), &edition);
            FillAndSelect(editionBox, editions.size(), nimbrel::WindowDefaults(editions, {}).edition);
            return 0;
        }
    }
    versionBox->setCurrentItem(-1, TRUE);
    ShowResultBox(app, code, this);
    return 0;
}

long CMainWnd::onCmdEdition(FXObject*, FXSelector, void*) {
    const auto dialog = MakeLoadingDialog();
    languageBox->setCurrentItem(-1, TRUE);
    ResetChooser(languageBox);
    const FXint current = editionBox->getCurrentItem();
    if (current < 0) return 0;

    nRet code = 0;
    const auto* edition = static_cast<const EditionRecord*>(editionBox->getItemData(current));
    SkuJobParam block;
    if (!edition) {
        code = kTrace.Fail(kMsgNullPointer);
    } else {
        block.edition = *edition;
        code = dialog->setJob(LoadSkusJob, this, &block);
    }
    if (IsSuccess(code)) {
        if (!dialog->execute(PLACEMENT_OWNER)) {
            kTrace.Fail(kMsgNotCompleted);
            return 0;
        }
        languages.clear();
        if (block.skus.empty()) {
            code = kTrace.Fail(kMsgInvalidData);
        } else {
            languages = std::move(block.skus);
            languageBox->clearItems();
            for (auto& sku : languages) languageBox->appendItem(ToolkitText(sku.displayName), &sku);
            FillAndSelect(languageBox, languages.size(), nimbrel::WindowDefaults({}, languages).language);
            return 0;
        }
    }
    editionBox->setCurrentItem(-1, TRUE);
    ShowResultBox(app, code, this);
    return 0;
}

long CMainWnd::onCmdLanguage(FXObject*, FXSelector, void*) {
    const auto dialog = MakeLoadingDialog();
    archBox->setCurrentItem(-1, TRUE);
    ResetChooser(archBox);
    const FXint current = languageBox->getCurrentItem();
    if (current < 0) return 0;

    nRet code = 0;
    LinkJobParam block;
    block.sku = static_cast<const SkuRecord*>(languageBox->getItemData(current));
    if (!block.sku)
        code = kTrace.Fail(kMsgNullPointer);
    else
        code = dialog->setJob(LoadLinksJob, this, &block);
    if (IsSuccess(code)) {
        if (!dialog->execute(PLACEMENT_OWNER)) {
            kTrace.Fail(kMsgNotCompleted);
            return 0;
        }
        links.clear();
        if (block.links.empty()) {
            code = kTrace.Fail(kMsgInvalidData);
        } else {
            links = std::move(block.links);
            archBox->clearItems();
            // The only chooser texts that are not translated.
            for (auto& link : links) archBox->appendItem(link.is64Bit ? "64 Bit" : "32 Bit", &link);
            FillAndSelect(archBox, links.size(), nimbrel::WindowDefaults({}, {}).link);
            return 0;
        }
    }
    languageBox->setCurrentItem(-1, TRUE);
    ShowResultBox(app, code, this);
    return 0;
}
