#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QFrame>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class TesselButton;

/// One choice of a `TesselSmallMenu`.
struct TesselSmallMenuOption
{
    QString id;
    QString title;

    friend bool operator==(const TesselSmallMenuOption &, const TesselSmallMenuOption &) = default;
};

enum class TesselSmallMenuSize { compact, action };

/// A compact drop-down: a button showing the current choice with a chevron, and a pop-up list of
/// the options below it (above it when there is no room). It keeps no selection of its own: the
/// caller applies the choice that `onSelect` reports and hands the menu its new selection.
class TesselSmallMenu : public QWidget
{
    Q_OBJECT

public:
    using Option = TesselSmallMenuOption;
    using Size = TesselSmallMenuSize;

    static constexpr int minimumListWidth = 110;
    static constexpr int listPadding = 4;

    static double estimatedRowHeight(Size size) { return size == Size::compact ? 19 : 23; }
    static int rowsBeforeScrolling(Size size) { return int(472 / estimatedRowHeight(size)); }
    /// That many rows and half of the next, with the list's paddings.
    static double maxListHeight(Size size)
    {
        const double row = estimatedRowHeight(size);
        return row * (double(int(472 / row)) + 0.5) + 8;
    }
    /// The title of the first option with the selection's id, else the placeholder.
    static QString selectedTitle(
        const QList<Option> &options, const std::optional<QString> &selection, const QString &placeholder);

    explicit TesselSmallMenu(QWidget *parent = nullptr);
    ~TesselSmallMenu() override;

    void setInputs(QList<Option> options, std::optional<QString> selection, QString placeholder,
        std::optional<QString> noneTitle, Size size);
    /// Called with the chosen id, or with none for the none row, before the list closes.
    void setOnSelect(std::function<void(const std::optional<QString> &)> onSelect) { m_onSelect = std::move(onSelect); }

    /// Where the trigger sits when the menu is wider than it; centred unless set.
    void setTriggerAlignment(Qt::Alignment alignment);

    TesselButton *trigger() const { return m_trigger; }
    /// The shown list, or null while it is closed.
    QFrame *list() const { return m_list; }
    QScrollArea *scrollArea() const { return m_scroll; }
    void open();

private:
    void choose(const std::optional<QString> &id);
    void rebuildTrigger();

    QList<Option> m_options;
    std::optional<QString> m_selection;
    QString m_placeholder;
    std::optional<QString> m_noneTitle;
    Size m_size = Size::compact;
    Qt::Alignment m_triggerAlignment;
    std::function<void(const std::optional<QString> &)> m_onSelect;
    TesselButton *m_trigger = nullptr;
    QPointer<QFrame> m_list;
    QPointer<QScrollArea> m_scroll;
    bool m_choosing = false;
};
