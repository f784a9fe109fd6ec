#pragma once

#include <QtWidgets/QScrollArea>

/// How running a function works: the Functions menu, the Selection menu and operating in place.
class FunctionReferenceOverviewView : public QScrollArea
{
    Q_OBJECT
public:
    explicit FunctionReferenceOverviewView(QWidget *parent = nullptr);
};
