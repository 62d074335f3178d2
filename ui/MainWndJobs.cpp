// The chain version -> editions -> languages -> links: each handler runs its list job behind a
// progress dialog, takes the records over and selects the next chooser's item with notification,
// which starts the next step.
#include <algorithm>
#include <cstring>

#include "app/TraceSite.h"
#include "app/Translate.h"
#include "platform/Platform.h"
#include "ui/ExecProgressDlg.h"
#include "ui/MainWnd.h"
#include "ui/MessageBoxes.h"

namespace {

constexpr TraceSite kTrace{".\\MainWnd"};
constexpr uint32_t kMaxVisibleItems = 10;

template <size_t N>
FXString ToolkitText(const char16_t (&field)[N]) {
    const auto text = platform::Utf16ToUtf8(std::u16string_view(field, platform::Utf16Length(field, N)));
    return text ? FXString(text->c_str()) : FXString();
}

// The two-call copy of a service list: the count, then that many records into a new array.
template <class Record>
nRet CopyList(CDownlaodWinISO& service, nRet (CDownlaodWinISO::*get)(Record*, uint32_t&),
              std::unique_ptr<Record[]>& out, uint32_t& count) {
    out.reset();
    count = 0;
    uint32_t wanted = 0;
    if (const nRet r = (service.*get)(nullptr, wanted); !IsSuccess(r)) return kTrace.Up(r);
    if (wanted == 0) return kTrace.Fail(kMsgInvalidData);
    std::unique_ptr<Record[]> records(new (std::nothrow) Record[wanted]());
    if (!records) return kTrace.Fail(kMsgOutOfMemory);
    uint32_t got = wanted;
    if (const nRet r = (service.*get)(records.get(), got); !IsSuccess(r)) return kTrace.Up(r);
    out = std::move(records);
    count = std::min(got, wanted);
    return 0;
}

}  // namespace

nRet CMainWnd::LoadEditionsJob(CExecProgressDlg* dialog, void* context, void* param) {
    if (!dialog || !context || !param) return kTrace.Fail(kMsgInvalidParameter);
    auto& window = *static_cast<CMainWnd*>(context);
    auto& block = *static_cast<EditionJobParam*>(param);
    window.service.Reset();
    if (const nRet r = window.service.Open(block.versionIndex); !IsSuccess(r)) return kTrace.Up(r);
    return CopyList(window.service, &CDownlaodWinISO::GetEditions, block.editions, block.count);
}

nRet CMainWnd::LoadSkusJob(CExecProgressDlg* dialog, void* context, void* param) {
    if (!dialog || !context || !param) return kTrace.Fail(kMsgInvalidParameter);
    auto& window = *static_cast<CMainWnd*>(context);
    auto& block = *static_cast<SkuJobParam*>(param);
    if (const nRet r = window.service.QuerySkus(block.editionId); !IsSuccess(r)) return kTrace.Up(r);
    return CopyList(window.service, &CDownlaodWinISO::GetSkus, block.skus, block.count);
}

nRet CMainWnd::LoadLinksJob(CExecProgressDlg* dialog, void* context, void* param) {
    if (!dialog || !context || !param) return kTrace.Fail(kMsgInvalidParameter);
    auto& window = *static_cast<CMainWnd*>(context);
    auto& block = *static_cast<LinkJobParam*>(param);
    if (!block.sku) return kTrace.Fail(kMsgInvalidParameter);
    if (const nRet r = window.service.QueryLinks(block.sku->id, block.sku->language); !IsSuccess(r))
        return kTrace.Up(r);
    return CopyList(window.service, &CDownlaodWinISO::GetLinks, block.links, block.count);
}

std::unique_ptr<CExecProgressDlg> CMainWnd::MakeLoadingDialog() {
    return std::make_unique<CExecProgressDlg>(this, Translate("Loading..."),
                                              Translate("Loading, please wait..."), 0);
}

void CMainWnd::FillAndSelect(FXComboBox* box, uint32_t count, FXint selected) {
    box->setNumVisible(static_cast<FXint>(std::min(count, kMaxVisibleItems)));
    box->enable();
    box->setCurrentItem(-1, FALSE);
    box->setCurrentItem(selected, TRUE);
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
        editions.reset();
        if (block.count == 0) {
            code = kTrace.Fail(kMsgInvalidData);
        } else {
            editions = std::move(block.editions);
            editionBox->clearItems();
            for (uint32_t i = 0; i < block.count; ++i)
                editionBox->appendItem(ToolkitText(editions[i].name), &editions[i]);
            FillAndSelect(editionBox, block.count, static_cast<FXint>(block.count) - 1);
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
        std::memcpy(block.editionId, edition->id, sizeof block.editionId);
        block.editionId[63] = 0;
        code = dialog->setJob(LoadSkusJob, this, &block);
    }
    if (IsSuccess(code)) {
        if (!dialog->execute(PLACEMENT_OWNER)) {
            kTrace.Fail(kMsgNotCompleted);
            return 0;
        }
        languages.reset();
        if (block.count == 0) {
            code = kTrace.Fail(kMsgInvalidData);
        } else {
            languages = std::move(block.skus);
            languageBox->clearItems();
            FXint preferred = -1;
            for (uint32_t i = 0; i < block.count; ++i) {
                languageBox->appendItem(ToolkitText(languages[i].displayName), &languages[i]);
                if (languages[i].preferred) preferred = static_cast<FXint>(i);  // the last one counts
            }
            FillAndSelect(languageBox, block.count, preferred < 0 ? 0 : preferred);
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
        links.reset();
        if (block.count == 0) {
            code = kTrace.Fail(kMsgInvalidData);
        } else {
            links = std::move(block.links);
            archBox->clearItems();
            // The only chooser texts that are not translated.
            for (uint32_t i = 0; i < block.count; ++i)
                archBox->appendItem(links[i].is64Bit ? "64 Bit" : "32 Bit", &links[i]);
            FillAndSelect(archBox, block.count, 0);
            return 0;
        }
    }
    languageBox->setCurrentItem(-1, TRUE);
    ShowResultBox(app, code, this);
    return 0;
}
