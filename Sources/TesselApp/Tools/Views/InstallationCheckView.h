#pragma once

#include "TesselApp/Tools/InstallationCheck.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

/// The installation check's rows: a headline, one row per item (status symbol, title, detail,
/// advice, and a link while the item is not ok), the version line, Copy Report and Check Again.
/// The check runs on a worker when the view first shows and on Check Again; the old rows stay
/// while a new check runs.
class InstallationCheckView : public QWidget
{
    Q_OBJECT

public:
    using Gatherer = std::function<InstallationCheck::Environment()>;

    explicit InstallationCheckView(QWidget *parent = nullptr);
    /// Tests put in a gatherer of their own.
    void setGatherer(Gatherer gatherer) { m_gather = std::move(gatherer); }

    const std::optional<InstallationCheck::Environment> &environment() const { return m_env; }
    bool isChecking() const { return m_checking; }
    /// Starts a check unless one is running.
    void run();
    /// Puts the report on the clipboard; nothing before the first result.
    void copyReport();

signals:
    void checkFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    Gatherer m_gather;
    std::optional<InstallationCheck::Environment> m_env;
    bool m_checking = false;
    bool m_ranOnShow = false;
    QWidget *m_spinnerRow = nullptr;
    QLabel *m_headline = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_footer = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_again = nullptr;
};
