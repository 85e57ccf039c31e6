#pragma once

#include <QProxyStyle>

// The application's style: the platform's default with tab labels that never
// show the focus frame and rounded masks for menus and tool tips.
class DrovikProxyStyle : public QProxyStyle
{
    Q_OBJECT
public:
    DrovikProxyStyle();
    ~DrovikProxyStyle() override;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
