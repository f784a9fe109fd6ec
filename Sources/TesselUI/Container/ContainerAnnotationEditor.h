#pragma once

#include <QtWidgets/QLineEdit>

#include <functional>

/// The in-place field of an annotation: frameless and transparent (the canvas paints its background
/// and outline). Return commits, Escape cancels, Tab commits and moves on and never moves focus.
class ContainerAnnotationEditor : public QLineEdit
{
public:
    explicit ContainerAnnotationEditor(QWidget *parent = nullptr);

    std::function<void()> onCommit;
    std::function<void()> onCancel;
    std::function<void()> onCommitAndAdvance;

protected:
    bool event(QEvent *event) override;
};
