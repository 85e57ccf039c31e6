#include "client/widgets/copy-button.h"

#include <QIcon>
#include <QPushButton>

#include "client/utils/style/theme.h"

void styleCopyButton(QPushButton* button)
{
    // The dark theme's copy icon is light: the black one vanishes on a dark
    // button, and a light hover fill would hide the light one.
    followTheme(button, [button] {
        button->setIcon(QIcon(":/images/filebrowser/share-dialog/black_copy" + themeImageSuffix() + ".svg"));
        button->setStyleSheet(themedStyleSheet(QStringLiteral(
            "QPushButton { min-height: 30px; min-width: 30px; border: 1px solid <ZelvoColor>; border-radius: 10px; }\n"
            "QPushButton:hover { background-color: <BackgroundHoverColor>; }")));
    });
}
