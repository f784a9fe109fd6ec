/*
 * Measures the texts of one window's widgets against the room that style, layout and ancestors
 * leave them, and collects what does not fit as a list of faults. The audit first compares the
 * window's frame with the screen area, then renders the window while a log listens to what its
 * views paint, and last visits the window and its descendants one by one. One walker object
 * carries the window, its name, the text size and a reference to the fault list through these
 * passes, so faults come out in the order they were found.
 */
#include "LayoutAudit.h"

#include <Layout/PaintedTextLog.h>
#include <Text/TesselFontApplier.h>

#include <QtCore/QDir>
#include <QtGui/QAccessible>
#include <QtGui/QFontInfo>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <cmath>

namespace {

/// Rounding of fractional advances; a pixel is not a cut a person sees.
constexpr int slack = 1;

// The text as drawn, without the "&" that marks a shortcut letter. A doubled "&&" stands for a
// real ampersand, so it is parked as a control character while the single ones go: "Save && &Quit"
// becomes "Save & Quit".
QString withoutMnemonics(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Width of the widest line, rounded up to whole pixels: lines of 40.2 and 55.6 px give 56. An
// empty text gives 0.
int advance(const QFont &font, const QString &text)
{
    int widest = 0;
    const QFontMetricsF metrics(font);
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, int(std::ceil(metrics.horizontalAdvance(line))));
    return widest;
}

// The font's height is rounded up before it is multiplied, so two lines at 14.3 px need 30 px, not
// 29.
int lineHeight(const QFont &font, const QString &text)
{
    return int(std::ceil(QFontMetricsF(font).height())) * int(text.count(u'\n') + 1);
}

/// The text a widget shows, for naming it; its class where it shows none.
QString shownText(const QWidget &widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(&widget))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget))
        return button->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(&widget))
        return combo->currentText();
    if (const auto *edit = qobject_cast<const QLineEdit *>(&widget))
        return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    return QString::fromLatin1(widget.metaObject()->className());
}

// Holds the window by reference and appends to the caller's fault list, so both must outlive it.
// The checks return nothing: a text that passes leaves the list as it was.
class Walk
{
public:
    Walk(QWidget &window, QList<LayoutAudit::Fault> &faults, std::optional<int> textSize)
        : m_window(window)
        , m_faults(faults)
        , m_textSize(textSize)
        , m_name(window.windowTitle().isEmpty() ? window.objectName() : window.windowTitle())
    { }

    void add(const QWidget &widget, const QString &text, const QString &what)
    {
        // The window's name is the one taken at construction, its title or else its object name;
        // the path is worked out anew for the widget at fault.
        m_faults.append({m_name, LayoutAudit::widgetPath(widget), text, what});
    }

    /// Wider or taller than the space it is painted in.
    void fits(const QWidget &widget, const QString &text, QSize needed, QSize space)
    {
        if (text.trimmed().isEmpty())
            return;
        // One fault at most per text, width before height. With the slack of 1, a text needing 101
        // px in 100 passes and one needing 102 is reported.
        if (needed.width() > space.width() + slack)
            add(widget, text, QStringLiteral("needs %1 px wide, has %2").arg(needed.width()).arg(space.width()));
        else if (needed.height() > space.height() + slack)
            add(widget, text, QStringLiteral("needs %1 px high, has %2").arg(needed.height()).arg(space.height()));
    }

    void label(const QLabel &label)
    {
        // A label with a picture or without text has nothing to measure.
        if (!label.pixmap().isNull() || label.text().isEmpty())
            return;
        const int margin = label.margin();
        // QLabel's own margin lies inside the contents rectangle and is taken off on all four
        // sides.
        const QRect space = label.contentsRect().adjusted(margin, margin, -margin, -margin);
        const bool rich = label.textFormat() == Qt::RichText
            || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
        // A label with a buddy shows its "&" as the underline of the next letter.
        const QString text = label.buddy() != nullptr && !rich ? withoutMnemonics(label.text()) : label.text();
        // Rich or wrapped text has no plain line count, so a text document with the label's font
        // and no margin of its own lays it out.
        if (rich || label.wordWrap()) {
            QTextDocument document;
            document.setDefaultFont(label.font());
            document.setDocumentMargin(0);
            rich ? document.setHtml(text) : document.setPlainText(text);
            // The width must be set before the size is read, as the height follows from where the
            // lines break at that width.
            if (label.wordWrap())
                document.setTextWidth(space.width());
            // Wrapped text adapts to the width it gets, so its needed width is 0 and the height
            // alone can fail it; unwrapped rich text is held to its ideal width as well.
            const QSize needed(
                int(std::ceil(label.wordWrap() ? 0 : document.idealWidth())), int(std::ceil(document.size().height())));
            fits(label, document.toPlainText(), needed, space.size());
            return;
        }
        fits(label, text, QSize(advance(label.font(), text), lineHeight(label.font(), text)), space.size());
    }

