#pragma once

#include <QtWidgets/QProxyStyle>

/// The application's style: the platform style with the house tool-tip delay.
class TesselProxyStyle : public QProxyStyle
{
public:
    static constexpr int toolTipDelayMilliseconds = 500;

    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
        QStyleHintReturn *returnData = nullptr) const override;
};
