#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLabel;
class TesselDocument;
class TesselSmallMenu;
class TesselSymbolButton;

/// The section under the inspector rows that picks the Csound class and category of the inspected
/// event (or of every selected one) by name, for a strip whose group fixes the hundreds.
class CsoundInstrumentClassPickerRow : public QWidget
{
    Q_OBJECT

public:
    explicit CsoundInstrumentClassPickerRow(TesselDocument &document, QWidget *parent = nullptr);

    /// Reads the names, the target's digits and the number again for this group.
    void refresh(qint64 group);

    QLabel *header() const { return m_header; }
    TesselSymbolButton *closeButton() const { return m_close; }
    TesselSmallMenu *classMenu() const { return m_class; }
    TesselSmallMenu *categoryMenu() const { return m_category; }
    QLabel *number() const { return m_number; }

private:
    QPointer<TesselDocument> m_document;
    qint64 m_group = 0;
    QLabel *m_header = nullptr;
    TesselSymbolButton *m_close = nullptr;
    TesselSmallMenu *m_class = nullptr;
    TesselSmallMenu *m_category = nullptr;
    QLabel *m_number = nullptr;
};