    void button(const QAbstractButton &button)
    {
        const QString text = withoutMnemonics(button.text());
        if (text.isEmpty())
            return;
        // An icon takes its width plus a gap of 4 px from the text's room; the same sum is used
        // for combo boxes and tabs.
        const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
        const QSize needed(advance(button.font(), text) + icon, lineHeight(button.font(), text));
        // SE_CustomBase marks that none of the three standard button kinds matched.
        QStyle::SubElement contents = QStyle::SE_CustomBase;
        if (qobject_cast<const QCheckBox *>(&button) != nullptr)
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<const QRadioButton *>(&button) != nullptr)
            contents = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<const QPushButton *>(&button) != nullptr)
            contents = QStyle::SE_PushButtonContents;
        // The style tells where it puts the contents beside an indicator or inside a frame. The
        // option gets the raw text, mnemonics included, as the style expects to handle those
        // itself.
        if (contents != QStyle::SE_CustomBase) {
            QStyleOptionButton option;
            option.initFrom(&button);
            option.text = button.text();
            option.icon = button.icon();
            option.iconSize = button.iconSize();
            fits(button, text, needed, button.style()->subElementRect(contents, &option, &button).size());
            return;
        }
        // A tool button that shows its icon alone paints no text, so its text cannot be cut.
        if (const auto *tool = qobject_cast<const QToolButton *>(&button);
            tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        // The kit's own buttons and tool buttons: their size hint is the label with its padding.
        fits(button, text, button.sizeHint().boundedTo(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)), button.size());
    }

    void comboBox(const QComboBox &combo)
    {
        QStyleOptionComboBox option;
        option.initFrom(&combo);
        option.editable = combo.isEditable();
        option.currentText = combo.currentText();
        // The edit field is what remains after the frame and the drop-down arrow; measuring
        // against the whole combo box would miss a text that runs under the arrow.
        const QRect field
            = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
        const int icon = combo.itemIcon(combo.currentIndex()).isNull() ? 0 : combo.iconSize().width() + 4;
        const QString text = combo.currentText();
        fits(combo, text, QSize(advance(combo.font(), text) + icon, lineHeight(combo.font(), text)), field.size());
    }

    /// The placeholder, or the text a field shows before anyone types: a field that shows only part
    /// of it hides what it holds.
    void lineEdit(const QLineEdit &edit)
    {
        const QString text = edit.text().isEmpty() ? edit.placeholderText() : edit.text();
        // Masked input does not show its text as typed, and a field with the focus is being edited
        // and may be scrolled to its cursor, so neither is judged.
        if (text.isEmpty() || edit.echoMode() != QLineEdit::Normal || edit.hasFocus())
            return;
        const QMargins margins = edit.textMargins();
        // QLineEdit keeps two pixels of its own on each side of the text.
        const QRect space = edit.contentsRect().marginsRemoved(margins).adjusted(2, 0, -2, 0);
        fits(edit, text, QSize(advance(edit.font(), text), lineHeight(edit.font(), text)), space.size());
    }

    void tabBar(const QTabBar &bar)
    {
        // The style's horizontal padding is part of the tab's rectangle, so it is added to what
        // the text needs rather than taken from the space.
        const int padding = bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &bar);
        for (int index = 0; index < bar.count(); ++index) {
            const QString text = withoutMnemonics(bar.tabText(index));
            const int icon = bar.tabIcon(index).isNull() ? 0 : bar.iconSize().width() + 4;
            fits(bar, text, QSize(advance(bar.font(), text) + icon + padding, lineHeight(bar.font(), text)),
                bar.tabRect(index).size());
        }
    }

    void header(const QHeaderView &header)
    {
        if (header.model() == nullptr)
            return;
        // The margin applies on both sides of the section's text, hence the doubling.
        const int margin = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
        const int count = header.count();
        for (int section = 0; section < count; ++section) {
            // Hidden sections and sections of zero size show no text to cut.
            if (header.isSectionHidden(section) || header.sectionSize(section) == 0)
                continue;
            const QString text = header.model()->headerData(section, header.orientation()).toString();
            // The sort arrow takes room in the sorted section alone, so a title may fit until its
            // column becomes the sorted one.
            const int indicator = header.isSortIndicatorShown() && header.sortIndicatorSection() == section
                ? header.style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, &header)
                : 0;
            // A section's size runs along the header: it is the width in a horizontal header and
            // the height in a vertical one. The other side comes from the header itself.
            const QSize space = header.orientation() == Qt::Horizontal
                ? QSize(header.sectionSize(section), header.height())
                : QSize(header.width(), header.sectionSize(section));
            fits(header, text,
                QSize(advance(header.font(), text) + margin + indicator, lineHeight(header.font(), text)), space);
        }
    }

    void scrollArea(const QScrollArea &area)
    {
        // Only a bar that appears on demand tells of content too wide for its view; with the
        // policy set to always on, its being visible says nothing.
        if (area.horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded && area.horizontalScrollBar()->isVisible()
            && area.widget() != nullptr)
            add(area, QString(),
                QStringLiteral("scrolls sideways: its content needs %1 px, the view has %2")
                    .arg(area.widget()->minimumSizeHint().width())
                    .arg(area.viewport()->width()));
    }

    /// A control or text that an ancestor cuts at the side: the part outside is never painted. Rows
    /// scrolled out of sight upwards or downwards are not cut.
    void insideAncestors(const QWidget &widget, const QString &text)
    {
        if (widget.isWindow())
            return;
        // Starts as the whole widget in its own coordinates and is moved into each parent's
        // coordinates on the way up, shrinking to what that parent leaves.
        QRect visible = widget.rect();
        const QWidget *cutBy = nullptr;
        for (const QWidget *step = &widget; !step->isWindow() && step->parentWidget() != nullptr;
             step = step->parentWidget()) {
            // A widget 100 px wide at x = -30 in a parent 200 px wide covers -30 to 70 there, so
            // 70 px remain, and further ancestors can only take more away.
            visible = visible.translated(step->pos()).intersected(step->parentWidget()->rect());
            // Keeps the first ancestor that cuts into the width; the width reported in the end is
            // what is left after all of them. Heights are not compared.
            if (visible.width() < widget.width() - slack && cutBy == nullptr)
                cutBy = step->parentWidget();
            // A widget with nothing left in view ends the check without a fault, even if an
            // ancestor had already cut its side.
            if (visible.isEmpty())
                return;
        }
        if (cutBy != nullptr)
            add(widget, text,
                QStringLiteral("cut at the side by %1: %2 of its %3 px show")
                    .arg(LayoutAudit::widgetPath(*cutBy))
                    .arg(visible.width())
                    .arg(widget.width()));
    }

    /// A text set in a kit role at another size than the window's text size gives it.
    void follows(const QWidget &widget, const QString &text, const QFont &font, TesselFontRole role,
        std::optional<QFont::Weight> weight = std::nullopt)
    {
        // Without a requested text size there is nothing to compare with.
        if (!m_textSize || text.trimmed().isEmpty())
            return;
        const int wanted = tesselFont(role, *m_textSize, weight).pixelSize();
        // A font set in points answers -1 for its pixel size and so never equals the wanted size;
        // the message then gives the size the font resolves to.
        if (font.pixelSize() != wanted)
            add(widget, text,
                QStringLiteral("set at %1 px, the text size gives its role %2 px")
                    .arg(font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize())
                    .arg(wanted));
    }

    void painted(const PaintedTextLog::Entry &entry)
    {
        const QWidget *widget = entry.widget;
        // The log may hold entries from views of other windows, which are not this walk's to
        // judge.
        if (widget == nullptr || widget->window() != &m_window || !widget->isVisible())
            return;
        if (entry.role)
            follows(*widget, entry.text, entry.font, *entry.role);
        const QRect space = entry.space.toAlignedRect();
        const QSize needed(advance(entry.font, entry.text), lineHeight(entry.font, entry.text));
        // Repeats the elision at the painted width to learn which letters stay. "Violin" shown as
        // "Viol" passes and "Vio" fails, while "128" shown as "12" fails because it parses as a
        // number.
        if (entry.elided) {
            // A number cut short reads as another number; other texts keep at least a few letters.
            QString shown
                = QFontMetricsF(entry.font).elidedText(entry.text, Qt::ElideRight, entry.space.width()).trimmed();
            shown.remove(QStringLiteral("\u2026"));
            bool number = false;
            (void)entry.text.trimmed().toDouble(&number);
            if (shown != entry.text && (number || shown.size() < std::min<qsizetype>(entry.text.size(), 4)))
                add(*widget, entry.text,
                    QStringLiteral("elided to \"%1\" in %2 px").arg(shown).arg(int(std::floor(entry.space.width()))));
        }
        // Being outside the view comes first; a text inside it is then measured against its own
        // space, unless it was elided and so was judged above.
        if (!widget->rect().adjusted(-slack, -slack, slack, slack).contains(space))
            add(*widget, entry.text,
                QStringLiteral("painted in %1,%2 %3x%4, outside the view's %5x%6")
                    .arg(space.x())
                    .arg(space.y())
                    .arg(space.width())
                    .arg(space.height())
                    .arg(widget->width())
                    .arg(widget->height()));
        else if (!entry.elided)
            fits(*widget, entry.text, needed, space.size());
    }

    /// Two texts one view paints over each other: the one painted later covers the other.
    void overlaps(const QList<PaintedTextLog::Entry> &entries)
    {
        // Compares each entry with those before it in the log, so the later text is named as the
        // one on top. The overlap must exceed the slack in both directions: texts that merely
        // touch, or share a 1 px strip, pass.
        for (qsizetype later = 0; later < entries.size(); ++later) {
            const PaintedTextLog::Entry &top = entries.at(later);
            if (top.widget == nullptr || top.widget->window() != &m_window || !top.widget->isVisible())
                continue;
            for (qsizetype earlier = 0; earlier < later; ++earlier) {
                const PaintedTextLog::Entry &under = entries.at(earlier);
                if (under.widget != top.widget)
                    continue;
                const QRectF shared = top.space.intersected(under.space);
                if (shared.width() > slack && shared.height() > slack)
                    add(*top.widget, top.text, QStringLiteral("painted over \"%1\"").arg(under.text));
            }
        }
    }

    void widget(const QWidget &widget)
    {
        // A widget that is hidden or wholly covered or clipped shows nothing to check.
        if (!widget.isVisible() || widget.visibleRegion().isEmpty())
            return;
        // The font applier is looked up as a direct child, so one belonging to a nested widget
        // does not set the expected role here.
        if (const auto *applier = widget.findChild<TesselFontApplier *>(QString(), Qt::FindDirectChildrenOnly))
            follows(widget, shownText(widget), widget.font(), applier->role(), applier->weight());
        QString text;
        // Controls are checked for being cut even without text, since an icon button or a slider
        // loses part of itself all the same; other widgets only when they show text.
        bool control = false;
        if (const auto *label = qobject_cast<const QLabel *>(&widget)) {
            this->label(*label);
            text = label->text();
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(&widget)) {
            this->button(*button);
            text = button->text();
        } else if (const auto *combo = qobject_cast<const QComboBox *>(&widget)) {
            comboBox(*combo);
            text = combo->currentText();
            control = true;
        } else if (const auto *edit = qobject_cast<const QLineEdit *>(&widget)) {
            lineEdit(*edit);
            text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
            control = true;
        } else if (const auto *bar = qobject_cast<const QTabBar *>(&widget)) {
            tabBar(*bar);
        } else if (const auto *header = qobject_cast<const QHeaderView *>(&widget)) {
            this->header(*header);
        } else if (const auto *area = qobject_cast<const QScrollArea *>(&widget)) {
            scrollArea(*area);
        }
        if (qobject_cast<const QAbstractButton *>(&widget) != nullptr || qobject_cast<const QAbstractSlider *>(&widget))
            control = true;
        named(widget);
        // Elided or not, what an ancestor cuts off is never seen.
        if (control || !text.trimmed().isEmpty())
            insideAncestors(widget, text);
    }

    /// A control the keyboard reaches has a name for assistive tools: its own, its text, its form
    /// row's label or its tooltip, as Qt's accessibility reads them.
    void named(const QWidget &widget)
    {
        const bool input = qobject_cast<const QAbstractButton *>(&widget) || qobject_cast<const QAbstractSpinBox *>(&widget)
            || qobject_cast<const QComboBox *>(&widget) || qobject_cast<const QAbstractSlider *>(&widget)
            || qobject_cast<const QLineEdit *>(&widget);
        // Widgets that Tab does not reach, or that pass their focus on to another widget, are
        // exempt.
        if (!input || !(widget.focusPolicy() & Qt::TabFocus) || widget.focusProxy() != nullptr)
            return;
        // Qt's query takes a non-const object, hence the cast. It may yield no interface, which
        // counts as an empty name, and then the tooltip can still supply one.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(&widget));
        const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
        if (name.trimmed().isEmpty() && widget.toolTip().trimmed().isEmpty())
            add(widget, shownText(widget), QStringLiteral("has no name for assistive tools"));
    }

