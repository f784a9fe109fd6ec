#include "Pool/PoolColumnWidths.h"

#include "Values/NodeRow.h"
#include "Values/PoolGraphNode.h"

#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

namespace PoolColumnWidths {

namespace {

QString sizeText(double size)
{
    // "9.0", as a floating-point size prints.
    QString text = QString::number(size, 'f', 6);
    while (text.endsWith(u'0') && !text.endsWith(QStringLiteral(".0")))
        text.chop(1);
    return text;
}

} // namespace

namespace {

/// Whether every digit shapes like "0" in this font, alone and beside the other characters a
/// time label holds, so that a text measures the same with its digits written as zeros.
bool digitsShapeAlike(const QFont &font, const QFontMetricsF &metrics)
{
    if (!QFontInfo(font).fixedPitch())
        return false;
    const QString probe = QStringLiteral("0?0:?.?? ?-?,?");
    const double zeros = metrics.horizontalAdvance(QString(probe).replace(u'?', u'0'));
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (metrics.horizontalAdvance(QString(probe).replace(u'?', QChar(digit))) != zeros
            || metrics.horizontalAdvance(QChar(digit)) != metrics.horizontalAdvance(QChar(u'0')))
            return false;
    return true;
}

/// Whether `text` folds to `form` (`digitsAsZeros(text) == form`), without writing the fold.
bool foldsTo(const QString &text, const QString &form)
{
    if (text.size() != form.size())
        return false;
    const QChar *f = form.constData();
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9' ? *f != u'0' : *f != c)
            return false;
        ++f;
    }
    return true;
}

QString digitsAsZeros(const QString &text)
{
    const auto isOtherDigit = [](QChar c) { return c >= u'1' && c <= u'9'; };
    if (std::none_of(text.cbegin(), text.cend(), isOtherDigit))
        return text;
    QString zeros = text;
    for (QChar &c : zeros)
        if (isOtherDigit(c))
            c = u'0';
    return zeros;
}

} // namespace

