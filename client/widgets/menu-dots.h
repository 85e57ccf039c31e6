#pragma once
// The "..." button at the end of a row (a library card, a file) that opens
// the row's menu: painted, not an image, so that it takes the theme's
// colours at each paint (a fixed grey faded into the dark theme's cards).
#include <QRectF>

class QPainter;

// Paints the button into box, drawn at 36 x 18 px and scaled to the box.
void paintMenuDots(QPainter *painter, const QRectF &box);
