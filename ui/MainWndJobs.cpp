// The chain version -> editions -> languages -> links: each handler walks the road one step
// (service/SiteRoad.h) behind a progress dialog, fills the next chooser from the road's list and
// selects its item with notification, which starts the next step. A failed step's box says what
// the road adds below the code (service/RoadTexts.h), as the CLI does.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/TraceSite.h"
#include "core/Translate.h"
#include "platform/TextConversion.h"
#include "service/RoadTexts.h"
#include "ui/ExecProgressDlg.h"
#include "ui/MainWnd.h"
#include "ui/MessageBoxes.h"

namespace {

constexpr TraceSite kTrace{".\\MainWnd"};
constexpr size_t kMaxVisibleItems = 10;
// The site's words are broken into lines of about this many characters, so that a long refusal
// does not stretch the box across the screen.
constexpr size_t kDetailColumns = 60;

FXString ToolkitText(std::span<const char16_t> field) {
    return FXString(platform::FieldToUtf8(field).c_str());
}

// Fills an emptied chooser with an item per record (its data points at the record) and selects
// `selected` with notification, which starts the next step.
template <class Record, class Label>
void FillChooser(FXComboBox* box, std::span<const Record> records, Label label, size_t selected) {
    box->clearItems();
    for (const Record& record : records)
        box->appendItem(label(record), const_cast<void*>(static_cast<const void*>(&record)));
    box->setNumVisible(static_cast<FXint>(std::min(records.size(), kMaxVisibleItems)));
    box->enable();
    box->setCurrentItem(-1, FALSE);
    if (selected < records.size()) box->setCurrentItem(static_cast<FXint>(selected), TRUE);
}

// UTF-8 text broken at spaces into lines of at most `columns` characters (a longer word keeps a
// line of its own).
FXString Wrapped(std::string_view text, size_t columns) {
    const auto characters = [](std::string_view s) {
        return static_cast<size_t>(
            std::ranges::count_if(s, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    };
    std::string out;
    size_t lineLength = 0;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        const size_t length = characters(word);
        if (lineLength > 0 && lineLength + 1 + length > columns) {
            out += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            out += ' ';
            ++lineLength;
        }
        out += word;
        lineLength += length;
    }
    return FXString(out.c_str());
}

// What a failed step's box adds below the code, in the catalogue's words: the lead on a line of
// its own, the site's words on the lines after it.
FXString FailureDetail(const nimbrel::SiteRoad& road) {
    const nimbrel::FailureNote note = nimbrel::FailureNoteOf(road, Translate);
    FXString detail(note.lead.c_str());
    if (!note.siteWords.empty()) detail += "\n" + Wrapped(note.siteWords, kDetailColumns);
    return detail;
}

// The architecture chooser's text of a link; "32 Bit" and "64 Bit" are shown as they are.
FXString ArchitectureText(nimbrel::Architecture arch) {
    switch (arch) {
        case nimbrel::Architecture::kArm64:
            return Translate("Arm64");
        case nimbrel::Architecture::k64Bit:
            return "64 Bit";
        case nimbrel::Architecture::k32Bit:
            break;
    }
    return "32 Bit";
}

}  // namespace

nRet CMainWnd::RoadJobProc(CExecProgressDlg* dialog, void* context, void* param) {
    if (!dialog || !context || !param) return kTrace.Fail(kMsgInvalidParameter);
    nimbrel::SiteRoad& road = static_cast<CMainWnd*>(context)->road_;
    const auto& job = *static_cast<const RoadJob*>(param);
    nRet result = 0;
    switch (job.step) {
        case RoadStep::kEditions:
            result = road.LoadEditions(static_cast<int32_t>(job.choice));
            break;
        case RoadStep::kLanguages:
            result = road.LoadLanguages(job.choice);
            break;
        case RoadStep::kLinks:
            result = road.LoadLinks(job.choice);
            break;
    }
    return IsSuccess(result) ? 0 : kTrace.Up(result);
}

std::unique_ptr<CExecProgressDlg> CMainWnd::MakeLoadingDialog() {
    return std::make_unique<CExecProgressDlg>(this, Translate("Loading..."),
                                              Translate("Loading, please wait..."), 0);
}

bool CMainWnd::WalkFrom(FXComboBox* from, FXComboBox* below, RoadStep step) {
    const auto dialog = MakeLoadingDialog();
    below->setCurrentItem(-1, TRUE);
    ResetChooser(below);
    const FXint current = from->getCurrentItem();
    if (current < 0) return false;

    RoadJob job{step, static_cast<size_t>(current)};
    // The version chooser's items carry the version index.
    if (step == RoadStep::kEditions)
        job.choice = static_cast<size_t>(reinterpret_cast<intptr_t>(from->getItemData(current)));
    if (const nRet code = dialog->setJob(RoadJobProc, this, &job); !IsSuccess(code)) {
        from->setCurrentItem(-1, TRUE);
        ShowResultBox(app, code, this);
        return false;
    }
    dialog->setFailureDetail([this] { return FailureDetail(road_); });
    if (!dialog->execute(PLACEMENT_OWNER)) {
        kTrace.Fail(kMsgNotCompleted);  // the dialog has shown the job's failure
        return false;
    }
    return true;
}

std::optional<nimbrel::Sha256Bytes> CMainWnd::ChosenLinkSha256() const {
    const FXint current = archBox->getCurrentItem();
    if (current < 0) return std::nullopt;
    // The chooser's items point into the road's link list; the digest sits at the same index.
    const auto* chosen = static_cast<const LinkRecord*>(archBox->getItemData(current));
    const auto links = road_.Links();
    const auto found = std::ranges::find_if(links, [chosen](const LinkRecord& l) { return &l == chosen; });
    if (found == links.end()) return std::nullopt;
    return road_.PublishedSha256(static_cast<size_t>(found - links.begin()));
}

long CMainWnd::onCmdVersion(FXObject*, FXSelector, void*) {
    if (!WalkFrom(versionBox, editionBox, RoadStep::kEditions)) return 0;
    FillChooser(
        editionBox, road_.Editions(), [](const EditionRecord& e) { return ToolkitText(e.name); },
        nimbrel::WindowDefaults(road_.Editions(), {}).edition);
    return 0;
}

long CMainWnd::onCmdEdition(FXObject*, FXSelector, void*) {
    if (!WalkFrom(editionBox, languageBox, RoadStep::kLanguages)) return 0;
    FillChooser(
        languageBox, road_.Skus(), [](const SkuRecord& s) { return ToolkitText(s.displayName); },
        nimbrel::WindowDefaults(road_.Editions(), road_.Skus()).language);
    return 0;
}

long CMainWnd::onCmdLanguage(FXObject*, FXSelector, void*) {
    if (!WalkFrom(languageBox, archBox, RoadStep::kLinks)) return 0;
    const int32_t version = road_.VersionIndex();
    FillChooser(
        archBox, road_.Links(),
        [version](const LinkRecord& l) { return ArchitectureText(nimbrel::ArchitectureOf(l, version)); },
        nimbrel::WindowDefaults(road_.Editions(), road_.Skus()).link);
    return 0;
}
