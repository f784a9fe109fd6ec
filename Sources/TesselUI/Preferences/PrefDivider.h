#pragma once

#include <QtWidgets/QWidget>

/// A hairline between two rows of a section, indented at its leading edge only.
class PrefDivider : public QWidget
{
    Q_OBJECT

public:
    static constexpr int leadingIndent = 10;

    explicit PrefDivider(QWidget *parent = nullptr);
};
