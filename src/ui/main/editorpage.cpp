#include "ui/main/editorpage.h"

#include "metadata/bridge/bridge.h"
#include "script/textutil.h"
#include "ui/main/core/language.h"
#include "ui/main/editorpanel.h"
#include "ui/main/taggrid.h"

#include <QButtonGroup>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A cover picture larger than this is refused rather than read whole.
constexpr qint64 kMaxCoverBytes = 64 * 1024 * 1024;
} // namespace

TEditorPage::TEditorPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tab_editor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *header = new QHBoxLayout;
    simpleButton_ = new QToolButton(this);
    simpleButton_->setObjectName(QStringLiteral("btn_tab_tagedmode1"));
    advancedButton_ = new QToolButton(this);
    advancedButton_->setObjectName(QStringLiteral("btn_tab_tagedmode2"));
    auto *faces = new QButtonGroup(this);
    for (QToolButton *b : {simpleButton_, advancedButton_}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        faces->addButton(b);
        header->addWidget(b);
    }
    simpleButton_->setChecked(true);
    connect(simpleButton_, &QToolButton::clicked, this, [this] { SetAdvanced(false); });
    connect(advancedButton_, &QToolButton::clicked, this, [this] { SetAdvanced(true); });
    header->addStretch(1);
    releaseButton_ = new QToolButton(this);
    releaseButton_->setObjectName(QStringLiteral("taged_rst"));
    releaseButton_->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    releaseButton_->setAutoRaise(true);
    connect(releaseButton_, &QToolButton::clicked, this, [this] {
        panel_->ReleaseAllLocks();
        grid_->Refresh();
    });
    header->addWidget(releaseButton_);
    layout->addLayout(header);

    auto *info = new QHBoxLayout;
    fileInfo_ = new QLabel(this);
    fileInfo_->setObjectName(QStringLiteral("lbl_fileinfo"));
    fileInfo_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stream summary wraps rather than widening the module side.
    fileInfo_->setWordWrap(true);
    fileInfo_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(fileInfo_);
    for (int i = 0; i < 3; ++i) {
        tagLabels_[size_t(i)] = new QLabel(this);
        tagLabels_[size_t(i)]->setObjectName(QStringLiteral("lbl_tag%1").arg(i + 1));
        info->addWidget(tagLabels_[size_t(i)]);
    }
    info->addStretch(1);
    layout->addLayout(info);

    faces_ = new QStackedWidget(this);
    panel_ = new TEditorFieldPanel(model_, faces_);
    grid_ = new TTagGrid(model_, faces_);
    faces_->addWidget(panel_);
    faces_->addWidget(grid_);
    layout->addWidget(faces_, 1);

    grid_->SetValuesProvider([this](const QString &field) {
        // An empty item first, then the distinct values of the selection.
        QStringList values;
        QSet<QString> seen;
        auto add = [&](const QString &value) {
            const QString v = value.trimmed();
            if (!v.isEmpty() && !seen.contains(v.toLower())) {
                seen.insert(v.toLower());
                values.append(v);
            }
        };
        if (valuesSource_) {
            valuesSource_(field, add);
        } else {
            for (const QString &fn : files_) {
                add(ReadMetaData(fn, true)->GetValue(field));
            }
        }
        values.sort(Qt::CaseInsensitive);
        values.prepend(QString());
        return values;
    });
    connect(panel_, &TEditorFieldPanel::extraFieldsChanged, this, &TEditorPage::extraFieldsChanged);
    connect(panel_, &TEditorFieldPanel::reloadRequested, this, &TEditorPage::Reload);
    connect(panel_, &TEditorFieldPanel::coverLoadRequested, this, &TEditorPage::loadCoverFile);
    Retranslate();
}

void TEditorPage::Retranslate()
{
    simpleButton_->setText(QStringLiteral("  ") + GetLangStr(QStringLiteral("dlg_edit_tab_mode1")) +
                           QStringLiteral("  "));
    advancedButton_->setText(QStringLiteral("  ") + GetLangStr(QStringLiteral("dlg_edit_tab_mode2")) +
                             QStringLiteral("  "));
    releaseButton_->setToolTip(GetLangStr(QStringLiteral("dlg_edit_but_unlockall_h")));
    releaseButton_->setAccessibleName(releaseButton_->toolTip());
    panel_->Retranslate();
    grid_->Retranslate();
}

void TEditorPage::SetExtraFields(const QString &list)
{
    model_.SetExtraFields(list);
    panel_->UpdateTagList();
}

void TEditorPage::showModel()
{
    fileInfo_->setText(model_.FileInfo());
    const QPalette pal = palette();
    for (int i = 0; i < 3; ++i) {
        QLabel *l = tagLabels_[size_t(i)];
        l->setText(model_.TagLabels()[size_t(i)]);
        QFont f = l->font();
        f.setBold(model_.TagMark() == i + 1);
        l->setFont(f);
        l->setForegroundRole(model_.TagMark() == i + 1 ? QPalette::WindowText : QPalette::PlaceholderText);
    }
    panel_->Refresh();
    grid_->Refresh();
}

void TEditorPage::LoadSelection(const std::vector<const TMetaData *> &entries)
{
    grid_->EndEdit(false);
    files_.clear();
    files_.reserve(qsizetype(entries.size()));
    for (const TMetaData *e : entries) {
        files_.append(e->FileName());
    }
    model_.LoadSelection(entries, [](const QString &fn) { return ReadMetaData(fn, false); });
    showModel();
}

void TEditorPage::LoadFiles(const QStringList &files)
{
    std::vector<std::unique_ptr<TMetaData>> records;
    std::vector<const TMetaData *> view;
    for (const QString &fn : files) {
        records.push_back(ReadMetaData(fn, true));
        view.push_back(records.back().get());
    }
    LoadSelection(view);
}

void TEditorPage::Reload()
{
    if (receivers(SIGNAL(reloadRequested())) > 0) {
        Q_EMIT reloadRequested();
    } else {
        LoadFiles(files_);
    }
}

void TEditorPage::SetAdvanced(bool advanced)
{
    grid_->EndEdit(false);
    model_.SetAdvanced(advanced);
    (advanced ? advancedButton_ : simpleButton_)->setChecked(true);
    faces_->setCurrentWidget(advanced ? static_cast<QWidget *>(grid_) : panel_);
    Reload();
}

TEditorSaveReport TEditorPage::Save(const QStringList &workList, const TBusyHooks &busy, const TSaveFileDone &done)
{
    grid_->EndEdit(true);
    return SaveEditorFiles(model_, workList, busy, done);
}

void TEditorPage::loadCoverFile()
{
    const QString fn = QFileDialog::getOpenFileName(this, GetLangStr(QStringLiteral("dlg_edit_but_inspic_h")),
                                                    QString(), QStringLiteral("*.jpg *.jpeg *.png *.gif *.bmp *.webp"));
    if (fn.isEmpty()) {
        return;
    }
    QFile f(fn);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxCoverBytes) {
        return;
    }
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty()) {
        return;
    }
    model_.SetCoverPicture(bytes, MimeTypeFromExt(fn));
    panel_->Refresh();
}