private:
    QWidget &m_window;
    QList<LayoutAudit::Fault> &m_faults;
    std::optional<int> m_textSize;
    QString m_name;
};

} // namespace

// Needs a window that is already shown and laid out, as hidden widgets are passed over and sizes
// are read as they stand.
QList<LayoutAudit::Fault> LayoutAudit::audit(QWidget &window, const QRect &available, std::optional<int> textSize)
{
    QList<Fault> faults;
    Walk walk(window, faults, textSize);
    const QRect frame = window.frameGeometry();
    if (!available.contains(frame))
        walk.add(window, QString(),
            QStringLiteral("frame %1,%2 %3x%4 leaves the screen's free area %5,%6 %7x%8")
                .arg(frame.x())
                .arg(frame.y())
                .arg(frame.width())
                .arg(frame.height())
                .arg(available.x())
                .arg(available.y())
                .arg(available.width())
                .arg(available.height()));
    {
        // The kit's painted views report their labels while they paint.
        PaintedTextLog::Listening listening;
        // Rendered apart from the screen: every visible view paints, whatever the window system has shown.
        (void)window.grab();
        // Read inside the block, while the listener that owns the entries still exists.
        for (const PaintedTextLog::Entry &entry : std::as_const(listening.entries))
            walk.painted(entry);
        walk.overlaps(listening.entries);
    }
    walk.widget(window);
    // The search descends through all levels; a child that is a window of its own is not visited.
    for (const QWidget *child : window.findChildren<QWidget *>())
        if (!child->isWindow())
            walk.widget(*child);
    return faults;
}

// Climbs from the widget and puts each name in front, stopping after the first window: an unnamed
// QLabel in "panel" in "main" gives "main/panel/QLabel".
QString LayoutAudit::widgetPath(const QWidget &widget)
{
    QStringList names;
    for (const QWidget *step = &widget; step != nullptr; step = step->isWindow() ? nullptr : step->parentWidget())
        names.prepend(
            step->objectName().isEmpty() ? QString::fromLatin1(step->metaObject()->className()) : step->objectName());
    return names.join(u'/');
}

// No faults give an empty string. The four values are filled in by one call, so a "%1" inside a
// widget's text is not taken for a placeholder.
QString LayoutAudit::describe(const QList<Fault> &faults)
{
    QStringList lines;
    for (const Fault &fault : faults)
        lines.append(QStringLiteral("%1: %2 \"%3\": %4").arg(fault.window, fault.path, fault.text, fault.what));
    return lines.join(u'\n');
}

// Creates the folder with its parents when needed; one that exists already counts as success. The
// file's suffix selects the PNG format.
bool LayoutAudit::savePicture(QWidget &window, const QString &folder, const QString &name)
{
    if (!QDir().mkpath(folder))
        return false;
    return window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}
