/*
 * Picks a picture through a style sheet that is worked out at each paint from the current theme
 * and the main page's selected option, so no change signals are needed.
 */
#include "client/ui/wizard/picture-label.h"

#include "client/ui/window-services.h"
#include "client/ui/wizard/wizard-main-page.h"
#include "client/ui/wizard/wizard-page.h"
#include "client/utils/style/color-manager.h"

PictureLabel::PictureLabel(QWidget *parent) : QLabel(parent) {}

// Theme 0 with Download gives image-download.png; any other theme number gives
// image-download-darktheme.png.
QString PictureLabel::pictureStyleSheet(int theme, int option)
{
    const char *name = option == Wizard_main_page::Download      ? "download"
                       : option == Wizard_main_page::Synchronize ? "sync"
                                                                 : "upload";
    return QStringLiteral("image: url(:/images/gui/image-%1%2.png);")
        .arg(QLatin1String(name), theme == 0 ? QString() : QStringLiteral("-darktheme"));
}

void PictureLabel::paintEvent(QPaintEvent *event)
{
    const ColorManager *colors = wizardServices().colors;
    // Without a colour manager the light picture is used, and without a main page the upload one.
    const int theme = colors ? colors->getTheme() : 0;
    const Wizard_main_page *page = Wizard_main_page::lastCreated();
    const QString sheet = pictureStyleSheet(theme, page ? page->selectedOption() : Wizard_main_page::Upload);
    // Setting the same sheet again would only restyle and repaint anew.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    QLabel::paintEvent(event);
}
