#pragma once

#include <QProxyStyle>

// The application's style: the platform's default with rounded masks for
// menus and tool tips. Focus states pass through untouched, so keyboard
// users always see where they are.
class DrovikProxyStyle : public QProxyStyle
{
    Q_OBJECT
public:
    DrovikProxyStyle();
    ~DrovikProxyStyle() override;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
