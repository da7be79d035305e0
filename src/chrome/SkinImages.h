#pragma once
// The program's artwork: the main window's image list ImageList1 (pictures
// addressed by number, normal look at N and highlighted look at N + 1), the
// three window skins, the message box's own two button pictures, the batch
// button icon, the hand pointer and the program icon.
//
// Everything is drawn here (QPainter code and the SVG pictograms of
// chrome/skin/), at any device pixel ratio: ask for the ratio of the screen the
// picture goes to (QWidget::devicePixelRatioF()) and the result carries that
// ratio, so it stays sharp at 200 %. Sizes below are in logical pixels.
//
// Skins paint every pixel to be cut away in the key colour magenta, only inside
// their four 20 x 20 corner blocks; DecoupeRegion() of the 1.0 rendering gives
// the window's outline. At other ratios the magenta pixels are exactly the
// up-scaled ones of the 1.0 rendering, so the outline and the drawing agree.
#include "shell/ImageList1.h"

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

// Key colour of every skin, in the 0x00BBGGRR layout of DecoupeRegion().
inline constexpr quint32 SkinKeyColour = 0x00FF00FF;

// The orange of the product (232, 119, 22), 0x001677E8 in 0x00BBGGRR.
inline constexpr quint32 SkinOrange = 0x001677E8;

// ----- ImageList1 of the main window -----

// Every index that holds a picture, ascending: 1-8, 11-22, 24-33, 35-50.
QList<int> SkinImageIndexes();

// Logical size of picture `index` (the size of the control that shows it);
// an invalid size for an index that holds no picture.
QSize SkinImageSize(int index);

// The French caption of the picture, for accessible names and tooltips
// ("Rechercher", "Mon compte", "Fermer"...); empty for purely decorative ones.
QString SkinImageCaption(int index);

// Picture `index` at the given device pixel ratio (its pixel size is
// SkinImageSize(index) * dpr); a null pixmap for an index without a picture.
QPixmap SkinImage(int index, qreal dpr = 1.0);

// The same picture at 1x and 2x, for QIcon users.
QIcon SkinIcon(int index);

// Picture 24 as the mouse pointer of clickable images and links. The hot spot
// is the tip of the index finger, HandCursorHotSpot in the 32 x 32 picture.
inline constexpr QPoint HandCursorHotSpot{12, 2};
QCursor HandCursor();

// ----- Window skins -----

// The main window's size, and its drawing (Picture1): 921 x 753, framed for
// the window (the last two columns and three rows fall outside it).
inline constexpr QSize MainWindowSize{919, 750};
inline constexpr QSize MainSkinSize{921, 753};
// The page area of the right-hand pane (WB_Plan) on the drawing.
inline constexpr QRect MainPaneRect{473, 143, 424, 285};
QImage MainSkinImage(qreal dpr = 1.0);

// The message box: brushed-metal panel, 401 x 161.
inline constexpr QSize MsgBoxSkinSize{401, 161};
QImage MsgBoxSkinImage(qreal dpr = 1.0);

// The message box's own image list: 1 = "X Fermer" (orange), 2 = the same
// under the mouse (green); 84 x 24. Null for any other index.
inline constexpr int MsgBoxFace = 1;
inline constexpr int MsgBoxFaceSurvol = 2;
QPixmap MsgBoxImage(int index, qreal dpr = 1.0);

// A button of a message box that offers a choice: its caption on orange
// (green under the mouse); MsgBoxChoiceSize.
inline constexpr QSize MsgBoxChoiceSize{118, 24};
QPixmap MsgBoxChoiceImage(const QString &caption, bool hover, qreal dpr = 1.0);

// The splash: logo, mobile telephone and loading notice, 401 x 161.
inline constexpr QSize SplashSkinSize{401, 161};
QImage SplashSkinImage(qreal dpr = 1.0);

// The batch button btTexte: a text document, 17 x 20.
inline constexpr QSize BatchButtonSize{17, 20};
QPixmap BatchButtonImage(qreal dpr = 1.0);

// The program's icon, from 16 to 256 pixels.
QIcon ProgramIcon();

// Where an image control takes its pictures from: ImageList1 (SkinImage) by
// default, the message box's own list for its button.
using PictureSource = std::function<QPixmap(int index, qreal dpr)>;
