#pragma once

#include "TesselApp/Help/ManualSection.h"

#include <QtWidgets/QScrollArea>

/// A manual topic's page: the section's title as plain text, then its subheadings and paragraphs
/// with their inline marks.
class ManualSectionDetailView : public QScrollArea
{
    Q_OBJECT
public:
    explicit ManualSectionDetailView(const ManualSection &section, QWidget *parent = nullptr);
};