namespace {

QFont columnFont(double size, bool monospaced)
{
    QFont font = QFontDatabase::systemFont(monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(QFont::Normal);
    return font;
}

/// Each distinct text (or, folded, each form) shaped once.
class Advances
{
public:
    Advances(const QFontMetricsF &metrics, bool fold)
        : m_metrics(metrics)
        , m_fold(fold)
    { }
    double of(const QString &text)
    {
        const QString form = m_fold ? digitsAsZeros(text) : text;
        const auto found = m_measured.constFind(form);
        if (found != m_measured.constEnd())
            return *found;
        const double advance = m_metrics.horizontalAdvance(form);
        m_measured.insert(form, advance);
        return advance;
    }

private:
    const QFontMetricsF &m_metrics;
    const bool m_fold;
    QHash<QString, double> m_measured;
};

} // namespace

double widestWidth(const QStringList &texts, double size, bool monospaced, double floor)
{
    const QFont font = columnFont(size, monospaced);
    const QFontMetricsF metrics(font);
    // Shaping is the cost of a large pool: each distinct text is shaped once, and where digits
    // shape alike the time labels fold into a handful of forms ("0:00.000", "00:00.000", ...).
    // A short list is measured as it stands, cheaper than the probe.
    Advances advances(metrics, texts.size() > 16 && digitsShapeAlike(font, metrics));
    double widest = 0;
    for (const QString &text : texts)
        widest = std::max(widest, advances.of(text));
    return std::max(std::ceil(widest) + 2, floor);
}

double typeFontSize(double adjustment)
{
    return std::max(6.0, adjustment + 9);
}

double timeFontSize(double adjustment)
{
    return std::max(6.0, adjustment + 10);
}

namespace {
template <class List, class Visit> void forEachNode(const List &nodes, const Visit &visit)
{
    for (const TesselNode &node : nodes) {
        visit(node);
        forEachNode(node.children, visit);
    }
}
} // namespace

QStringList typeKeys(const QList<TesselNode> &roots, double size)
{
    QStringList keys;
    keys << sizeText(size) << QStringLiteral("Type");
    forEachNode(roots, [&keys](const TesselNode &node) { keys.append(poolTypeLabel(node.type, node.childCount())); });
    return keys;
}

QStringList timeKeys(const QList<TesselNode> &roots, double size)
{
    QStringList keys;
    keys << sizeText(size) << QStringLiteral("Start") << QStringLiteral("Duration");
    forEachNode(roots, [&keys](const TesselNode &node) {
        keys.append(NodeRow::timeLabel(node.start));
        keys.append(NodeRow::timeLabel(node.duration));
    });
    return keys;
}

namespace {

/// Labels in order, a repeat of the one before counted rather than kept: an edit of every duration
/// to one value writes that label once per child.
class LabelRuns
{
public:
    void append(const QString &label)
    {
        ++m_count;
        if (!m_runs.empty() && (m_runs.back().first.isSharedWith(label) || m_runs.back().first == label))
            ++m_runs.back().second;
        else
            m_runs.emplace_back(label, 1);
    }
    qsizetype size() const { return m_count; }
    const std::vector<std::pair<QString, qsizetype>> &runs() const { return m_runs; }

private:
    std::vector<std::pair<QString, qsizetype>> m_runs;
    qsizetype m_count = 0;
};

/// How far ahead of the comparison of two lists of children their nodes are fetched.
constexpr qsizetype prefetchDistance = 8;
/// The folded forms a walk matches labels against before it hashes the rest.
constexpr std::size_t maxMetForms = 16;

/// Whole minutes below 9e15 have at most 16 digits.
constexpr int maxMinuteDigits = 16;

/// The digits of the minutes `NodeRow::timeLabel` writes for `seconds`, by its very rules; 0 where it
/// writes no text. Its label with every digit a zero is then `timeForm` of them.
int minuteDigits(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    if (seconds < 0)
        seconds = 0;
    const double wholeMinutes = std::trunc(seconds / 60.0);
    if (wholeMinutes >= 9.0e15)
        return 0;
    auto minutes = static_cast<std::int64_t>(wholeMinutes);
    const auto milliseconds = static_cast<std::int64_t>(std::round((seconds - wholeMinutes * 60.0) * 1000.0));
    if (milliseconds >= 60000)
        minutes += milliseconds / 60000;
    int digits = 1;
    for (; minutes >= 10 && digits < maxMinuteDigits; minutes /= 10)
        ++digits;
    return digits;
}

QString timeForm(int minuteDigits)
{
    if (minuteDigits == 0)
        return {};
    return QString(minuteDigits, u'0') + QStringLiteral(":00.000");
}

/// The width of the headers and of every node's labels, as `widestWidth` measures the whole key
/// list. A top-level node whose subtree stands (`stands` for the node itself, the very list of its
/// children) keeps its labels without a walk; one of which only some children changed walks those
/// children alone; only the others are walked and measured again.

/// `forms`, where the column has it, counts a subtree's labels into their folded forms without
/// writing them (`std::nullptr_t` where it has none): a walk of a large pool then makes no text.
template <class Labels, class Changed, class Stands, class Forms>
double columnWidth(ColumnWidthCache &cache, ColumnWidthCache::Column &column, const QStringList &headers,
    const QList<TesselNode> &roots, double size, bool monospaced, double floor, Labels labels, Changed changedLabels,
    Stands stands, Forms forms)
{
    constexpr bool countsForms = !std::is_same_v<Forms, std::nullptr_t>;
    std::optional<bool> shapeAlike;
    const auto digitsFold = [&] {
        if (!shapeAlike) {
            const QFont font = columnFont(size, monospaced);
            shapeAlike = digitsShapeAlike(font, QFontMetricsF(font));
        }
        return *shapeAlike;
    };
    const auto subtreeLabels = [&](const TesselNode &top, auto &into) {
        const auto visit = [&](const TesselNode &node, const auto &self) -> void {
            labels(node, into);
            for (const TesselNode &child : node.children)
                self(child, self);
        };
        visit(top, visit);
    };
    enum class Kept { walked, standing, patched };
    struct Root
    {
        Kept kept = Kept::walked;
        SubtreeWidth entry;
        QStringList labels;
        /// Patched: the labels of the children that went and of those that came.
        LabelRuns gone;
        LabelRuns come;
        /// Walked into folded forms straight away (`forms`), with how many labels they count.
        bool counted = false;
        QHash<QString, qsizetype> forms;
        qsizetype labelCount = 0;
    };
    const auto walk = [&](const TesselNode &root, Root &one) {
        if constexpr (countsForms) {
            if (digitsFold()) {
                one.counted = true;
                one.labelCount = forms(root, one.forms);
                return;
            }
        }
        subtreeLabels(root, one.labels);
    };
    std::vector<Root> made(static_cast<std::size_t>(roots.size()));
    const bool sameSize = column.size == size;
    qsizetype total = headers.size();
    bool standing = sameSize && column.subtrees.size() == roots.size();
    for (qsizetype i = 0; i < roots.size(); ++i) {
        const TesselNode &root = roots.at(i);
        Root &one = made[static_cast<std::size_t>(i)];
        const auto found = column.subtrees.constFind(root.id);
        const bool known = sameSize && found != column.subtrees.constEnd();
        const bool rootStands = known && stands(found->root, root);
        if (rootStands && found->root.children.isSharedWith(root.children)) {
            one.kept = Kept::standing;
            one.entry = *found;
            one.entry.root = root;
        } else if (known && found->root.children.size() == root.children.size()) {
            // The nodes that differ from those in the same place, down every level whose list kept
            // its size: their labels leave, the new ones' come; a node that only shifted along
            // comes back as it went.
            LabelRuns gone;
            LabelRuns come;
            qsizetype differing = 0;
            if (!rootStands) {
                ++differing;
                labels(found->root, gone);
                labels(root, come);
            }
            // Patched while it writes not many more labels than a walk would: they mostly repeat (an
            // edit of every duration), and a repeated label is written and folded once.
            const auto within = [&] { return gone.size() + come.size() <= found->labelCount + found->labelCount / 2; };
            const auto compare = [&](const TesselNodeList &was, const TesselNodeList &is, const auto &self) -> void {
                for (qsizetype k = 0; k < is.chunkCount() && within(); ++k) {
                    // A chunk both lists still share holds the same nodes: an edit of a few
                    // children compares the chunks they are in alone.
                    if (is.sharesChunkWith(was, k))
                        continue;
                    const TesselNodeList::Chunk &from = was.chunk(k);
                    const TesselNodeList::Chunk &to = is.chunk(k);
                    for (qsizetype c = 0; c < to.size() && within(); ++c) {
                        // Thousands of children made again outrun the caches: the nodes a few
                        // places on are fetched while these are compared.
                        if (c + prefetchDistance < to.size())
                            for (const TesselNode *ahead :
                                {&from.at(c + prefetchDistance), &to.at(c + prefetchDistance)}) {
                                __builtin_prefetch(ahead);
                                __builtin_prefetch(reinterpret_cast<const char *>(ahead) + 64);
                            }
                        const TesselNode &a = from.at(c);
                        const TesselNode &b = to.at(c);
                        const bool same = stands(a, b) && a.type == b.type;
                        // Leaves made again (a function's results in their events' places) share
                        // no list, yet their labels are their own.
                        if (a.children.isEmpty() && b.children.isEmpty()) {
                            if (same)
                                continue;
                            ++differing;
                            changedLabels(a, b, gone, come);
                            continue;
                        }
                        if (a.children.isSharedWith(b.children)) {
                            if (same)
                                continue;
                        } else if (a.children.size() == b.children.size()) {
                            if (!same) {
                                ++differing;
                                labels(a, gone);
                                labels(b, come);
                            }
                            self(a.children, b.children, self);
                            continue;
                        }
                        ++differing;
                        subtreeLabels(a, gone);
                        subtreeLabels(b, come);
                    }
                }
            };
            compare(found->root.children, root.children, compare);
            if (within()) {
                one.kept = differing == 0 ? Kept::standing : Kept::patched;
                one.entry = *found;
                one.entry.root = root;
                one.entry.labelCount += come.size() - gone.size();
                one.come = std::move(come);
                one.gone = std::move(gone);
            } else {
                walk(root, one);
            }
        } else {
            walk(root, one);
        }
        standing = standing && one.kept == Kept::standing;
        total += one.kept == Kept::walked ? (one.counted ? one.labelCount : one.labels.size()) : one.entry.labelCount;
    }
    const bool longList = total > 16;
    if (standing && longList == column.longList) {
        // The same labels: keep the new nodes, so that their lists are the ones that stand next time.
        for (qsizetype i = 0; i < roots.size(); ++i)
            column.subtrees[roots.at(i).id].root = roots.at(i);
        return column.width;
    }

    const QFont font = columnFont(size, monospaced);
    const QFontMetricsF metrics(font);
    const bool fold = longList && digitsFold();
    if (!sameSize || fold != column.folded || longList != column.longList) {
        // Every form changes: all subtrees are walked again.
        for (qsizetype i = 0; i < roots.size(); ++i) {
            Root &one = made[static_cast<std::size_t>(i)];
            if (one.kept == Kept::walked)
                continue;
            one.kept = Kept::walked;
            one.labels.clear();
            walk(roots.at(i), one);
        }
    }
    if (!fold)
        // A list too short to fold: the counted subtrees are written out after all.
        for (qsizetype i = 0; i < roots.size(); ++i) {
            Root &one = made[static_cast<std::size_t>(i)];
            if (!one.counted)
                continue;
            one.counted = false;
            one.forms.clear();
            subtreeLabels(roots.at(i), one.labels);
        }
    Advances measure(metrics, fold);
    double widest = 0;
    for (const QString &header : headers)
        widest = std::max(widest, measure.of(header));
    const auto formOf = [fold](const QString &label) { return fold ? digitsAsZeros(label) : label; };
    // The labels of a patch mostly repeat (an edit of every duration to one value): each is folded once.
    QHash<QString, QString> folded;
    const auto patchedFormOf = [fold, &folded](const QString &label) {
        if (!fold)
            return label;
        const auto found = folded.constFind(label);
        if (found != folded.constEnd())
            return *found;
        return *folded.insert(label, digitsAsZeros(label));
    };
    QHash<QString, SubtreeWidth> subtrees;
    subtrees.reserve(roots.size());
    for (qsizetype i = 0; i < roots.size(); ++i) {
        Root &one = made[static_cast<std::size_t>(i)];
        SubtreeWidth &entry = one.entry;
        if (one.kept == Kept::walked && one.counted) {
            entry = SubtreeWidth{roots.at(i), std::move(one.forms), one.labelCount, 0};
            for (auto form = entry.forms.cbegin(); form != entry.forms.cend(); ++form)
                entry.widest = std::max(entry.widest, measure.of(form.key()));
        } else if (one.kept == Kept::walked) {
            entry = SubtreeWidth{roots.at(i), {}, one.labels.size(), 0};
            if (fold) {
                // Folded labels fall into a handful of forms: each label is matched against those
                // met so far, with neither a fold written nor a hash taken per label.
                std::vector<std::pair<QString, qsizetype>> met;
                for (const QString &label : std::as_const(one.labels)) {
                    const auto found = std::find_if(met.begin(), met.end(),
                        [&label](const std::pair<QString, qsizetype> &form) { return foldsTo(label, form.first); });
                    if (found != met.end())
                        ++found->second;
                    else if (met.size() < maxMetForms)
                        met.emplace_back(digitsAsZeros(label), 1);
                    else
                        ++entry.forms[digitsAsZeros(label)];
                }
                for (const auto &[form, count] : met)
                    entry.forms[form] += count;
            } else {
                for (const QString &label : std::as_const(one.labels))
                    ++entry.forms[formOf(label)];
            }
            for (auto form = entry.forms.cbegin(); form != entry.forms.cend(); ++form)
                entry.widest = std::max(entry.widest, measure.of(form.key()));
        } else if (one.kept == Kept::patched) {
            bool widestWent = false;
            for (const auto &[label, count] : one.gone.runs()) {
                const auto form = entry.forms.find(patchedFormOf(label));
                if (form == entry.forms.end())
                    continue;
                *form -= count;
                if (*form > 0)
                    continue;
                widestWent = widestWent || measure.of(form.key()) >= entry.widest;
                entry.forms.erase(form);
            }
            for (const auto &[label, count] : one.come.runs()) {
                const QString form = patchedFormOf(label);
                entry.forms[form] += count;
                entry.widest = std::max(entry.widest, measure.of(form));
            }
            if (widestWent) {
                entry.widest = 0;
                for (auto form = entry.forms.cbegin(); form != entry.forms.cend(); ++form)
                    entry.widest = std::max(entry.widest, measure.of(form.key()));
            }
        }
        widest = std::max(widest, entry.widest);
        subtrees.insert(roots.at(i).id, std::move(entry));
    }
    column.subtrees = std::move(subtrees);
    column.size = size;
    column.longList = longList;
    column.folded = fold;
    column.width = std::max(std::ceil(widest) + 2, floor);
    ++cache.measurements;
    return column.width;
}

} // namespace

double typeColumnWidth(ColumnWidthCache &cache, const QList<TesselNode> &roots, double adjustment)
{
    const double size = typeFontSize(adjustment);
    return columnWidth(
        cache, cache.type, {sizeText(size), QStringLiteral("Type")}, roots, size, false, 40,
        [](const TesselNode &node, auto &keys) { keys.append(poolTypeLabel(node.type, node.childCount())); },
        [](const TesselNode &was, const TesselNode &is, auto &gone, auto &come) {
            gone.append(poolTypeLabel(was.type, was.childCount()));
            come.append(poolTypeLabel(is.type, is.childCount()));
        },
        [](const TesselNode &was, const TesselNode &is) { return was.type == is.type; }, nullptr);
}

double timeColumnWidth(ColumnWidthCache &cache, const QList<TesselNode> &roots, double adjustment)
{
    const double size = timeFontSize(adjustment);
    // The times a patch writes mostly repeat: each is written once.
    QHash<double, QString> written;
    const auto label = [&written](double seconds) {
        if (!std::isfinite(seconds))
            return NodeRow::timeLabel(seconds);
        const auto found = written.constFind(seconds);
        if (found != written.constEnd())
            return *found;
        return *written.insert(seconds, NodeRow::timeLabel(seconds));
    };
    return columnWidth(
        cache, cache.time, {sizeText(size), QStringLiteral("Start"), QStringLiteral("Duration")}, roots, size, true, 56,
        [](const TesselNode &node, auto &keys) {
            keys.append(NodeRow::timeLabel(node.start));
            keys.append(NodeRow::timeLabel(node.duration));
        },
        // A leaf whose start alone or duration alone moved changes that label alone.
        [&label](const TesselNode &was, const TesselNode &is, auto &gone, auto &come) {
            if (!(was.start == is.start)) {
                gone.append(label(was.start));
                come.append(label(is.start));
            }
            if (!(was.duration == is.duration)) {
                gone.append(label(was.duration));
                come.append(label(is.duration));
            }
        },
        [](const TesselNode &was, const TesselNode &is) {
            return was.start == is.start && was.duration == is.duration;
        },
        [](const TesselNode &top, QHash<QString, qsizetype> &into) {
            // How many labels fold into each form: by the digits of their minutes, none for no text.
            std::array<qsizetype, maxMinuteDigits + 1> byDigits{};
            const auto visit = [&byDigits](const TesselNode &node, const auto &self) -> void {
                ++byDigits[std::size_t(minuteDigits(node.start))];
                ++byDigits[std::size_t(minuteDigits(node.duration))];
                for (const TesselNode &child : node.children)
                    self(child, self);
            };
            visit(top, visit);
            qsizetype count = 0;
            for (std::size_t digits = 0; digits < byDigits.size(); ++digits) {
                if (byDigits[digits] == 0)
                    continue;
                into[timeForm(int(digits))] += byDigits[digits];
                count += byDigits[digits];
            }
            return count;
        });
}

} // namespace PoolColumnWidths
