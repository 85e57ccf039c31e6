#pragma once
// A button that draws only its style-sheet background and its text, centred
// and wrapped at word boundaries: the chip that shows a chosen folder.
#include <QPushButton>

class ClearFolderBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit ClearFolderBtn(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
