#include "ui/main/core/settingsapply.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <climits>

int NumberFormatIndex(const QString &format)
{
    if (format.size() < 3 || !format[2].isDigit() || format[2].unicode() > '9') {
        return 0;
    }
    // "%.0d" would give -1, no item at all: the first item stands for it.
    return std::clamp(format[2].unicode() - '0' - 1, 0, 4);
}

QRect ClampWindowBounds(const QRect &bounds, const QRect &desktop, const QSize &screen, const QSize &minimum)
{
    const int64_t dLeft = desktop.x();
    const int64_t dTop = desktop.y();
    int64_t left = bounds.x();
    int64_t top = bounds.y();
    int64_t width = bounds.width();
    int64_t height = bounds.height();
    if (top < dTop || top > dTop + desktop.height()) {
        top = 0;
    }
    if (left < dLeft || left > dLeft + desktop.width()) {
        left = 0;
    }
    if (width > screen.width()) {
        width = screen.width();
    }
    if (height > screen.height()) {
        height = int64_t(screen.height()) - 30;
    }
    width = std::max<int64_t>(width, minimum.width());
    height = std::max<int64_t>(height, minimum.height());
    return QRect(int(left), int(top), int(width), int(height));
}

int FitScriptPanelHeight(int storedHeight, int rightPanelHeight, int buttonBarHeight)
{
    return int64_t(storedHeight) > int64_t(rightPanelHeight) - buttonBarHeight - 50 ? 100 : storedHeight;
}

std::optional<std::array<bool, 4>> EditorGroupsCollapsed(const QString &text)
{
    if (text.size() <= 4) {
        return std::nullopt;
    }
    std::array<bool, 4> collapsed{};
    for (int k = 0; k < 4; ++k) {
        collapsed[k] = text[k] == QLatin1Char('0');
    }
    return collapsed;
}

QString EditorGroupsText(const std::array<bool, 4> &collapsed)
{
    QString s = QStringLiteral("11111");
    for (int k = 0; k < 4; ++k) {
        if (collapsed[k]) {
            s[k] = QLatin1Char('0');
        }
    }
    return s;
}

namespace {

// A number of the text, or Def when it is none (or none a column can use).
int FieldNumber(QStringView field, int def, int lo, int hi)
{
    bool ok = false;
    const int n = field.trimmed().toInt(&ok);
    return ok && n >= lo && n <= hi ? n : def;
}

} // namespace

std::vector<ListColumnPlacement> PlaceListColumns(const QString &text, int columnCount)
{
    // For each position p from 1 to Count, the first item k (1 to Count) that
    // names p places column k when the list has one. An item beyond the last
    // column can never place one nor stop an earlier item, so only the first
    // ColumnCount - 1 items are looked at: a damaged text of millions of items
    // costs no more than counting its commas.
    const int64_t commas = text.count(QLatin1Char(','));
    const int64_t count = std::max<int64_t>(int64_t(columnCount) - 1, commas - 1);

    std::vector<ListColumnPlacement> out;
    QHash<int, bool> taken; // positions named by an earlier item
    int k = 0;
    for (QStringView word : QStringView(text).tokenize(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (++k >= columnCount) {
            break;
        }
        QStringView fields[3];
        int n = 0;
        for (QStringView f : word.tokenize(QLatin1Char(':'))) {
            if (n == 3) {
                break;
            }
            fields[n++] = f;
        }
        const int pos = n >= 2 ? FieldNumber(fields[1], 1, INT_MIN, INT_MAX) : 1;
        if (pos < 1 || pos > count || taken.contains(pos)) {
            continue;
        }
        taken.insert(pos, true);
        ListColumnPlacement p;
        p.column = k;
        p.position = pos;
        p.width = FieldNumber(fields[0], 10, 0, 65535);
        p.visible = n < 3 || fields[2] != QLatin1String("0");
        out.push_back(p);
    }
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.position < b.position; });
    return out;
}

QString ListColumnsText(const std::vector<ListColumnState> &columns)
{
    QString s;
    for (const ListColumnState &c : columns) {
        s += QString::number(c.width) + QLatin1Char(':') + QString::number(c.position) + QLatin1Char(':') +
             (c.visible ? QLatin1String("1,") : QLatin1String("0,"));
    }
    return s;
}
